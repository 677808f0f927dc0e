#pragma once
// Token rotations stopped dead at every step in a child process (ZELVIO_BACKUP_ROTATION_CHILD, the path the test
// target is given), each followed by a load in the test that must complete it. Run against any backup service the
// child can reach at the authentication host "auth.vesk.test" (support/fake_backup_config.h).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/secure_store.h"
#include "security/cloud_backup.h"
#include "security/secure_backup_credential_store.h"
#include "security/zelvio_backup_http_api.h"
#include "support/fake_backup_config.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): posix_spawn hands it on

namespace zelvio::testing {

// The four store entries, as a phone stopped anywhere leaves them.
struct StoredBackupEntries {
    std::optional<std::string> vaultId, token, pendingVaultId, pendingToken;
};

inline StoredBackupEntries storedBackupEntries(SecureStore& store) {
    return {store.read(kBackupVaultIdEntry), store.read(kBackupTokenEntry), store.read(kBackupPendingVaultIdEntry),
            store.read(kBackupPendingTokenEntry)};
}

// One stop of the child: "rotate" or "load", stopped "after" the N-th change of the store is done or "before" it.
struct RotationStop {
    const char* action;
    const char* when;
    int change;
};

// The child's exit status: 42 when it stopped as asked.
inline int runRotationChild(int port, const std::filesystem::path& caFile, const RotationStop& stop) {
    const std::string portText = std::to_string(port);
    const std::string ca = caFile.string();
    const std::string action = stop.action;
    const std::string when = stop.when;
    const std::string count = std::to_string(stop.change);
    std::vector<char*> argv = {const_cast<char*>(ZELVIO_BACKUP_ROTATION_CHILD),
                               const_cast<char*>(portText.c_str()),
                               const_cast<char*>(ca.c_str()),
                               const_cast<char*>(action.c_str()),
                               const_cast<char*>(when.c_str()),
                               const_cast<char*>(count.c_str()),
                               nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// For every stop: a new kit on `keyring` (the Secret Service the child shares) with `sealed` uploaded, the child
// stopped there, then a load that must finish the rotation: the new token active, the pending entries gone, the
// old kit finding nothing and the new one the copy as uploaded.
inline void expectEveryInterruptedRotationHeals(SecureStore& keyring, int port, const std::filesystem::path& caFile,
                                                ByteView sealed) {
    // Rotation changes: 1-2 pending written (step 2), the server (step 3), 3-4 the new token active (step 4), 5-6
    // pending cleared (step 5). The load's repair after a stop at step 2: the server, then 1-2 active, 3-4 cleared.
    const struct {
        const char* name;
        std::vector<RotationStop> stops;
    } cases[] = {
        {"after step 2", {{"rotate", "after", 2}}},
        {"after step 3", {{"rotate", "before", 3}}},
        {"after step 4", {{"rotate", "after", 4}}},
        {"after step 5", {{"rotate", "after", 6}}},
        {"repair stopped after its rotation", {{"rotate", "after", 2}, {"load", "before", 1}}},
        {"repair stopped after storing the new token", {{"rotate", "after", 2}, {"load", "after", 2}}},
        {"repair of a stop after step 3, stopped after storing", {{"rotate", "before", 3}, {"load", "after", 2}}},
    };
    const ServiceConfig config = fakeBackupConfig(port, caFile);
    ZelvioBackupHttpApi api(config);
    CloudBackup backup(keyring, config);
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        SecureBackupCredentialStore(keyring).clear();
        const BackupCredentials oldKit = backup.createKit();
        api.upload(oldKit.vaultId, oldKit.token, sealed, std::nullopt);
        std::optional<std::string> newToken;
        for (const RotationStop& stop : entry.stops) {
            ASSERT_EQ(runRotationChild(port, caFile, stop), 42);
            if (!newToken) newToken = storedBackupEntries(keyring).pendingToken;
        }
        if (!newToken) newToken = storedBackupEntries(keyring).token;
        ASSERT_TRUE(newToken);
        ASSERT_NE(*newToken, std::string(oldKit.token.begin(), oldKit.token.end()));

        const CloudBackupState loaded = backup.load();
        ASSERT_TRUE(loaded.credentials && loaded.envelope);
        const BackupCredentials newKit{.vaultId = oldKit.vaultId,
                                       .token = SecretString(newToken->begin(), newToken->end())};
        EXPECT_EQ(*loaded.credentials, newKit);
        const StoredBackupEntries stored = storedBackupEntries(keyring);
        EXPECT_EQ(stored.vaultId, oldKit.vaultId);
        EXPECT_EQ(stored.token, newToken);
        EXPECT_EQ(stored.pendingVaultId, std::nullopt);
        EXPECT_EQ(stored.pendingToken, std::nullopt);
        EXPECT_EQ(backup.download(oldKit), std::nullopt);
        const std::optional<BackupEnvelope> withNewKit = backup.download(newKit);
        ASSERT_TRUE(withNewKit);
        EXPECT_EQ(withNewKit->revision, loaded.envelope->revision);
        EXPECT_EQ(withNewKit->encryptedBlob, Bytes(sealed.begin(), sealed.end()));
        EXPECT_EQ(loaded.envelope->encryptedBlob, withNewKit->encryptedBlob);
    }
}

}  // namespace zelvio::testing
