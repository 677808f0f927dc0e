/*
 * Pins down the 77-byte device-link packet from both directions. Encoding has to produce exact
 * bytes and refuse fields that the packet cannot carry, while decoding has to apply its checks in
 * a fixed order against a clock handed in by the caller. Most tests start from one valid payload
 * and change a single aspect of it, then compare the message of the raised error, so a reordered
 * check shows up as a different text. Time is a constant, which keeps the boundary cases exact to
 * the second.
 */
#include "device_link/device_link_payload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/errors.h"

namespace zelvio {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

constexpr std::int64_t kIssued = 1'765'000'000;  // 0x6933c340
// Five seconds after issue, so a payload from validPayload() is already valid and has 595 seconds
// left. The decode rows below derive their offsets from this gap.
const system_clock::time_point kNow = system_clock::time_point(seconds(kIssued + 5));

// The counter is a uint8_t and wraps after 0xFF. Distinct neighbouring bytes make a shifted or
// swapped field visible, which a constant fill would hide.
Bytes sequence(std::size_t size, std::uint8_t first) {
    Bytes bytes(size);
    for (std::uint8_t& b : bytes) b = first++;
    return bytes;
}

// Starting at 0xA0 keeps the token's bytes apart from the transfer id, which starts at 0x00, so
// the two fields cannot be mistaken for each other in the encoded packet.
SecretBytes testToken(std::size_t size = 32) {
    const Bytes bytes = sequence(size, 0xA0);
    return {bytes.begin(), bytes.end()};
}

// Uses the longest lifetime that is accepted, 600 seconds; one second more is refused by both
// encode and decode.
DeviceLinkPayload validPayload() {
    return {sequence(16, 0x00), testToken(), kIssued, kIssued + 600};
}

// Only the named error type is turned into text. An exception of an unrelated type leaves this
// function and fails the running test, so a row cannot pass with the right words from the wrong
// kind of error.
template <class Error>
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.message();
    }
    return "no error";
}

TEST(DeviceLinkPayload, EncodeWritesTheLayoutAndDecodeReadsItBack) {
    const DeviceLinkPayload payload = validPayload();
    const Bytes packet = payload.encode();
    ASSERT_EQ(packet.size(), 77u);
    const ByteView view(packet);
    EXPECT_EQ(toHex(view.first(5)), "5a4c4c4b01");  // "ZLLK", version 1
    EXPECT_EQ(toHex(view.subspan(5, 16)), "000102030405060708090a0b0c0d0e0f");
    EXPECT_EQ(toHex(view.subspan(21, 32)), "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebf");
    // The two times sit side by side as big-endian 32-bit values: 0x6933c340 plus 600 (0x258)
    // gives 0x6933c598.
    EXPECT_EQ(toHex(view.subspan(53, 8)), "6933c3406933c598");
    EXPECT_EQ(toHex(view.subspan(61)), std::string(32, '0'));
    EXPECT_EQ(DeviceLinkPayload::decode(packet, kNow), payload);
}

TEST(DeviceLinkPayload, HexForms) {
    const DeviceLinkPayload payload(sequence(16, 0xF0), SecretBytes(32, 0x0A), kIssued, kIssued + 1);
    EXPECT_EQ(payload.transferIdHex(), "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    std::string expected;
    for (int i = 0; i < 32; ++i) expected += "0a";
    EXPECT_EQ(std::string_view(payload.tokenHex()), expected);
}

// The rows with several faults fix the order: transfer id, then token, then lifetime. The range
// rows keep the lifetime itself legal so that only the range can refuse them: -1 to 59 is 60
// seconds, and 0xFFFFFFFF to 0x100000000 is one second but no longer fits in four bytes.
TEST(DeviceLinkPayload, EncodeRefusesWhatThePacketCannotHold) {
    struct Case {
        const char* what;
        std::size_t transferIdSize;
        std::size_t tokenSize;
        std::int64_t issued;
        std::int64_t expires;
        std::string message;
    };
    const std::string transferId = "Device-link transfer id must be 16 bytes";
    const std::string token = "Device-link token must be 32 bytes";
    const std::string lifetime = "Invalid Zelvio device-link lifetime";
    const Case cases[] = {
        {"transfer id of 15 bytes", 15, 32, kIssued, kIssued + 60, transferId},
        {"transfer id of 17 bytes", 17, 32, kIssued, kIssued + 60, transferId},
        {"both sizes wrong", 0, 0, kIssued, kIssued, transferId},
        {"token of 31 bytes", 16, 31, kIssued, kIssued + 60, token},
        {"token of 33 bytes", 16, 33, kIssued, kIssued + 60, token},
        {"token wrong and a bad lifetime", 16, 0, kIssued, kIssued + 601, token},
        {"601 seconds", 16, 32, kIssued, kIssued + 601, lifetime},
        {"expires == issued", 16, 32, kIssued, kIssued, lifetime},
        {"expires before issued", 16, 32, kIssued, kIssued - 1, lifetime},
        {"issued before 1970", 16, 32, -1, 59, lifetime},
        {"expires past the u32 range", 16, 32, 0xFFFF'FFFF, 0x1'0000'0000, lifetime},
        {"600 seconds", 16, 32, kIssued, kIssued + 600, "no error"},
        {"the last u32 second", 16, 32, 0xFFFF'FFFE, 0xFFFF'FFFF, "no error"},
    };
    for (const Case& c : cases) {
        // Construction stays outside the checked call because the constructor has to accept bad
        // fields; it is encode() that refuses them.
        const DeviceLinkPayload payload(sequence(c.transferIdSize, 0), testToken(c.tokenSize), c.issued, c.expires);
        EXPECT_EQ(messageOf<ArgumentError>([&] { payload.encode(); }), c.message) << c.what;
    }
}

// One fault per row, plus rows with two faults where the order of the checks decides the message.
TEST(DeviceLinkPayload, DecodeChecksInOrder) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        std::string message;
    };
    const std::string length = "Zelvio device-link payload must be exactly 77 bytes";
    const std::string magic = "Invalid Zelvio device-link payload magic";
    const std::string version = "Unsupported Zelvio device-link version";
    const std::string lifetime = "Invalid Zelvio device-link lifetime";
    const std::string early = "Zelvio device-link is not yet valid";
    const std::string expired = "Zelvio device-link has expired";
    // Offset 53 holds the issue time and 57 the expiry. The row from 1000 to 1601 is both too long
    // and long past, and must report the lifetime, so that check comes before the clock is
    // consulted. With now at kIssued + 5, an issue time of kIssued + 16 is 11 seconds ahead, one
    // more than the tolerance.
    const Case cases[] = {
        {"empty", [](Bytes& p) { p.clear(); }, length},
        {"76 bytes", [](Bytes& p) { p.pop_back(); }, length},
        {"78 bytes", [](Bytes& p) { p.push_back(0); }, length},
        {"short with a wrong magic", [](Bytes& p) { p.resize(8), p[0] = 'X'; }, length},
        {"sign-in magic", [](Bytes& p) { p[2] = 'S', p[3] = 'I'; }, magic},
        {"magic ZLLL", [](Bytes& p) { p[3] = 'L'; }, magic},
        {"version 0", [](Bytes& p) { p[4] = 0; }, version},
        {"version 2", [](Bytes& p) { p[4] = 2; }, version},
        {"version 2 and a bad lifetime", [](Bytes& p) { p[4] = 2, writeBigEndian32(p, 57, kIssued); }, version},
        {"expires == issued", [](Bytes& p) { writeBigEndian32(p, 57, kIssued); }, lifetime},
        {"expires before issued", [](Bytes& p) { writeBigEndian32(p, 57, kIssued - 1); }, lifetime},
        {"601 seconds", [](Bytes& p) { writeBigEndian32(p, 57, kIssued + 601); }, lifetime},
        {"601 seconds, long expired", [](Bytes& p) { writeBigEndian32(p, 53, 1000), writeBigEndian32(p, 57, 1601); },
         lifetime},
        {"issued now + 11",
         [](Bytes& p) { writeBigEndian32(p, 53, kIssued + 16), writeBigEndian32(p, 57, kIssued + 600); }, early},
        {"now == expires", [](Bytes& p) { writeBigEndian32(p, 57, kIssued + 5); }, expired},
        {"long expired", [](Bytes& p) { writeBigEndian32(p, 53, 0), writeBigEndian32(p, 57, 600); }, expired},
    };
    for (const Case& c : cases) {
        Bytes packet = validPayload().encode();
        c.change(packet);
        EXPECT_EQ(messageOf<FormatError>([&] { DeviceLinkPayload::decode(packet, kNow); }), c.message) << c.what;
    }
}

// The accepting side of the limits in the previous test: a clock 10 seconds behind the issuer
// still passes, and the final second before expiry still counts as valid.
TEST(DeviceLinkPayload, DecodeAcceptsTheLimits) {
    struct Case {
        const char* what;
        std::int64_t issued;
        std::int64_t expires;
        system_clock::duration now;  // since the epoch
    };
    const Case cases[] = {
        {"issued now + 10", kIssued + 10, kIssued + 610, seconds(kIssued)},
        {"now == expires - 1", kIssued, kIssued + 600, seconds(kIssued + 599)},
        // The fraction of a second is dropped, so the last second is still valid to its end.
        {"now == expires - 1 ms", kIssued, kIssued + 600,
         seconds(kIssued + 600) - std::chrono::duration_cast<system_clock::duration>(std::chrono::milliseconds(1))},
        {"1-second lifetime", kIssued, kIssued + 1, seconds(kIssued)},
    };
    for (const Case& c : cases) {
        const DeviceLinkPayload payload(sequence(16, 0), testToken(), c.issued, c.expires);
        // A refusal surfaces as the returned message, while a payload that decodes to different
        // content is reported by the inner EXPECT_EQ. Both are needed, since the outcome alone
        // would be "no error" for a wrong payload.
        const std::string outcome = messageOf<FormatError>(
            [&] { EXPECT_EQ(DeviceLinkPayload::decode(payload.encode(), system_clock::time_point(c.now)), payload); });
        EXPECT_EQ(outcome, "no error") << c.what;
    }
}

TEST(DeviceLinkPayload, ReservedBytesAreNotExamined) {
    Bytes packet = validPayload().encode();
    // Overwrites the 16 bytes from offset 61 to the end, which encode() leaves at zero. A decoder
    // that insisted on zeros would reject this packet.
    std::fill(packet.begin() + 61, packet.end(), 0xFF);
    EXPECT_EQ(DeviceLinkPayload::decode(packet, kNow), validPayload());
}

}  // namespace
}  // namespace zelvio
