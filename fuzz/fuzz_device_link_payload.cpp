// The device-link packet reader on any input: only FormatError may leave it, and what it reads encodes back to
// the same packet with the reserved bytes zeroed.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "base/errors.h"
#include "device_link/device_link_payload.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// Inside the lifetime of many fuzzed packets.
const std::chrono::system_clock::time_point kNow{std::chrono::seconds(1'765'000'000)};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelvio;
    const ByteView input(data, size);
    std::optional<DeviceLinkPayload> payload;
    try {
        payload = DeviceLinkPayload::decode(input, kNow);
    } catch (const FormatError&) {
        return 0;
    }
    // From here on nothing may fail: a packet that reads must write back.
    Bytes expected(input.begin(), input.end());
    std::fill(expected.begin() + 61, expected.end(), 0);
    require(payload->encode() == expected);
    require(payload->transferIdHex().size() == 32 && payload->tokenHex().size() == 64);
    return 0;
}
