#include "backup_store.h"

#include "crypto/constant_time.h"
#include "crypto/sha256.h"

namespace zelvio::devserver {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS backups ("
    " vault_id TEXT PRIMARY KEY NOT NULL,"
    " token_hash BLOB NOT NULL,"
    " revision INTEGER NOT NULL,"
    " encrypted_blob BLOB NOT NULL,"
    " created_at INTEGER NOT NULL,"
    " updated_at INTEGER NOT NULL) STRICT";

Sha256Digest tokenHash(std::string_view token) {
    return sha256(asBytes(token));
}

// notFound or conflict when `current` (the copy the token opens) is not at `expectedRevision`.
std::optional<BackupOutcome> refusal(const std::optional<StoredBackup>& current, std::int64_t expectedRevision) {
    if (!current) return BackupOutcome::notFound;
    if (current->revision != expectedRevision) return BackupOutcome::conflict;
    return std::nullopt;
}

}  // namespace

BackupStore::BackupStore(const std::filesystem::path& dataDirectory) : database_(dataDirectory / "backups.sqlite3") {
    database_.execute(kSchema);
}

std::optional<StoredBackup> BackupStore::opened(const std::string& vaultId, std::string_view token) {
    SqliteStatement select(database_,
                           "SELECT token_hash, revision, encrypted_blob, created_at, updated_at FROM backups "
                           "WHERE vault_id = ?1");
    select.bind(1, vaultId);
    if (!select.step()) return std::nullopt;
    if (!constantTimeEqual(select.bytesAt(0), tokenHash(token))) return std::nullopt;
    return StoredBackup{select.bytesAt(2), select.integerAt(1), select.integerAt(3), select.integerAt(4)};
}

std::optional<StoredBackup> BackupStore::find(const std::string& vaultId, std::string_view token) {
    const std::lock_guard guard(lock_);
    return opened(vaultId, token);
}

BackupChange BackupStore::create(const std::string& vaultId, std::string_view token, ByteView blob, std::int64_t now) {
    const std::lock_guard guard(lock_);
    SqliteTransaction transaction(database_);
    SqliteStatement insert(database_,
                           "INSERT INTO backups (vault_id, token_hash, revision, encrypted_blob, created_at, "
                           "updated_at) VALUES (?1, ?2, 1, ?3, ?4, ?4) ON CONFLICT (vault_id) DO NOTHING");
    insert.bind(1, vaultId);
    insert.bind(2, ByteView(tokenHash(token)));
    insert.bind(3, blob);
    insert.bind(4, now);
    insert.step();
    if (sqlite3_changes(database_.handle()) == 0) return {BackupOutcome::conflict, {}};
    transaction.commit();
    return {BackupOutcome::done, StoredBackup{Bytes(blob.begin(), blob.end()), 1, now, now}};
}

BackupChange BackupStore::replace(const std::string& vaultId, std::string_view token, std::int64_t expectedRevision,
                                  ByteView blob, std::int64_t now) {
    const std::lock_guard guard(lock_);
    SqliteTransaction transaction(database_);
    auto current = opened(vaultId, token);
    if (const auto refused = refusal(current, expectedRevision)) return {*refused, {}};
    SqliteStatement update(database_,
                           "UPDATE backups SET encrypted_blob = ?2, revision = ?3, updated_at = ?4 "
                           "WHERE vault_id = ?1");
    update.bind(1, vaultId);
    update.bind(2, blob);
    update.bind(3, current->revision + 1);
    update.bind(4, now);
    update.step();
    transaction.commit();
    return {BackupOutcome::done,
            StoredBackup{Bytes(blob.begin(), blob.end()), current->revision + 1, current->createdAt, now}};
}

BackupChange BackupStore::rotateToken(const std::string& vaultId, std::string_view token, std::int64_t expectedRevision,
                                      std::string_view newToken, std::int64_t now) {
    const std::lock_guard guard(lock_);
    SqliteTransaction transaction(database_);
    auto current = opened(vaultId, token);
    if (const auto refused = refusal(current, expectedRevision)) return {*refused, {}};
    SqliteStatement update(database_,
                           "UPDATE backups SET token_hash = ?2, revision = ?3, updated_at = ?4 WHERE vault_id = ?1");
    update.bind(1, vaultId);
    update.bind(2, ByteView(tokenHash(newToken)));
    update.bind(3, current->revision + 1);
    update.bind(4, now);
    update.step();
    transaction.commit();
    current->revision += 1;
    current->updatedAt = now;
    return {BackupOutcome::done, std::move(*current)};
}

BackupOutcome BackupStore::remove(const std::string& vaultId, std::string_view token, std::int64_t expectedRevision) {
    const std::lock_guard guard(lock_);
    SqliteTransaction transaction(database_);
    const auto current = opened(vaultId, token);
    if (const auto refused = refusal(current, expectedRevision)) return *refused;
    SqliteStatement erase(database_, "DELETE FROM backups WHERE vault_id = ?1");
    erase.bind(1, vaultId);
    erase.step();
    transaction.commit();
    return BackupOutcome::done;
}

}  // namespace zelvio::devserver
