/*
 * Keeps envelopes in one SQLite table and gives them out only for the token they were parked with.
 * Each public method takes the lock, starts a transaction and deletes expired rows before it looks
 * anything up. The helpers rely on that order: opened does not check the expiry itself, and
 * neither helper takes the lock. As the lock is declared before the transaction, the transaction
 * object is gone before another thread can use the connection.
 */
#include "device_link_store.h"

#include "crypto/constant_time.h"
#include "crypto/sha256.h"

namespace zelvio::devserver {
namespace {

constexpr const char* kRelaySchema =
    "CREATE TABLE IF NOT EXISTS device_links ("
    " transfer_id TEXT PRIMARY KEY NOT NULL,"
    " token_hash BLOB NOT NULL,"
    " encrypted_blob BLOB NOT NULL,"
    " expires_at INTEGER NOT NULL) STRICT";

Sha256Digest relayTokenHash(std::string_view token) {
    return sha256(asBytes(token));
}

}  // namespace

DeviceLinkStore::DeviceLinkStore(const std::filesystem::path& dataDirectory)
    : database_(dataDirectory / "device_links.sqlite3") {
    // Runs at every start; an existing table keeps its rows.
    database_.execute(kRelaySchema);
}

void DeviceLinkStore::deleteExpired(std::int64_t now) {
    // An envelope that expires at 1600 is still there at 1599 and deleted at 1600.
    SqliteStatement erase(database_, "DELETE FROM device_links WHERE expires_at <= ?1");
    erase.bind(1, now);
    erase.step();
}

std::optional<Bytes> DeviceLinkStore::opened(const std::string& transferId, std::string_view token) {
    SqliteStatement select(database_, "SELECT token_hash, encrypted_blob FROM device_links WHERE transfer_id = ?1");
    select.bind(1, transferId);
    if (!select.step()) return std::nullopt;
    // A wrong token looks the same to the caller as a missing row.
    if (!constantTimeEqual(select.bytesAt(0), relayTokenHash(token))) return std::nullopt;
    return select.bytesAt(1);
}

ParkOutcome DeviceLinkStore::park(const std::string& transferId, std::string_view token, ByteView envelope,
                                  std::int64_t expiresAt, std::int64_t now) {
    const std::lock_guard guard(lock_);
    SqliteTransaction transaction(database_);
    deleteExpired(now);
    SqliteStatement exists(database_, "SELECT 1 FROM device_links WHERE transfer_id = ?1");
    exists.bind(1, transferId);
    // opened alone cannot tell a free id from one held by another token, so the row's existence is
    // asked separately. Expired rows are already deleted, so a former holder does not block the
    // id.
    if (exists.step() && !opened(transferId, token)) return ParkOutcome::taken;
    // The update leaves token_hash alone, because a row that conflicts here was just opened with
    // this same token.
    SqliteStatement upsert(database_,
                           "INSERT INTO device_links (transfer_id, token_hash, encrypted_blob, expires_at) "
                           "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (transfer_id) DO UPDATE SET "
                           "encrypted_blob = excluded.encrypted_blob, expires_at = excluded.expires_at");
    upsert.bind(1, transferId);
    upsert.bind(2, ByteView(relayTokenHash(token)));
    upsert.bind(3, envelope);
    upsert.bind(4, expiresAt);
    upsert.step();
    transaction.commit();
    return ParkOutcome::parked;
}

std::optional<Bytes> DeviceLinkStore::find(const std::string& transferId, std::string_view token, std::int64_t now) {
    const std::lock_guard guard(lock_);
    SqliteTransaction transaction(database_);
    deleteExpired(now);
    auto envelope = opened(transferId, token);
    // Committed even when nothing was found, to keep the deletion of expired rows; remove does the
    // same before returning false.
    transaction.commit();
    return envelope;
}

bool DeviceLinkStore::remove(const std::string& transferId, std::string_view token, std::int64_t now) {
    const std::lock_guard guard(lock_);
    SqliteTransaction transaction(database_);
    deleteExpired(now);
    if (!opened(transferId, token)) {
        transaction.commit();
        return false;
    }
    SqliteStatement erase(database_, "DELETE FROM device_links WHERE transfer_id = ?1");
    erase.bind(1, transferId);
    erase.step();
    transaction.commit();
    return true;
}

}  // namespace zelvio::devserver
