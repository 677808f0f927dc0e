/*
 * Turns a sign-in channel's JSON answer into a context for the approval screen, but only after
 * holding it against the scanned packet and the relying party. readScanLoginContext checks field
 * types first, then values, then the browser key and last the expiry, so the caller sees the error
 * of the earliest stage that failed. The match choices are the one lenient part: an unusable list
 * is replaced by one derived from the packet. No state is kept between calls, and the current time
 * is passed in.
 */
#include "scan_login/scan_login_context.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string_view>

#include "base/base64.h"
#include "base/bytes.h"
#include "base/errors.h"
#include "base/text.h"
#include "base/unix_time.h"
#include "core/parsed_uri.h"
#include "crypto/constant_time.h"

namespace zelvio {
namespace {

constexpr std::size_t kChoiceCount = 4;

[[noreturn]] void malformed() {
    throw FormatError("Malformed sign-in context");
}

// A null pointer means the key is absent; a key holding JSON null gives a pointer to that null,
// which a caller must test for itself. The pointer reaches into `object` and must not outlive it.
const Json* member(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const std::string& requiredText(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_string()) malformed();
    return value->get_ref<const std::string&>();
}

// An integer that fits in 64 signed bits; a float such as 1.0 is not one.
std::int64_t requiredInteger(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_number_integer()) malformed();
    // The JSON library counts unsigned numbers as integers too, so 9223372036854775808 gets this
    // far. Without this test the conversion below would turn it into a negative number.
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        malformed();
    }
    return value->get<std::int64_t>();
}

bool isUrlAlphabet(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

bool isTwoDigits(std::string_view code) {
    return code.size() == 2 && code[0] >= '0' && code[0] <= '9' && code[1] >= '0' && code[1] <= '9';
}

void checkBrowserKey(const std::string& text, const ScanLoginPayload& payload) {
    // Padding, spaces and the "+" and "/" of standard Base64 are refused here, as is empty text,
    // whatever the decoder would accept.
    if (!isUrlAlphabet(text)) throw FormatError("Invalid sign-in key encoding");
    Bytes key;
    try {
        key = fromBase64Url(text);
    } catch (const FormatError&) {
        throw FormatError("Invalid sign-in key encoding");
    }
    if (key.size() != payload.browserPublicKey().size()) throw FormatError("Invalid sign-in key length");
    if (!constantTimeEqual(key, payload.browserPublicKey())) throw FormatError("Sign-in browser key does not match");
}

// Elements that are not strings are dropped before counting, so ["12","34",5,"56","78"] still
// counts as four choices. A missing value or one that is not an array leaves the list empty and
// leads to the derived choices.
std::vector<std::string> matchChoices(const Json* value, const ScanLoginPayload& payload) {
    std::vector<std::string> choices;
    if (value != nullptr && value->is_array()) {
        for (const Json& element : *value) {
            if (element.is_string()) choices.push_back(element.get<std::string>());
        }
    }
    const std::string code = payload.matchCode();
    // The set drops repeats: "12","12","34","56" leaves three entries, so that list is not used.
    const bool usable = choices.size() == kChoiceCount && std::all_of(choices.begin(), choices.end(), isTwoDigits) &&
                        std::set<std::string>(choices.begin(), choices.end()).size() == kChoiceCount &&
                        std::find(choices.begin(), choices.end(), code) != choices.end();
    if (usable) return choices;
    return ScanLoginPayload::buildMatchCodeChoices(code, payload.channelId());
}

}  // namespace

// Fractions of a second are dropped and the expiry second itself is too late: with an expiry of
// 1060, 1059.9 is still fresh and 1060.0 is not.
void requireFreshScanLogin(const ScanLoginPayload& payload, std::chrono::system_clock::time_point now) {
    if (wholeUnixSeconds(now) >= payload.expiresAt()) throw FormatError("Zelvio sign-in request has expired");
}

ScanLoginContext readScanLoginContext(const Json& answer, const ScanLoginPayload& payload,
                                      const TrustedRelyingParty& party, std::chrono::system_clock::time_point now) {
    if (!answer.is_object()) malformed();
    const std::string& channelId = requiredText(answer, "channelId");
    const std::string& origin = requiredText(answer, "origin");
    const std::string& browserPublicKey = requiredText(answer, "browserPublicKey");
    const std::int64_t expiresAt = requiredInteger(answer, "expiresAt");
    const std::string& matchCode = requiredText(answer, "matchCode");
    // An absent or null user agent is accepted and becomes empty text below, while a number or an
    // object is malformed.
    const Json* userAgent = member(answer, "userAgent");
    if (userAgent != nullptr && !userAgent->is_null() && !userAgent->is_string()) malformed();

    // Parsing first gives text that is no URI the mismatch error below instead of sameOrigin's
    // own. The channel id is lower-cased there because channelIdHex is lower case, so upper-case
    // hex still matches.
    const auto originParses = [&origin] {
        ParsedUri parsed;
        return parsed.parse(origin);
    };
    // sameOrigin raises its own error for an origin of the wrong shape.
    if (!originParses() || !sameOrigin(origin, party.origin) || asciiLower(channelId) != payload.channelIdHex() ||
        expiresAt != payload.expiresAt() || matchCode != payload.matchCode()) {
        throw FormatError("Sign-in context does not match this code");
    }
    checkBrowserKey(browserPublicKey, payload);
    // A payload was fresh when it was decoded, but the request to the channel takes time, so the
    // expiry is tested again with the later `now`.
    requireFreshScanLogin(payload, now);

    return {party, origin,
            userAgent != nullptr && userAgent->is_string() ? userAgent->get<std::string>() : std::string(), matchCode,
            matchChoices(member(answer, "matchChoices"), payload)};
}

}  // namespace zelvio
