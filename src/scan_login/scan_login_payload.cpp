/*
 * Unpacks the 77-byte sign-in packet and derives from it the codes the user compares. A link is
 * checked, its payload decoded from base64url and passed to decode, which checks the packet before
 * it builds a payload. The true code is an HMAC-SHA-256 over the browser key, keyed by the channel
 * id; decoys and their order come from further HMACs over short counter messages. Nothing random
 * enters, so both sides get the same list from the same packet.
 */
#include "scan_login/scan_login_payload.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "base/base64.h"
#include "base/errors.h"
#include "base/unix_time.h"
#include "core/deep_link.h"
#include "crypto/hmac.h"

namespace zelvio {
namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'Z', 'L', 'S', 'I'};
constexpr std::uint8_t kVersion = 1;
constexpr std::int64_t kMaxLifetimeSeconds = 60;
// The phone's clock may lag the browser's by this much.
constexpr std::int64_t kClockSkewSeconds = 10;
// The context reader has its own constant of this value for the website's list; the two must
// change together, or derived and received lists would differ in length.
constexpr std::size_t kChoiceCount = 4;

// Keeps the leading zero, so 7 gives "07". The value must be below 100, as 100 would give ':' for
// the first digit.
std::string twoDigits(unsigned value) {
    return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

// Only the first byte of the MAC counts: 207 % 100 is 7, which gives "07".
std::string codeFromMac(ByteView key, ByteView message) {
    return twoDigits(hmac(HashAlgorithm::sha256, key, message)[0] % 100);
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// The "payload" value of a sign-in link; std::nullopt when the link is not one. A parameter without "=" has
// an empty value.
std::optional<std::string> signInPayloadText(std::string_view uri) {
    const std::optional<DeepLink> link = parseDeepLink(uri);
    if (!link || link->scheme != "zelvio" || link->hasFragment || link->host != "signin") return std::nullopt;
    if (!link->pathSegments.empty() && !link->pathIsSlash) return std::nullopt;
    if (link->query.size() != 1 || link->query.front().first != "payload") return std::nullopt;
    return link->query.front().second.value_or(std::string());
}

}  // namespace

ScanLoginPayload ScanLoginPayload::decode(ByteView packet, std::chrono::system_clock::time_point now) {
    // The size is checked first because the reads below use fixed offsets: relying-party id at 5,
    // channel id at 8 to 23, browser key at 24 to 55, issue time at 56 and expiry at 60.
    if (packet.size() != kSize) throw FormatError("Zelvio sign-in payload must be exactly 77 bytes");
    if (!std::equal(kMagic.begin(), kMagic.end(), packet.begin())) {
        throw FormatError("Invalid Zelvio sign-in payload magic");
    }
    if (packet[4] != kVersion) throw FormatError("Unsupported Zelvio sign-in version");
    if (packet[5] == 0 || packet[6] != 0 || packet[7] != 0) throw FormatError("Malformed Zelvio sign-in header");

    const std::int64_t issued = readBigEndian32(packet, 56);
    const std::int64_t expires = readBigEndian32(packet, 60);
    // A packet issued at 1000 may expire at 1060 but not at 1061, nor at 1000 itself. The 64-bit
    // values keep the subtraction and the skew sum below from wrapping.
    if (expires <= issued || expires - issued > kMaxLifetimeSeconds) {
        throw FormatError("Invalid Zelvio sign-in lifetime");
    }
    const std::int64_t nowSeconds = wholeUnixSeconds(now);
    // For an issue time of 1000 the phone's clock may read 990 but not 989. The expiry gets no
    // such allowance.
    if (issued > nowSeconds + kClockSkewSeconds) throw FormatError("Zelvio sign-in request is not yet valid");
    if (nowSeconds >= expires) throw FormatError("Zelvio sign-in request has expired");

    ChannelId channelId{};
    BrowserPublicKey browserPublicKey{};
    std::copy_n(packet.begin() + 8, channelId.size(), channelId.begin());
    std::copy_n(packet.begin() + 24, browserPublicKey.size(), browserPublicKey.begin());
    return {packet[5], channelId, browserPublicKey, expires};
}

bool ScanLoginPayload::isSignInDeepLink(std::string_view uri) {
    return signInPayloadText(uri).has_value();
}

ScanLoginPayload ScanLoginPayload::decodeDeepLink(std::string_view uri, std::chrono::system_clock::time_point now) {
    const std::optional<std::string> text = signInPayloadText(uri);
    if (!text) throw FormatError("Invalid Zelvio sign-in link");
    Bytes packet;
    try {
        packet = fromUnpaddedBase64Url(*text);
    } catch (const FormatError&) {
        // The decoder's error is replaced, so bad Base64 and a link of the wrong form read the
        // same to the user.
        throw FormatError("Invalid Zelvio sign-in link");
    }
    return decode(packet, now);
}

std::vector<std::string> ScanLoginPayload::buildMatchCodeChoices(std::string_view code, ByteView key) {
    if (code.size() != 2 || !isAsciiDigit(code[0]) || !isAsciiDigit(code[1])) {
        throw FormatError("Invalid match-code choices");
    }
    std::vector<std::string> choices{std::string(code)};
    // 256 one-byte messages give 3 new codes out of 100 for any key one could find; the bound only keeps the
    // loop finite.
    for (unsigned i = 0; i <= 0xFF && choices.size() < kChoiceCount; ++i) {
        const std::array<std::uint8_t, 1> message = {static_cast<std::uint8_t>(i)};
        std::string candidate = codeFromMac(key, message);
        // A decoy equal to the true code or to an earlier decoy is skipped and the next counter
        // tried, which keeps the choices distinct.
        if (std::find(choices.begin(), choices.end(), candidate) == choices.end()) {
            choices.push_back(std::move(candidate));
        }
    }
    if (choices.size() < kChoiceCount) throw FormatError("Invalid match-code choices");
    // The true code sits at index 0 until this shuffle moves it. Each step swaps place i with one
    // at or below it: a MAC byte of 10 at i = 3 gives 10 % 4 = 2, so places 3 and 2 change. The
    // website derives the same order, so the messages, the modulus and the downward count must
    // stay as they are.
    for (std::size_t i = kChoiceCount - 1; i >= 1; --i) {
        const std::array<std::uint8_t, 2> message = {0xFF, static_cast<std::uint8_t>(i)};
        const std::size_t j = hmac(HashAlgorithm::sha256, key, message)[0] % (i + 1);
        std::swap(choices[i], choices[j]);
    }
    return choices;
}

std::string ScanLoginPayload::channelIdHex() const {
    return toHex(channelId_);
}

std::string ScanLoginPayload::matchCode() const {
    // The channel id is the key and the browser key the message; swapping them would give a code
    // that differs from the browser's.
    return codeFromMac(channelId_, browserPublicKey_);
}

}  // namespace zelvio
