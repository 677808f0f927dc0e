#pragma once
// The 77-byte packet in a device-link circle: which snapshot the relay holds, the bearer token that fetches
// it, and how long the circle is valid.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "base/bytes.h"

namespace zelvio {

class DeviceLinkPayload {
public:
    static constexpr std::size_t kSize = 77;
    static constexpr std::size_t kTransferIdSize = 16;
    static constexpr std::size_t kTokenSize = 32;

    // Times are Unix seconds. Sizes and lifetime are checked by encode().
    DeviceLinkPayload(Bytes transferId, SecretBytes token, std::int64_t issuedAt, std::int64_t expiresAt)
        : transferId_(std::move(transferId)), token_(std::move(token)), issuedAt_(issuedAt), expiresAt_(expiresAt) {}

    // ArgumentError for a wrong size, a lifetime outside 1 to 600 seconds, or a time that does not fit the
    // packet's unsigned 32-bit fields.
    Bytes encode() const;
    // Checks the packet against `now` (whole seconds; the fraction is dropped); FormatError names the first
    // check that failed. The reserved bytes are not examined.
    static DeviceLinkPayload decode(ByteView packet, std::chrono::system_clock::time_point now);

    const Bytes& transferId() const noexcept { return transferId_; }
    const SecretBytes& token() const noexcept { return token_; }
    std::int64_t issuedAt() const noexcept { return issuedAt_; }
    std::int64_t expiresAt() const noexcept { return expiresAt_; }

    // Lower-case hex, two digits per byte.
    std::string transferIdHex() const;
    SecretString tokenHex() const;

    bool operator==(const DeviceLinkPayload& other) const = default;

private:
    Bytes transferId_;
    SecretBytes token_;
    std::int64_t issuedAt_;
    std::int64_t expiresAt_;
};

}  // namespace zelvio
