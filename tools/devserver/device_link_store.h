#pragma once
// The device-link relay's parked envelopes: one per transfer id, until its expiry, opened only by the bearer token it
// was parked with. The token is kept as its SHA-256 (it is 32 random bytes, so the hash cannot be reversed by
// guessing) and compared in constant time. Expired envelopes are deleted, not only hidden. Each change is one
// SQLite transaction in the data directory's device_links.sqlite3, beside the backup copies.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "sqlite_database.h"

namespace zelvio::devserver {

enum class ParkOutcome {
    parked,
    taken,  // a live envelope under this transfer id belongs to another token
};

class DeviceLinkStore {
public:
    explicit DeviceLinkStore(const std::filesystem::path& dataDirectory);

    // Parks `envelope` until `expiresAt`; the same token parking again replaces its envelope.
    ParkOutcome park(const std::string& transferId, std::string_view token, ByteView envelope, std::int64_t expiresAt,
                     std::int64_t now);
    // The live envelope `token` opens.
    std::optional<Bytes> find(const std::string& transferId, std::string_view token, std::int64_t now);
    // False when there is no live envelope that `token` opens.
    bool remove(const std::string& transferId, std::string_view token, std::int64_t now);

private:
    // Inside the caller's transaction.
    void deleteExpired(std::int64_t now);
    std::optional<Bytes> opened(const std::string& transferId, std::string_view token);

    // One connection for every request thread; the lock keeps their transactions apart.
    std::mutex lock_;
    SqliteDatabase database_;
};

}  // namespace zelvio::devserver
