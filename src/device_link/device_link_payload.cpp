/*
 * Converts a device-link circle between its fields and a fixed binary packet. Both directions use
 * the same offsets and the same lifetime rule, but only decoding compares the times with the
 * clock. Encoding writes big-endian times and leaves the tail zero, and decoding runs its checks
 * in a set order before it copies out the id and token. The hex helpers supply the text form that
 * the relay's headers use.
 */
#include "device_link/device_link_payload.h"

#include <algorithm>
#include <array>

#include "base/errors.h"
#include "base/unix_time.h"

namespace zelvio {
namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'Z', 'L', 'L', 'K'};
constexpr std::uint8_t kVersion = 1;
// The fields follow one another: magic 0 to 3, version 4, id 5 to 20, token 21 to 52, issue time
// 53 to 56, expiry 57 to 60. Bytes 61 to 76 are reserved.
constexpr std::size_t kTransferIdOffset = 5;
constexpr std::size_t kTokenOffset = 21;
constexpr std::size_t kIssuedOffset = 53;
constexpr std::size_t kExpiresOffset = 57;
// A circle lives at most 10 minutes.
constexpr std::int64_t kMaxLifetimeSeconds = 600;
// The scanning phone's clock may lag by this much.
constexpr std::int64_t kClockSkewSeconds = 10;
// Capping the expiry is enough for both fields, because a valid issue time lies below it.
constexpr std::int64_t kMaxU32 = 0xFFFF'FFFF;

bool validLifetime(std::int64_t issued, std::int64_t expires) {
    // Equal times fail, a difference of 600 passes and 601 fails.
    return issued < expires && expires - issued <= kMaxLifetimeSeconds;
}

}  // namespace

Bytes DeviceLinkPayload::encode() const {
    if (transferId_.size() != kTransferIdSize) throw ArgumentError("Device-link transfer id must be 16 bytes");
    if (token_.size() != kTokenSize) throw ArgumentError("Device-link token must be 32 bytes");
    // A time outside the u32 fields would be written as another time.
    if (!validLifetime(issuedAt_, expiresAt_) || issuedAt_ < 0 || expiresAt_ > kMaxU32) {
        throw ArgumentError("Invalid Zelvio device-link lifetime");
    }
    // The zero fill is what sets the reserved bytes, as nothing below writes past byte 60.
    Bytes packet(kSize, 0);
    std::copy(kMagic.begin(), kMagic.end(), packet.begin());
    packet[4] = kVersion;
    std::copy(transferId_.begin(), transferId_.end(), packet.begin() + kTransferIdOffset);
    std::copy(token_.begin(), token_.end(), packet.begin() + kTokenOffset);
    writeBigEndian32(packet, kIssuedOffset, static_cast<std::uint32_t>(issuedAt_));
    writeBigEndian32(packet, kExpiresOffset, static_cast<std::uint32_t>(expiresAt_));
    return packet;
}

DeviceLinkPayload DeviceLinkPayload::decode(ByteView packet, std::chrono::system_clock::time_point now) {
    // Comes first because the reads below use fixed offsets and rely on the full length.
    if (packet.size() != kSize) throw FormatError("Zelvio device-link payload must be exactly 77 bytes");
    if (!std::equal(kMagic.begin(), kMagic.end(), packet.begin())) {
        throw FormatError("Invalid Zelvio device-link payload magic");
    }
    if (packet[4] != kVersion) throw FormatError("Unsupported Zelvio device-link version");
    // Widened to 64 bits, so adding the skew below cannot wrap even for the largest stored time.
    const std::int64_t issued = readBigEndian32(packet, kIssuedOffset);
    const std::int64_t expires = readBigEndian32(packet, kExpiresOffset);
    if (!validLifetime(issued, expires)) throw FormatError("Invalid Zelvio device-link lifetime");
    const std::int64_t nowSeconds = wholeUnixSeconds(now);
    // With an issue time of 1000, a clock at 990 is accepted and one at 989 is refused.
    if (issued > nowSeconds + kClockSkewSeconds) throw FormatError("Zelvio device-link is not yet valid");
    // The expiry second itself is already too late, and no skew is granted at this end.
    if (nowSeconds >= expires) throw FormatError("Zelvio device-link has expired");

    const auto transferId = packet.subspan(kTransferIdOffset, kTransferIdSize);
    const auto token = packet.subspan(kTokenOffset, kTokenSize);
    return {Bytes(transferId.begin(), transferId.end()), SecretBytes(token.begin(), token.end()), issued, expires};
}

std::string DeviceLinkPayload::transferIdHex() const {
    return toHex(transferId_);
}

SecretString DeviceLinkPayload::tokenHex() const {
    return toSecretHex(token_);
}

}  // namespace zelvio
