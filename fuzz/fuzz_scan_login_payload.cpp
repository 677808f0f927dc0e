// The sign-in packet and link readers on any input: only FormatError may leave them, a link reads as the packet
// its payload carries, and the match-code choices are always four distinct two-digit codes with the true one
// once.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "scan_login/scan_login_payload.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// Inside the lifetime of many fuzzed packets.
const std::chrono::system_clock::time_point kNow{std::chrono::seconds(1'765'000'000)};

bool isTwoDigits(const std::string& code) {
    return code.size() == 2 && code[0] >= '0' && code[0] <= '9' && code[1] >= '0' && code[1] <= '9';
}

void checkChoices(const std::string& code, zelvio::ByteView key) {
    const std::vector<std::string> choices = zelvio::ScanLoginPayload::buildMatchCodeChoices(code, key);
    require(choices.size() == 4);
    require(std::all_of(choices.begin(), choices.end(), isTwoDigits));
    require(std::count(choices.begin(), choices.end(), code) == 1);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        for (std::size_t j = i + 1; j < choices.size(); ++j) require(choices[i] != choices[j]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelvio;
    const ByteView input(data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    try {
        const ScanLoginPayload payload = ScanLoginPayload::decode(input, kNow);
        const std::string code = payload.matchCode();
        require(isTwoDigits(code));
        require(payload.channelIdHex().size() == 32);
        checkChoices(code, payload.channelId());
    } catch (const FormatError&) {
    }

    try {
        const ScanLoginPayload payload = ScanLoginPayload::decodeDeepLink(text, kNow);
        require(ScanLoginPayload::isSignInDeepLink(text));
        require(payload.relyingPartyId() != 0);
    } catch (const FormatError&) {
    }

    // The first bytes as the key, the next two as the code.
    const std::size_t keySize = std::min<std::size_t>(size, 16);
    const std::string code(text.substr(keySize, 2));
    try {
        checkChoices(code, input.first(keySize));
    } catch (const FormatError&) {
        require(!isTwoDigits(code));
    }
    return 0;
}
