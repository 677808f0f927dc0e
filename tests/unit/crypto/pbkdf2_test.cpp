/*
 * Checks PBKDF2-HMAC-SHA256 against published 64-byte keys, then shorter outputs and refused
 * arguments. Both parameterized tests run over the same table, so each row costs five derivations,
 * which matters when adding one with a high iteration count.
 */
#include "crypto/pbkdf2.h"

#include <gtest/gtest.h>

#include "base/errors.h"
#include "test_bytes.h"

namespace zelvio {
namespace {

using test::PrintTo;
using test::text;

struct Pbkdf2Case {
    const char* name;
    Bytes password;
    Bytes salt;
    std::uint32_t iterations;
    std::string expectedHex;
};

// RFC 7914 section 11.
const Pbkdf2Case kCases[] = {
    {"OneIteration", text("passwd"), text("salt"), 1,
     "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
     "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
    {"EightyThousandIterations", text("Password"), text("NaCl"), 80'000,
     "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
     "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
};

class Pbkdf2Vectors : public testing::TestWithParam<Pbkdf2Case> {};

TEST_P(Pbkdf2Vectors, MatchesPublishedKey) {
    const Pbkdf2Case& vector = GetParam();
    // 64 bytes take two 32-byte SHA-256 blocks, so the step to the second block index is compared
    // as well.
    EXPECT_EQ(test::hexOf(pbkdf2HmacSha256(vector.password, vector.salt, vector.iterations, 64)), vector.expectedHex);
}

// A shorter key is the prefix of the longer one, also when it ends inside the first 32-byte block.
TEST_P(Pbkdf2Vectors, ShorterKeyIsPrefix) {
    const Pbkdf2Case& vector = GetParam();
    // 1 and 20 end inside the first block, 32 ends on its edge, and 33 takes one byte of the
    // second. At two hex digits per byte, 33 compares 66 digits.
    for (const std::size_t length : {1, 20, 32, 33}) {
        EXPECT_EQ(test::hexOf(pbkdf2HmacSha256(vector.password, vector.salt, vector.iterations, length)),
                  vector.expectedHex.substr(0, 2 * length))
            << length;
    }
}

INSTANTIATE_TEST_SUITE_P(Rfc7914, Pbkdf2Vectors, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Pbkdf2Case>& info) { return info.param.name; });

// Each call has just one zero argument, so neither check can stand in for the other.
TEST(Pbkdf2, RefusesZeroIterationsOrLength) {
    EXPECT_THROW(pbkdf2HmacSha256(text("passwd"), text("salt"), 0, 32), ArgumentError);
    EXPECT_THROW(pbkdf2HmacSha256(text("passwd"), text("salt"), 1, 0), ArgumentError);
}

}  // namespace
}  // namespace zelvio
