// The cloud backup client against the dev server's backup service over real TLS: a kit, uploads with revisions, a
// conflict, a restore on a second phone, a rotation that retires the old kit, the deletion, and rotations stopped dead
// at every step in a child process that shares the test's keyring.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/errors.h"
#include "build_config.h"
#include "core/auth_account.h"
#include "core/vault_contents.h"
#include "devserver_suite.h"
#include "platform/libsecret_store.h"
#include "platform/memory_secure_store.h"
#include "security/cloud_backup.h"
#include "security/encrypted_export.h"
#include "support/interrupted_rotation.h"

namespace zelvio {
namespace {

const SecretString kPassphrase = "correct horse battery";

VaultContents contents(const std::string& issuer) {
    return {.accounts = {AuthAccount{.id = "a1", .issuer = issuer, .label = "me", .secret = "JBSWY3DPEHPK3PXP"}},
            .logins = {}};
}

class CloudBackupDevServerTest : public testing::DevServerSuite {};

TEST_F(CloudBackupDevServerTest, KitUploadConflictRestoreRotateAndDelete) {
    InMemorySecureStore store;
    CloudBackup phone(store, services());
    const BackupCredentials kit = phone.createKit();
    const BackupEnvelope first = phone.upload(kit, std::nullopt, contents("First"), kPassphrase);
    const BackupEnvelope second = phone.upload(kit, first, contents("Second"), kPassphrase);
    EXPECT_GT(second.revision, first.revision);
    EXPECT_THROW(phone.upload(kit, first, contents("Stale"), kPassphrase), BackupConflictException);
    EXPECT_THROW(phone.upload(kit, std::nullopt, contents("Again"), kPassphrase), BackupConflictException);

    // A new phone with the kit and the passphrase finds the latest copy.
    InMemorySecureStore newStore;
    CloudBackup newPhone(newStore, services());
    const SecretString kitText = phone.recoveryKit(kit);
    EXPECT_EQ(newPhone.openKit(std::string(kitText.begin(), kitText.end())), kit);
    const CloudBackupState found = newPhone.load();
    ASSERT_TRUE(found.envelope);
    EXPECT_EQ(CloudBackup::open(*found.envelope, kPassphrase), contents("Second"));

    // After a rotation the old kit finds nothing and the new one the copy.
    const CloudBackupState rotated = phone.rotate(kit, second);
    ASSERT_TRUE(rotated.credentials && rotated.envelope);
    EXPECT_EQ(newPhone.download(kit), std::nullopt);
    const std::optional<BackupEnvelope> withNewKit = newPhone.download(*rotated.credentials);
    ASSERT_TRUE(withNewKit);
    EXPECT_EQ(CloudBackup::open(*withNewKit, kPassphrase), contents("Second"));

    phone.remove(*rotated.credentials, rotated.envelope);
    EXPECT_EQ(newPhone.download(*rotated.credentials), std::nullopt);
    EXPECT_FALSE(phone.load().credentials);
}

TEST_F(CloudBackupDevServerTest, EveryInterruptedRotationHealsOnTheNextLoad) {
    LibsecretStore keyring;
    const Bytes sealed = EncryptedExport::sealContents(contents("Rotated"), kPassphrase);
    testing::expectEveryInterruptedRotationHeals(keyring, server_->port(), build::kDevCaFile, sealed);
}

}  // namespace
}  // namespace zelvio
