/*
 * Checks the parts of an approval and joins them into the byte string to be signed.
 * buildApprovalChallenge makes its checks before it fills the buffer, so refused input leaves no
 * partial challenge. Both text lengths are written ahead of the texts, which fixes where the
 * origin ends and the label begins.
 */
#include "scan_login/approval_challenge.h"

#include <algorithm>
#include <limits>
#include <string>

#include "base/errors.h"
#include "scan_login/trusted_relying_party.h"

namespace zelvio {
namespace {

// 20 ASCII characters and the terminating zero byte.
constexpr std::string_view kContext{"ZELVIO-SCAN-LOGIN-V1\0", 21};
// Lengths are written in two bytes, so a text over 65535 bytes would have its length cut to the
// low 16 bits.
constexpr std::size_t kMaxFieldLength = std::numeric_limits<std::uint16_t>::max();

// Most significant byte first: 300 in two bytes becomes 1, 44. Bits above size bytes are dropped,
// so the caller must bound value.
void appendBigEndian(SecretBytes& out, std::uint64_t value, int size) {
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void appendText(SecretBytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

bool isTotpCode(std::string_view totp) {
    return (totp.size() == 6 || totp.size() == 8) &&
           std::all_of(totp.begin(), totp.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

SecretBytes buildApprovalChallenge(const ScanLoginPayload& payload, std::string_view origin,
                                   std::string_view accountLabel, std::string_view totp, std::int64_t totpCounter) {
    const std::string canonical = canonicalOrigin(origin);
    if (canonical.size() > kMaxFieldLength || accountLabel.empty() || accountLabel.size() > kMaxFieldLength ||
        !isTotpCode(totp) || totpCounter < 0) {
        throw FormatError("Invalid enrolled-factor approval");
    }
    SecretBytes challenge;
    // The terms follow the order of the appends. A 19-byte origin, a 5-byte label and a 6-digit
    // code give 117 bytes, reserved at once so that growth does not copy the buffer.
    challenge.reserve(kContext.size() + 1 + 16 + 32 + 4 + 2 + 2 + 8 + canonical.size() + accountLabel.size() + 1 +
                      totp.size());
    appendText(challenge, kContext);
    challenge.push_back(payload.relyingPartyId());
    challenge.insert(challenge.end(), payload.channelId().begin(), payload.channelId().end());
    challenge.insert(challenge.end(), payload.browserPublicKey().begin(), payload.browserPublicKey().end());
    appendBigEndian(challenge, static_cast<std::uint64_t>(payload.expiresAt()), 4);
    appendBigEndian(challenge, canonical.size(), 2);
    appendBigEndian(challenge, accountLabel.size(), 2);
    appendBigEndian(challenge, static_cast<std::uint64_t>(totpCounter), 8);
    appendText(challenge, canonical);
    appendText(challenge, accountLabel);
    challenge.push_back(static_cast<std::uint8_t>(totp.size()));
    appendText(challenge, totp);
    return challenge;
}

}  // namespace zelvio
