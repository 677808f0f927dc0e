// A channel's context answer through the JSON reader and the context reader: only FormatError may come out, and
// an accepted context names the packet's match code and the party's origin and offers four distinct two-digit
// codes with the true one among them. Each object is also read once more with the members the packet decides
// set right, so that the user agent and the match choices are reached and not only the cross-checks.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "base/base64.h"
#include "base/bytes.h"
#include "base/errors.h"
#include "core/json.h"
#include "scan_login/scan_login_context.h"
#include "scan_login/scan_login_payload.h"
#include "scan_login/trusted_relying_party.h"

namespace {

using namespace zelvio;

void require(bool condition) {
    if (!condition) std::abort();
}

constexpr std::uint32_t kIssued = 1'765'000'000;
const std::chrono::system_clock::time_point kNow{std::chrono::seconds(kIssued + 5)};
const TrustedRelyingParty kParty{2, "Postrix", "https://postrix.vesk.test", "Postrix"};

// Relying party 2, channel 00..0f, browser key 20..3f, fresh at kNow.
ScanLoginPayload samplePayload() {
    Bytes packet = {'Z', 'L', 'S', 'I', 1, 2, 0, 0};
    for (std::uint8_t b = 0x00; b < 0x10; ++b) packet.push_back(b);
    for (std::uint8_t b = 0x20; b < 0x40; ++b) packet.push_back(b);
    packet.resize(ScanLoginPayload::kSize, 0xEE);
    writeBigEndian32(packet, 56, kIssued);
    writeBigEndian32(packet, 60, kIssued + 60);
    return ScanLoginPayload::decode(packet, kNow);
}

bool isTwoDigits(const std::string& code) {
    return code.size() == 2 && code[0] >= '0' && code[0] <= '9' && code[1] >= '0' && code[1] <= '9';
}

void checkAccepted(const ScanLoginContext& context, const ScanLoginPayload& payload) {
    require(context.relyingParty == kParty);
    require(context.matchCode == payload.matchCode());
    require(sameOrigin(context.origin, kParty.origin));
    require(context.matchChoices.size() == 4);
    require(std::all_of(context.matchChoices.begin(), context.matchChoices.end(), isTwoDigits));
    require(std::set<std::string>(context.matchChoices.begin(), context.matchChoices.end()).size() == 4);
    require(std::count(context.matchChoices.begin(), context.matchChoices.end(), payload.matchCode()) == 1);
}

void readOnce(const Json& answer, const ScanLoginPayload& payload) {
    try {
        checkAccepted(readScanLoginContext(answer, payload, kParty, kNow), payload);
    } catch (const FormatError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScanLoginPayload payload = samplePayload();
    Json answer;
    try {
        answer = parseJsonDocument(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const FormatError&) {
        return 0;
    }
    readOnce(answer, payload);
    if (answer.is_object()) {
        answer["channelId"] = payload.channelIdHex();
        answer["origin"] = kParty.origin;
        answer["browserPublicKey"] = toBase64Url(payload.browserPublicKey());
        answer["expiresAt"] = payload.expiresAt();
        answer["matchCode"] = payload.matchCode();
        readOnce(answer, payload);
    }
    return 0;
}
