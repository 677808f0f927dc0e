/*
 * Checks argon2id() by comparing its tags with those of libargon2 and by passing it parameters it
 * must refuse. The proof has two steps: referenceArgon2id() is held to the RFC 9106 vector, then
 * argon2id() is held to referenceArgon2id() over a range of one-lane inputs. If the vector test
 * fails, the cross-check no longer says anything about argon2id().
 */
#include "crypto/argon2id.h"

#include <argon2.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/errors.h"
#include "test_bytes.h"

namespace zelvio {
namespace {

using test::PrintTo;
using test::repeated;
using test::text;

// The empty defaults let a caller leave out secret and associated data. Designated initialisers
// must follow this member order.
struct Argon2Inputs {
    Bytes password;
    Bytes salt;
    Bytes secret{};
    Bytes associatedData{};
    std::uint32_t memoryKiB;
    std::uint32_t iterations;
    std::uint32_t lanes;
    std::size_t length;
};

// libargon2, the reference implementation, takes the secret and associated data the RFC vector
// needs and libsodium does not; the cross-check below carries the vector over to the product.
Bytes referenceArgon2id(Argon2Inputs in) {
    Bytes tag(in.length);
    // Value-initialised so that the callbacks and flags not set below are null and zero, which
    // leaves allocation to the library.
    argon2_context context{};
    context.out = tag.data();
    context.outlen = static_cast<std::uint32_t>(tag.size());
    // The context takes non-const input pointers. Taking the parameter by value gives it writable
    // buffers that live through the call.
    context.pwd = in.password.data();
    context.pwdlen = static_cast<std::uint32_t>(in.password.size());
    context.salt = in.salt.data();
    context.saltlen = static_cast<std::uint32_t>(in.salt.size());
    context.secret = in.secret.data();
    context.secretlen = static_cast<std::uint32_t>(in.secret.size());
    context.ad = in.associatedData.data();
    context.adlen = static_cast<std::uint32_t>(in.associatedData.size());
    context.t_cost = in.iterations;
    context.m_cost = in.memoryKiB;
    context.lanes = in.lanes;
    // The thread count affects speed, not the tag; the lane count does change the tag.
    context.threads = in.lanes;
    context.version = ARGON2_VERSION_13;
    const int result = argon2_ctx(&context, Argon2_id);
    // Failure shows just in the return code, so without the throw an unfilled tag would be
    // compared as a result.
    if (result != ARGON2_OK) throw std::runtime_error(argon2_error_message(result));
    return tag;
}

// 32 KiB is the least memory for four lanes, as Argon2 needs 8 KiB for each.
TEST(Argon2idReference, MatchesRfc9106Vector) {
    const Bytes tag = referenceArgon2id({.password = repeated(0x01, 32),
                                         .salt = repeated(0x02, 16),
                                         .secret = repeated(0x03, 8),
                                         .associatedData = repeated(0x04, 12),
                                         .memoryKiB = 32,
                                         .iterations = 3,
                                         .lanes = 4,
                                         .length = 32});
    EXPECT_EQ(toHex(tag), "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659");
}

struct CrossCheckCase {
    const char* name;
    Bytes password;
    std::uint32_t memoryKiB;
    std::uint32_t iterations;
    std::size_t length;
};

// The rows sit where the algorithm changes course. 37 KiB is rounded down to 36 blocks while the
// initial hash still takes in 37; a 300-byte password spans several 128-byte BLAKE2b blocks; a
// 100-byte tag is chained from outputs of at most 64 bytes.
const CrossCheckCase kCrossChecks[] = {
    {"ProductParameters", text("correct horse battery staple"), 19456, 2, 32},
    {"EmptyPassword", {}, 64, 1, 32},
    {"MinimumMemory", text("pw"), 8, 1, 32},
    {"MemoryNotAMultipleOfFourBlocks", text("pw"), 37, 1, 32},
    {"LongPassword", repeated(0xa5, 300), 256, 3, 32},
    {"ShortestTag", text("pw"), 64, 2, 16},
    {"TagLongerThanOneBlake2bOutput", text("pw"), 64, 2, 100},
};

class Argon2idCrossCheck : public testing::TestWithParam<CrossCheckCase> {};

TEST_P(Argon2idCrossCheck, MatchesReference) {
    const CrossCheckCase& c = GetParam();
    // Exactly 16 bytes; the refused cases try 8 and 32.
    const Bytes salt = text("sixteen byte slt");
    const SecretBytes tag =
        argon2id(c.password, salt, {.memoryKiB = c.memoryKiB, .iterations = c.iterations}, c.length);
    // The call above leaves parallelism at its default, which has to agree with the one lane given
    // here.
    const Bytes expected = referenceArgon2id({.password = c.password,
                                              .salt = salt,
                                              .memoryKiB = c.memoryKiB,
                                              .iterations = c.iterations,
                                              .lanes = 1,
                                              .length = c.length});
    EXPECT_EQ(test::hexOf(tag), toHex(expected));
}

INSTANTIATE_TEST_SUITE_P(Inputs, Argon2idCrossCheck, testing::ValuesIn(kCrossChecks),
                         [](const testing::TestParamInfo<CrossCheckCase>& info) { return info.param.name; });

struct RefusedCase {
    const char* name;
    std::size_t saltLength;
    Argon2idParams params;
    std::size_t length;
};

// Each row breaks one rule and keeps the other values acceptable, so a refusal has a single cause.
// FourLanes has 64 KiB, more than the 8 * 4 = 32 KiB that four lanes need, so the lane count
// itself is refused. A 15-byte tag and 7 KiB are one below the smallest values accepted above.
const RefusedCase kRefused[] = {
    {"ShortSalt", 8, {.memoryKiB = 64, .iterations = 1}, 32},
    {"LongSalt", 32, {.memoryKiB = 64, .iterations = 1}, 32},
    {"TagUnderSixteenBytes", 16, {.memoryKiB = 64, .iterations = 1}, 15},
    {"NoPasses", 16, {.memoryKiB = 64, .iterations = 0}, 32},
    {"UnderEightKiB", 16, {.memoryKiB = 7, .iterations = 1}, 32},
    {"FourLanes", 16, {.memoryKiB = 64, .iterations = 1, .parallelism = 4}, 32},
    {"NoLanes", 16, {.memoryKiB = 64, .iterations = 1, .parallelism = 0}, 32},
};

class Argon2idRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(Argon2idRefuses, WithArgumentError) {
    const RefusedCase& c = GetParam();
    // Another exception type fails the test, so a bad argument must surface as ArgumentError.
    EXPECT_THROW(argon2id(text("pw"), repeated(0x02, c.saltLength), c.params, c.length), ArgumentError);
}

INSTANTIATE_TEST_SUITE_P(Parameters, Argon2idRefuses, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace zelvio
