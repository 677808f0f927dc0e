#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "base/errors.h"
#include "platform/memory_secure_store.h"
#include "security/secure_backup_credential_store.h"

namespace zelvio {
namespace {

// Remembers the order of changes and counts whole-store reads.
class RecordingStore final : public SecureStore {
public:
    std::optional<std::string> read(const std::string& key) override {
        ++singleReads;
        return inner.read(key);
    }
    std::map<std::string, std::string> readAll() override {
        ++wholeReads;
        return inner.readAll();
    }
    void write(const std::string& key, const std::string& value) override {
        changes.push_back("write " + key);
        inner.write(key, value);
    }
    void remove(const std::string& key) override {
        changes.push_back("remove " + key);
        inner.remove(key);
    }

    InMemorySecureStore inner;
    std::vector<std::string> changes;
    int singleReads = 0;
    int wholeReads = 0;
};

const BackupCredentials kActive{.vaultId = "vault-a", .token = "token-a"};
const BackupCredentials kPending{.vaultId = "vault-a", .token = "token-b"};

TEST(SecureBackupCredentialStoreTest, FourEntriesWrittenAndClearedInOrder) {
    RecordingStore store;
    store.inner.write("zelvio_vault_master_key_v1", "other secret");
    SecureBackupCredentialStore credentials(store);
    credentials.write(kActive);
    credentials.writePendingRotation(kPending);
    EXPECT_EQ(store.inner.readAll(), (std::map<std::string, std::string>{
                                         {"zelvio_backup_pending_token_v1", "token-b"},
                                         {"zelvio_backup_pending_vault_id_v1", "vault-a"},
                                         {"zelvio_backup_token_v1", "token-a"},
                                         {"zelvio_backup_vault_id_v1", "vault-a"},
                                         {"zelvio_vault_master_key_v1", "other secret"},
                                     }));
    credentials.clear();
    EXPECT_EQ(store.changes, (std::vector<std::string>{
                                 "write zelvio_backup_vault_id_v1",
                                 "write zelvio_backup_token_v1",
                                 "write zelvio_backup_pending_vault_id_v1",
                                 "write zelvio_backup_pending_token_v1",
                                 "remove zelvio_backup_vault_id_v1",
                                 "remove zelvio_backup_token_v1",
                                 "remove zelvio_backup_pending_vault_id_v1",
                                 "remove zelvio_backup_pending_token_v1",
                             }));
    EXPECT_EQ(store.inner.readAll(),
              (std::map<std::string, std::string>{{"zelvio_vault_master_key_v1", "other secret"}}));
}

TEST(SecureBackupCredentialStoreTest, PairsReadThroughOneWholeReadAndNeedBothEntries) {
    RecordingStore store;
    SecureBackupCredentialStore credentials(store);
    EXPECT_EQ(credentials.read(), std::nullopt);
    EXPECT_EQ(credentials.readPendingRotation(), std::nullopt);

    credentials.write(kActive);
    credentials.writePendingRotation(kPending);
    store.wholeReads = 0;
    EXPECT_EQ(credentials.read(), kActive);
    EXPECT_EQ(credentials.readPendingRotation(), kPending);
    EXPECT_EQ(store.wholeReads, 2);
    EXPECT_EQ(store.singleReads, 0);

    // Half a pair is none: a stop between the two writes of a step leaves one entry.
    store.inner.remove("zelvio_backup_token_v1");
    store.inner.remove("zelvio_backup_pending_vault_id_v1");
    EXPECT_EQ(credentials.read(), std::nullopt);
    EXPECT_EQ(credentials.readPendingRotation(), std::nullopt);

    credentials.clearPendingRotation();
    EXPECT_EQ(store.inner.read("zelvio_backup_pending_token_v1"), std::nullopt);
    EXPECT_EQ(store.inner.read("zelvio_backup_vault_id_v1"), "vault-a");
}

TEST(SecureBackupCredentialStoreTest, LockedIsNeverAbsent) {
    InMemorySecureStore store;
    SecureBackupCredentialStore credentials(store);
    credentials.write(kActive);
    credentials.writePendingRotation(kPending);
    store.setLocked(true);
    EXPECT_THROW(credentials.read(), SecureStoreLockedError);
    EXPECT_THROW(credentials.readPendingRotation(), SecureStoreLockedError);
    EXPECT_THROW(credentials.write(kPending), SecureStoreLockedError);
    EXPECT_THROW(credentials.clear(), SecureStoreLockedError);
    store.setLocked(false);
    EXPECT_EQ(credentials.read(), kActive);
    EXPECT_EQ(credentials.readPendingRotation(), kPending);
}

}  // namespace
}  // namespace zelvio
