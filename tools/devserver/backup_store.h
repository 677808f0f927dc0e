#pragma once
// The cloud backup copies: one per vault id, its sealed bytes opaque, its token kept only as a SHA-256 hash
// (the token is 32 random bytes, so a plain hash cannot be reversed by guessing) and compared in constant time.
// Each change is one SQLite transaction in the data directory's backups.sqlite3, so a crash leaves every copy
// as it was before the change or after it, never between.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "sqlite_database.h"

namespace zelvio::devserver {

struct StoredBackup {
    Bytes encryptedBlob;
    std::int64_t revision = 0;
    std::int64_t createdAt = 0;  // Unix seconds
    std::int64_t updatedAt = 0;
};

enum class BackupOutcome {
    done,
    notFound,  // nothing under the vault id, or a token that does not open it
    conflict,  // another revision than the expected one, or a create over a stored copy
};

struct BackupChange {
    BackupOutcome outcome = BackupOutcome::notFound;
    StoredBackup backup;  // after the change, when done
};

class BackupStore {
public:
    explicit BackupStore(const std::filesystem::path& dataDirectory);

    std::optional<StoredBackup> find(const std::string& vaultId, std::string_view token);
    // Only when nothing at all is stored under `vaultId`; the copy starts at revision 1.
    BackupChange create(const std::string& vaultId, std::string_view token, ByteView blob, std::int64_t now);
    BackupChange replace(const std::string& vaultId, std::string_view token, std::int64_t expectedRevision,
                         ByteView blob, std::int64_t now);
    BackupChange rotateToken(const std::string& vaultId, std::string_view token, std::int64_t expectedRevision,
                             std::string_view newToken, std::int64_t now);
    BackupOutcome remove(const std::string& vaultId, std::string_view token, std::int64_t expectedRevision);

private:
    // The copy `token` opens, read inside the caller's transaction.
    std::optional<StoredBackup> opened(const std::string& vaultId, std::string_view token);

    // One connection for every request thread; the lock keeps their transactions apart.
    std::mutex lock_;
    SqliteDatabase database_;
};

}  // namespace zelvio::devserver
