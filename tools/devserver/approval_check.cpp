#include "approval_check.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include "base/base64.h"
#include "base/errors.h"
#include "core/totp.h"
#include "crypto/constant_time.h"

namespace zelvio::devserver {
namespace {

constexpr std::string_view kChallengeContext = "ZELVIO-SCAN-LOGIN-V1";

void appendBigEndian(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

bool isString(const Json& body, const char* key) {
    return body.contains(key) && body.at(key).is_string();
}

// Exactly `size` bytes of unpadded base64url, or nothing.
template <std::size_t size>
std::optional<std::array<std::uint8_t, size>> fixedBytes(const Json& body, const char* key) {
    if (!isString(body, key)) return std::nullopt;
    Bytes bytes;
    try {
        bytes = fromUnpaddedBase64Url(body.at(key).get<std::string>());
    } catch (const FormatError&) {
        return std::nullopt;
    }
    if (bytes.size() != size) return std::nullopt;
    std::array<std::uint8_t, size> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

Bytes approvalChallenge(const SignInChannel& channel, std::string_view origin, std::string_view accountLabel,
                        std::string_view totp, std::uint64_t totpCounter) {
    Bytes challenge(kChallengeContext.begin(), kChallengeContext.end());
    challenge.push_back(0);
    challenge.push_back(channel.relyingPartyId);
    challenge.insert(challenge.end(), channel.id.begin(), channel.id.end());
    challenge.insert(challenge.end(), channel.browserPublicKey.begin(), channel.browserPublicKey.end());
    appendBigEndian(challenge, static_cast<std::uint64_t>(channel.expiresAt), 4);
    appendBigEndian(challenge, origin.size(), 2);
    appendBigEndian(challenge, accountLabel.size(), 2);
    appendBigEndian(challenge, totpCounter, 8);
    challenge.insert(challenge.end(), origin.begin(), origin.end());
    challenge.insert(challenge.end(), accountLabel.begin(), accountLabel.end());
    challenge.push_back(static_cast<std::uint8_t>(totp.size()));
    challenge.insert(challenge.end(), totp.begin(), totp.end());
    return challenge;
}

std::variant<AcceptedApproval, Refusal> checkApproval(const SignInChannel& channel, std::string_view origin,
                                                      const Json& body, const DemoAccounts& accounts,
                                                      std::int64_t now) {
    if (!isString(body, "protocol")) return Refusal{400, "invalid_request"};
    if (body.at("protocol") != "ZLSI/1") return Refusal{400, "unsupported_protocol"};
    const auto key = fixedBytes<kEd25519PublicKeySize>(body, "credentialPublicKey");
    const auto signature = fixedBytes<kEd25519SignatureSize>(body, "signature");
    if (!isString(body, "accountLabel") || !isString(body, "totp") || !isString(body, "matchCode") ||
        !body.contains("totpCounter") || !body.at("totpCounter").is_number_integer() || !key || !signature) {
        return Refusal{400, "invalid_request"};
    }
    const auto label = body.at("accountLabel").get<std::string>();
    const auto totp = body.at("totp").get<std::string>();
    const auto counter = body.at("totpCounter").get<std::int64_t>();

    // The code the user picked on the phone must be the one this browser shows.
    if (body.at("matchCode") != channel.matchCode()) return Refusal{403, "match_code_mismatch"};

    const std::optional<AuthAccount> account = accounts.find(label);
    if (!account) return Refusal{403, "unknown_account"};
    if (channel.which == ChannelCase::totpUnavailable) return Refusal{503, "totp_encryption_unavailable"};

    // One step either way allows for the phone's clock and the time the request took.
    const std::int64_t currentCounter = now / account->period;
    if (counter < currentCounter - 1 || counter > currentCounter + 1 ||
        totp.size() != static_cast<std::size_t>(account->digits) || !allDigits(totp)) {
        return Refusal{403, "invalid_totp"};
    }
    const std::string expected =
        Totp::generate(*account, std::chrono::sys_seconds(std::chrono::seconds(counter * account->period)));
    if (!constantTimeEqual(asBytes(expected), asBytes(totp))) return Refusal{403, "invalid_totp"};

    const Bytes challenge = approvalChallenge(channel, origin, label, totp, static_cast<std::uint64_t>(counter));
    if (!ed25519Verify(*key, challenge, *signature)) return Refusal{403, "invalid_signature"};
    return AcceptedApproval{label, *key};
}

}  // namespace zelvio::devserver
