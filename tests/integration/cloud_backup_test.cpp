// The cloud backup client against a fake of the backup service on loopback TLS: what goes over the wire, the
// page's and the CLI's actions end to end, and rotations stopped dead in a child process at every step.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "base/errors.h"
#include "core/auth_account.h"
#include "core/vault_contents.h"
#include "platform/libsecret_store.h"
#include "platform/memory_secure_store.h"
#include "security/cloud_backup.h"
#include "security/encrypted_export.h"
#include "support/fake_backup_server.h"
#include "support/interrupted_rotation.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"

namespace zelvio {
namespace {

using testing::FakeBackupServer;
using testing::TempDir;
using testing::TestCertificateAuthority;

const SecretString kPassphrase = "correct horse battery";

// Tests tell copies apart by the issuer alone: "First", "Second" and "Stale" differ in nothing
// else, so an equality check on the contents shows which upload the server kept.
VaultContents sampleContents(const std::string& issuer = "Example") {
    return {.accounts = {AuthAccount{
                .id = "a1", .issuer = issuer, .label = "me@example.com", .secret = "JBFHX9CSUMMI2IFV"}},
            .logins = {}};
}

// Copies the characters out of the secret type so that tokens can be joined into header text,
// compared with raw store entries and handed to openKit.
std::string plain(const SecretString& text) {
    return {text.begin(), text.end()};
}

// Members are built in the order they are declared: the directory, the authority, the identity it
// signs, then the server using that identity. Derived fixtures build their clients after this
// constructor has finished, so config() already has a port and a certificate file to point at.
class BackupServerFixture : public ::testing::Test {
protected:
    // Written here rather than in SetUp, because the derived fixtures call config() from member
    // initializers, which run before SetUp.
    BackupServerFixture() { ca_.identity().writeCertificate(caFile()); }

    std::filesystem::path caFile() const { return directory_.path() / "ca.pem"; }
    ServiceConfig config() const { return testing::fakeBackupConfig(server_.port(), caFile()); }

    TempDir directory_;
    TestCertificateAuthority ca_{"Zelvio Test CA"};
    // Calls into ca_, so it must stay declared below it; server_ depends on identity_ in the same
    // way.
    testing::TlsIdentity identity_ = ca_.issueServer({"auth.vesk.test"});
    FakeBackupServer server_{identity_};
};

class CloudBackupTest : public BackupServerFixture {
protected:
    // Declared before backup_, which is constructed with it. The store is new for each test, so no
    // kit carries over from one to the next.
    InMemorySecureStore store_;
    CloudBackup backup_{store_, config()};
};

TEST_F(CloudBackupTest, RequestsCarryTheHeadersAndBodiesOfTheProtocol) {
    const BackupCredentials kit = backup_.createKit();
    const BackupEnvelope created = backup_.upload(kit, std::nullopt, sampleContents(), kPassphrase);
    const BackupEnvelope replaced = backup_.upload(kit, created, sampleContents(), kPassphrase);
    const CloudBackupState rotated = backup_.rotate(kit, replaced);
    // The deletion uses the credentials and revision that rotate returned, which lets the fourth
    // request show that the client moved on to the new token.
    backup_.remove(*rotated.credentials, rotated.envelope);

    const std::string token = "Bearer " + plain(kit.token);
    const std::string newToken = "Bearer " + plain(rotated.credentials->token);
    using Headers = std::vector<std::pair<std::string, std::string>>;
    // Headers are compared as an ordered list of pairs, so an extra, missing or reordered header
    // fails the test as surely as a wrong value.
    const Headers common = {
        {"Authorization", token}, {"X-Zelvio-Vault-Id", kit.vaultId}, {"Cache-Control", "no-store"}};
    // Takes the first list by value, so the shared headers stay as they are for the later
    // comparisons.
    const auto with = [](Headers headers, Headers more) {
        headers.insert(headers.end(), more.begin(), more.end());
        return headers;
    };
    const std::vector<FakeBackupServer::SeenRequest> seen = server_.seen();
    // Two uploads, a rotation and a deletion make four requests, so createKit must send nothing.
    // The assertion also guards the indexing below.
    ASSERT_EQ(seen.size(), 4U);
    EXPECT_EQ(seen[0].method, "PUT");
    EXPECT_EQ(seen[0].path, "/api/zelvio/backups");
    // With no previous envelope the upload sends a bare asterisk as If-Match. Later requests send
    // the known revision in quotes, so revision 7 would travel as "7" with the quotes included.
    EXPECT_EQ(seen[0].headers, with(common, {{"If-Match", "*"}, {"Content-Type", "application/json; charset=utf-8"}}));
    const Json body = parseJsonDocument(seen[0].body);
    // The encrypted blob must be the sole field, so nothing else about the contents or the
    // passphrase can slip into the body unnoticed.
    ASSERT_EQ(body.size(), 1U);
    EXPECT_EQ(fromBase64(body["encryptedBlob"].get<std::string>()), created.encryptedBlob);
    EXPECT_EQ(seen[1].headers, with(common, {{"If-Match", "\"" + std::to_string(created.revision) + "\""},
                                             {"Content-Type", "application/json; charset=utf-8"}}));
    EXPECT_EQ(seen[2].method, "POST");
    EXPECT_EQ(seen[2].path, "/api/zelvio/backups/rotate-token");
    EXPECT_EQ(seen[2].headers, with(common, {{"If-Match", "\"" + std::to_string(replaced.revision) + "\""},
                                             {"Content-Type", "application/json; charset=utf-8"}}));
    // Compared as raw text rather than parsed JSON, so added whitespace or another field would
    // fail here.
    EXPECT_EQ(seen[2].body, R"({"newToken":")" + plain(rotated.credentials->token) + "\"}");
    EXPECT_EQ(seen[3].method, "DELETE");
    // Unlike the uploads and the rotation, the deletion has no body and therefore no Content-Type.
    EXPECT_EQ(seen[3].headers, (Headers{{"Authorization", newToken},
                                        {"X-Zelvio-Vault-Id", kit.vaultId},
                                        {"Cache-Control", "no-store"},
                                        {"If-Match", "\"" + std::to_string(rotated.envelope->revision) + "\""}}));
    EXPECT_TRUE(seen[3].body.empty());
}

TEST_F(CloudBackupTest, KitUploadRestoreAndDelete) {
    CloudBackupState state = backup_.load();
    EXPECT_FALSE(state.credentials);
    const BackupCredentials kit = backup_.createKit();
    // The kit is stored as soon as it is created. Until the first upload, load returns credentials
    // without an envelope.
    EXPECT_EQ(backup_.load().credentials, kit);
    EXPECT_FALSE(backup_.load().envelope);

    const BackupEnvelope first = backup_.upload(kit, std::nullopt, sampleContents("First"), kPassphrase);
    const BackupEnvelope second = backup_.upload(kit, first, sampleContents("Second"), kPassphrase);
    EXPECT_GT(second.revision, first.revision);
    EXPECT_TRUE(second.createdAt.has_value());
    // Another upload from the first revision, and a second create, are conflicts; the copy stays.
    for (const std::optional<BackupEnvelope>& stale : {std::optional(first), std::optional<BackupEnvelope>()}) {
        // Caught by hand instead of with EXPECT_THROW because the message is checked too;
        // ADD_FAILURE is reached only if the upload returns normally.
        try {
            backup_.upload(kit, stale, sampleContents("Stale"), kPassphrase);
            ADD_FAILURE() << "no conflict";
        } catch (const BackupConflictException& conflict) {
            EXPECT_EQ(conflict.description(), "The cloud backup changed. Refresh it before trying again.");
        }
    }

    // A second phone opens the kit and the passphrase: the latest copy.
    InMemorySecureStore otherStore;
    CloudBackup other(otherStore, config());
    const BackupCredentials opened = other.openKit(plain(backup_.recoveryKit(kit)));
    EXPECT_EQ(opened, kit);
    // load takes no kit, so finding the envelope here shows that openKit also saved the
    // credentials in the second phone's store.
    const CloudBackupState found = other.load();
    ASSERT_TRUE(found.envelope);
    // Equality with the second upload, revision included, also proves that neither refused upload
    // changed the server's copy.
    EXPECT_EQ(*found.envelope, second);
    EXPECT_EQ(CloudBackup::open(*found.envelope, kPassphrase), sampleContents("Second"));
    EXPECT_THROW(CloudBackup::open(*found.envelope, "wrong passphrase here"), AuthenticationError);

    // Delete: the server copy and the kit go; a deletion the server refuses leaves the kit.
    server_.answerNext(500, R"({"error":"Storage unavailable"})");
    try {
        backup_.remove(kit, second);
        ADD_FAILURE() << "no failure";
    } catch (const StateError& error) {
        // The text of the server's error field reaches the caller behind the prefix "Bad state: ".
        EXPECT_EQ(error.description(), "Bad state: Storage unavailable");
    }
    // The local kit may go only after the server has confirmed the deletion. Dropping it earlier
    // would leave a copy on the server that this phone could no longer reach or delete.
    EXPECT_EQ(backup_.load().credentials, kit);
    // The refused attempt did not change the copy, so the same revision still matches and the
    // retry goes through.
    backup_.remove(kit, second);
    EXPECT_FALSE(server_.copy(kit.vaultId));
    EXPECT_TRUE(store_.readAll().empty());
    // The other phone still holds the kit in its own store. A missing copy is reported as an empty
    // optional, not as an exception.
    EXPECT_EQ(other.download(kit), std::nullopt);
    // Deleting again names the status, as the fake says nothing.
    server_.answerNext(404, "");
    EXPECT_THROW(other.remove(kit, second), StateError);
    EXPECT_EQ(other.load().credentials, kit);
}

TEST_F(CloudBackupTest, RotationRetiresTheOldKit) {
    const BackupCredentials kit = backup_.createKit();
    const BackupEnvelope uploaded = backup_.upload(kit, std::nullopt, sampleContents(), kPassphrase);
    const CloudBackupState rotated = backup_.rotate(kit, uploaded);
    ASSERT_TRUE(rotated.credentials && rotated.envelope);
    // Rotation keeps the vault id and replaces the token. The blob and creation time stay as they
    // were and only the revision moves, which is why rotate needs no passphrase.
    EXPECT_EQ(rotated.credentials->vaultId, kit.vaultId);
    EXPECT_NE(rotated.credentials->token, kit.token);
    EXPECT_EQ(rotated.envelope->encryptedBlob, uploaded.encryptedBlob);
    EXPECT_EQ(rotated.envelope->createdAt, uploaded.createdAt);
    EXPECT_EQ(rotated.envelope->revision, server_.copy(kit.vaultId)->revision);
    const CloudBackupState reloaded = backup_.load();
    EXPECT_EQ(reloaded.credentials, rotated.credentials);
    // The flag tells load's own repairs from finished rotations: it is false here because rotate
    // completed the work, and true further down where load finds a pending token and finishes the
    // job.
    EXPECT_FALSE(reloaded.rotationCompleted);
    EXPECT_EQ(store_.read(kBackupPendingTokenEntry), std::nullopt);
    EXPECT_EQ(backup_.download(kit), std::nullopt);
    EXPECT_EQ(backup_.download(*rotated.credentials), rotated.envelope);

    // A rotation from a stale revision is refused; the stored kit stays, with the new token pending, and the next
    // load completes the rotation from the copy's current revision.
    try {
        // The credentials are current but the envelope is the one from before the first rotation,
        // so it is the revision that causes the refusal.
        backup_.rotate(*rotated.credentials, uploaded);
        ADD_FAILURE() << "no conflict";
    } catch (const BackupConflictException&) {
    }
    EXPECT_EQ(store_.read(kBackupTokenEntry), plain(rotated.credentials->token));
    // Read before the next load, because that load removes the pending entry once it has made its
    // token the current one.
    const std::optional<std::string> pending = store_.read(kBackupPendingTokenEntry);
    ASSERT_TRUE(pending);
    const CloudBackupState completed = backup_.load();
    EXPECT_EQ(plain(completed.credentials->token), *pending);
    EXPECT_TRUE(completed.rotationCompleted);
    EXPECT_EQ(store_.read(kBackupPendingTokenEntry), std::nullopt);
    EXPECT_EQ(backup_.download(*rotated.credentials), std::nullopt);
}

// The rotation runs in another process, so the credentials must sit in the system keyring; an
// in-memory store would be invisible to the child. The parent's client shares that keyring and
// therefore sees whatever the child left behind.
class InterruptedRotationTest : public BackupServerFixture {
protected:
    // Keyring entries outlive the fixture object, so leftovers from an earlier test are cleared
    // before the client is used.
    void SetUp() override { SecureBackupCredentialStore(keyring_).clear(); }

    testing::StoredBackupEntries entries() { return testing::storedBackupEntries(keyring_); }
    // The child gets the parent's port and certificate file, so both processes talk to the same
    // fake server.
    int runChild(const char* action, const char* when, int change) {
        return testing::runRotationChild(server_.port(), caFile(), {action, when, change});
    }

    LibsecretStore keyring_;
    CloudBackup backup_{keyring_, config()};
};

TEST_F(InterruptedRotationTest, EveryStopHealsOnTheNextLoad) {
    const Bytes sealed = EncryptedExport::sealContents(sampleContents(), kPassphrase);
    testing::expectEveryInterruptedRotationHeals(keyring_, server_.port(), caFile(), sealed);
}

TEST_F(InterruptedRotationTest, PendingEntriesWaitWhileNeitherTokenFindsACopy) {
    const BackupCredentials kit = backup_.createKit();
    const BackupEnvelope uploaded = backup_.upload(kit, std::nullopt, sampleContents(), kPassphrase);
    // The rest of the test relies on the child having stopped partway, so any other result ends it
    // here.
    ASSERT_EQ(runChild("rotate", "after", 2), 42);
    const testing::StoredBackupEntries stopped = entries();
    // The copy is gone meanwhile (deleted from another phone).
    InMemorySecureStore otherPhone;
    // The deletion uses the old kit from a separate store, so the keyring entries the child left
    // are not touched by it.
    CloudBackup(otherPhone, config()).remove(kit, uploaded);

    // With no copy under either token, load cannot tell which one the server last knew. It keeps
    // both entries unchanged and returns the stored kit without an envelope.
    const CloudBackupState loaded = backup_.load();
    EXPECT_EQ(loaded.credentials, kit);
    EXPECT_FALSE(loaded.envelope);
    EXPECT_EQ(entries().pendingToken, stopped.pendingToken);
    EXPECT_EQ(entries().token, plain(kit.token));
}

}  // namespace
}  // namespace zelvio
