/*
 * Decodes a fixed-size enrollment packet into an account, reached from raw bytes, base64url text
 * or an import link. Each entry point unwraps one layer and passes the rest on: the link yields
 * text, the text yields bytes, and decode alone judges the packet. Nothing is kept between calls,
 * and the current time is handed in rather than read here. The account's id is computed from its
 * content, so decoding the same packet again gives the same id.
 */
#include "core/zelvio_payload.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/base64.h"
#include "base/errors.h"
#include "base/unix_time.h"
#include "base/utf8.h"
#include "core/base32.h"
#include "core/deep_link.h"

namespace zelvio {
namespace {

// Preceded by 4 magic bytes, 4 single-byte fields, two 4-byte times and 3 length bytes: 4 + 4 + 8
// + 3 = 19.
constexpr std::size_t kSecretOffset = 19;
constexpr std::size_t kSecretSize = 20;
constexpr std::size_t kTextOffset = kSecretOffset + kSecretSize;
// 77 - 39 leaves 38 bytes: an issuer of 10 and a label of 12 leave 16 bytes of filler.
constexpr std::size_t kTextCapacity = ZelvioPayload::kPacketSize - kTextOffset;  // issuer + label + filler

std::string_view asText(ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The decoded packet holds the raw key: wiped however the decode ends.
struct WipedBytes {
    Bytes bytes;
    WipedBytes() = default;
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    ~WipedBytes() { secureWipe(bytes.data(), bytes.size()); }
};

AuthAccount decodeLinkPayload(const DeepLink& link, std::chrono::system_clock::time_point now) {
    if (link.host == "totp" && link.pathSegments.size() == 1 && link.pathSegments.front() == "add" &&
        link.query.size() == 1 && link.query.front().first == "payload") {
        // "payload" without "=" carries no text, which the base64url rule refuses.
        return ZelvioPayload::decodeBase64Url(link.query.front().second.value_or(""), now);
    }
    // Here the packet is the path segment itself, so a link that also has a query is refused.
    if (link.host == "import" && link.pathSegments.size() == 1 && !link.hasQuery) {
        return ZelvioPayload::decodeBase64Url(link.pathSegments.front(), now);
    }
    throw FormatError("Invalid Zelvio import link");
}

}  // namespace

AuthAccount ZelvioPayload::decode(ByteView packet, std::chrono::system_clock::time_point now) {
    // Must stay first: every fixed offset and subspan below relies on the packet having its full
    // size.
    if (packet.size() != kPacketSize) throw FormatError("Zelvio payload must be exactly 77 bytes");
    if (asText(packet.first(4)) != "ZELV") throw FormatError("Invalid Zelvio payload magic");
    if (packet[4] != 1) throw FormatError("Unsupported Zelvio payload version");

    TotpAlgorithm algorithm{};
    switch (packet[5]) {
        case 1:
            algorithm = TotpAlgorithm::sha1;
            break;
        case 2:
            algorithm = TotpAlgorithm::sha256;
            break;
        case 3:
            algorithm = TotpAlgorithm::sha512;
            break;
        default:
            throw FormatError("Invalid Zelvio TOTP algorithm");
    }
    const std::uint8_t digits = packet[6];
    if (digits != 6 && digits != 8) throw FormatError("Zelvio digits must be 6 or 8");
    const std::uint8_t period = packet[7];
    if (period < 15 || period > 120) throw FormatError("Invalid Zelvio TOTP period");

    const std::uint32_t issuedAt = readBigEndian32(packet, 8);
    const std::uint32_t expiresAt = readBigEndian32(packet, 12);
    // Zero means the packet does not expire, so both time checks skip it.
    if (expiresAt != 0 && expiresAt < issuedAt) throw FormatError("Zelvio expiry precedes issue time");
    const std::int64_t nowSeconds = wholeUnixSeconds(now);
    // The expiry second itself is already too late: with expiresAt 1000, a decode at 999 passes
    // and one at 1000 fails.
    if (expiresAt != 0 && nowSeconds >= static_cast<std::int64_t>(expiresAt)) {
        throw FormatError("Zelvio payload has expired");
    }

    if (packet[16] != kSecretSize) throw FormatError("Zelvio v1 secret must be exactly 20 bytes");
    const std::size_t issuerSize = packet[17];
    const std::size_t labelSize = packet[18];
    // Each length is one byte widened to size_t, so the sum cannot wrap. The bound also keeps the
    // subspans below inside the packet.
    if (issuerSize == 0 || labelSize == 0 || issuerSize + labelSize > kTextCapacity) {
        throw FormatError("Invalid Zelvio issuer or label length");
    }
    // When issuer and label fill all 38 bytes the filler is empty and passes.
    const ByteView filler = packet.subspan(kTextOffset + issuerSize + labelSize);
    if (std::any_of(filler.begin(), filler.end(), [](std::uint8_t b) { return b != 0; })) {
        throw FormatError("Zelvio payload padding must be zero");
    }
    const std::string_view issuer = asText(packet.subspan(kTextOffset, issuerSize));
    const std::string_view label = asText(packet.subspan(kTextOffset + issuerSize, labelSize));
    if (!isValidUtf8(issuer) || !isValidUtf8(label)) throw FormatError("Invalid UTF-8 in Zelvio payload");
    if (issuer.empty() || label.empty()) throw FormatError("Zelvio issuer and label must not be empty");

    // Encoded straight from the packet, so no other copy of the key is made.
    std::string secret = encodeBase32(packet.subspan(kSecretOffset, kSecretSize));
    // Algorithm, digits and period do not enter the id, so packets that differ only in those
    // decode to accounts with the same id.
    std::string id = stableId(issuer, label, secret);
    return AuthAccount{.id = std::move(id),
                       .issuer = std::string(issuer),
                       .label = std::string(label),
                       .secret = std::move(secret),
                       .algorithm = algorithm,
                       .digits = digits,
                       .period = period};
}

AuthAccount ZelvioPayload::decodeBase64Url(std::string_view text, std::chrono::system_clock::time_point now) {
    WipedBytes packet;
    try {
        packet.bytes = fromUnpaddedBase64Url(text);
    } catch (const FormatError&) {
        // Replaces the decoder's own wording with one fixed message. The call to decode stays
        // outside the try block so that its more specific messages reach the caller unchanged.
        throw FormatError("Invalid Zelvio base64url payload");
    }
    return decode(packet.bytes, now);
}

AuthAccount ZelvioPayload::decodeDeepLink(std::string_view link, std::chrono::system_clock::time_point now) {
    const std::optional<DeepLink> parsed = parseDeepLink(link);
    if (!parsed || parsed->scheme != "zelvio" || parsed->hasFragment) throw FormatError("Invalid Zelvio import link");
    return decodeLinkPayload(*parsed, now);
}

std::string ZelvioPayload::stableId(std::string_view issuer, std::string_view label, std::string_view base32Secret) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const auto add = [&hash](std::string_view text) {
        for (const char c : text) {
            // The cast keeps bytes from 0x80 up from being sign-extended where char is signed. The
            // mask holds the hash below 2^63, so the first hex digit of an id is 0 to 7.
            hash = ((hash ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ULL) & 0x7fffffffffffffffULL;
        }
    };
    add(issuer);
    // The zero byte marks the field boundary, so "ab" with "c" and "a" with "bc" feed different
    // bytes. The explicit length is needed because a view built from the bare literal would be
    // empty.
    add(std::string_view("\0", 1));
    add(label);
    add(std::string_view("\0", 1));
    add(base32Secret);
    std::array<std::uint8_t, 8> bigEndian{};
    writeBigEndian32(bigEndian, 0, static_cast<std::uint32_t>(hash >> 32));
    writeBigEndian32(bigEndian, 4, static_cast<std::uint32_t>(hash));
    return toHex(bigEndian);
}

}  // namespace zelvio
