#include "scan_login/approval_challenge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/bytes.h"
#include "base/errors.h"
#include "scan_login/scan_login_payload.h"
#include "support/error_message.h"
#include "support/sample_packets.h"

namespace zelvio {
namespace {

constexpr std::uint32_t kIssued = 1'765'000'000;
const std::chrono::system_clock::time_point kNow{std::chrono::seconds(kIssued + 5)};

using testing::formatMessage;

// Relying party 2, channel 00..0f, browser key 20..3f, expiring at kIssued + 60.
ScanLoginPayload samplePayload() {
    return ScanLoginPayload::decode(testing::signInPacketFor(2, kIssued), kNow);
}

// The expected bytes come from this Python 3 script (standard library only), not from the C++ code:
//
//   import struct
//   def challenge(rp, channel, key, expires, origin, label, totp, counter):
//       o, l = origin.encode(), label.encode()
//       return (b"ZELVIO-SCAN-LOGIN-V1\0" + struct.pack(">B16s32sIHHQ", rp, channel, key, expires, len(o), len(l),
//               counter) + o + l + struct.pack(">B", len(totp)) + totp.encode())
//   channel, key = bytes(range(0x00, 0x10)), bytes(range(0x20, 0x40))
//   print(challenge(2, channel, key, 1765000060, "https://postrix.vesk.test", "ann@example.com", "123456",
//                   58833335).hex())
//   print(challenge(2, channel, key, 1765000060, "https://postrix.vesk.test:8443", "Zoë Ärt", "00123456",
//                   2**40 + 5).hex())
struct VectorCase {
    const char* origin;  // as passed in; the script takes its canonical form
    const char* label;
    const char* totp;
    std::int64_t counter;
    const char* expectedHex;
};

TEST(ApprovalChallenge, MatchesIndependentlyComputedBytes) {
    const VectorCase cases[] = {
        {"https://Postrix.VESK.test:443/", "ann@example.com", "123456", 58833335,
         "5a454c56494f2d5343414e2d4c4f47494e2d56310002000102030405060708090a0b0c0d0e0f202122232425262728292a2b2c2d2e2f"
         "303132333435363738393a3b3c3d3e3f6933c37c0019000f000000000381b9b768747470733a2f2f706f73747269782e7665736b2e74"
         "657374616e6e406578616d706c652e636f6d06313233343536"},
        // A port kept in the origin, a label whose UTF-8 length differs from its letter count, 8 digits and a
        // counter beyond 32 bits.
        {"https://postrix.vesk.test:8443", "Zo\u00eb \u00c4rt", "00123456", (std::int64_t{1} << 40) + 5,
         "5a454c56494f2d5343414e2d4c4f47494e2d56310002000102030405060708090a0b0c0d0e0f202122232425262728292a2b2c2d2e2f"
         "303132333435363738393a3b3c3d3e3f6933c37c001e0009000001000000000568747470733a2f2f706f73747269782e7665736b2e74"
         "6573743a383434335a6fc3ab20c3847274083030313233343536"},
    };
    const ScanLoginPayload payload = samplePayload();
    static_assert(std::is_same_v<decltype(buildApprovalChallenge(payload, "", "", "", 0)), SecretBytes>,
                  "the bytes hold the TOTP code and must wipe themselves");
    for (const VectorCase& c : cases) {
        SCOPED_TRACE(c.origin);
        EXPECT_EQ(toHex(buildApprovalChallenge(payload, c.origin, c.label, c.totp, c.counter)), c.expectedHex);
    }
}

TEST(ApprovalChallenge, RefusesInputsOutsideTheLayout) {
    struct Case {
        const char* what;
        std::string origin;
        std::string label;
        std::string totp;
        std::int64_t counter;
        std::string message;
    };
    const std::string origin = "https://postrix.vesk.test";
    // "https://" and the host: one byte over the two-byte length field.
    const std::string longOrigin = "https://" + std::string(65535 - 8 + 1, 'a');
    const std::string kInvalid = "Invalid enrolled-factor approval";
    const std::vector<Case> cases = {
        {"origin of 65536 bytes", longOrigin, "ann", "123456", 1, kInvalid},
        {"empty label", origin, "", "123456", 1, kInvalid},
        {"label of 65536 bytes", origin, std::string(65536, 'x'), "123456", 1, kInvalid},
        {"7-digit code", origin, "ann", "1234567", 1, kInvalid},
        {"5-digit code", origin, "ann", "12345", 1, kInvalid},
        {"9-digit code", origin, "ann", "123456789", 1, kInvalid},
        {"letters in the code", origin, "ann", "12345a", 1, kInvalid},
        {"negative counter", origin, "ann", "123456", -1, kInvalid},
        {"origin with a path", "https://postrix.vesk.test/login", "ann", "123456", 1, "Invalid relying-party origin"},
    };
    const ScanLoginPayload payload = samplePayload();
    for (const Case& c : cases) {
        EXPECT_EQ(formatMessage([&] { (void)buildApprovalChallenge(payload, c.origin, c.label, c.totp, c.counter); }),
                  c.message)
            << c.what;
    }
}

TEST(ApprovalChallenge, AcceptsTheLargestFieldsAndTheSmallestCounter) {
    const ScanLoginPayload payload = samplePayload();
    const std::string longOrigin = "https://" + std::string(65535 - 8, 'a');
    const std::string longLabel(65535, 'x');
    const SecretBytes challenge = buildApprovalChallenge(payload, longOrigin, longLabel, "12345678", 0);
    EXPECT_EQ(challenge.size(), 21 + 1 + 16 + 32 + 4 + 2 + 2 + 8 + 65535 + 65535 + 1 + 8);
    // Both lengths read 0xffff.
    EXPECT_EQ(toHex(ByteView(challenge).subspan(74, 4)), "ffffffff");
}

}  // namespace
}  // namespace zelvio
