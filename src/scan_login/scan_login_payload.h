#pragma once
// The 77-byte sign-in packet a website shows in its circle or hands over in a zelvio://signin link, and
// what is computed from it alone: the two-digit match code and the four codes the user picks from. The
// packet is not authenticated; trust comes from the relying-party table and the website's own channel.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace zelvio {

class ScanLoginPayload {
public:
    static constexpr std::size_t kSize = 77;
    using ChannelId = std::array<std::uint8_t, 16>;
    using BrowserPublicKey = std::array<std::uint8_t, 32>;

    // Checks the packet against `now` (whole seconds; the fraction is dropped); FormatError names the first
    // check that failed.
    static ScanLoginPayload decode(ByteView packet, std::chrono::system_clock::time_point now);

    // zelvio://signin with no fragment, no path but "/", and "payload" as its only query parameter.
    static bool isSignInDeepLink(std::string_view uri);
    // The packet in a sign-in link's unpadded base64url "payload"; decode's messages pass through.
    static ScanLoginPayload decodeDeepLink(std::string_view uri, std::chrono::system_clock::time_point now);

    // The true code and three decoys derived from `key` (the channel id), in an order the website derives
    // too. A code other than two ASCII digits raises FormatError.
    static std::vector<std::string> buildMatchCodeChoices(std::string_view code, ByteView key);

    std::uint8_t relyingPartyId() const noexcept { return relyingPartyId_; }
    const ChannelId& channelId() const noexcept { return channelId_; }
    const BrowserPublicKey& browserPublicKey() const noexcept { return browserPublicKey_; }
    // Unix seconds.
    std::int64_t expiresAt() const noexcept { return expiresAt_; }

    // 32 lower-case hex digits.
    std::string channelIdHex() const;
    // "00" to "99", the code the browser shows next to the circle.
    std::string matchCode() const;

    bool operator==(const ScanLoginPayload& other) const = default;

private:
    ScanLoginPayload(std::uint8_t relyingPartyId, const ChannelId& channelId, const BrowserPublicKey& browserPublicKey,
                     std::int64_t expiresAt)
        : relyingPartyId_(relyingPartyId),
          channelId_(channelId),
          browserPublicKey_(browserPublicKey),
          expiresAt_(expiresAt) {}

    std::uint8_t relyingPartyId_;
    ChannelId channelId_;
    BrowserPublicKey browserPublicKey_;
    std::int64_t expiresAt_;
};

}  // namespace zelvio
