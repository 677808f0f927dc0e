/*
 * Runs a table of byte-string pairs through constantTimeEqual and compares each answer with the
 * one stated in the row. Unequal lengths are ordinary rows that must give false.
 */
#include "crypto/constant_time.h"

#include <gtest/gtest.h>

#include "test_bytes.h"

namespace zelvio {
namespace {

using test::PrintTo;

struct EqualityCase {
    const char* name;
    Bytes a;
    Bytes b;
    bool equal;
};

const EqualityCase kCases[] = {
    {"BothEmpty", {}, {}, true},
    {"Equal", {1, 2, 3, 4}, {1, 2, 3, 4}, true},
    {"FirstByteDiffers", {0, 2, 3, 4}, {1, 2, 3, 4}, false},
    {"LastByteDiffers", {1, 2, 3, 4}, {1, 2, 3, 5}, false},
    {"OneBitDiffers", {1, 2, 3, 4}, {1, 2, 3, 0x84}, false},
    {"PrefixIsShorter", {1, 2, 3}, {1, 2, 3, 4}, false},
    {"EmptyAgainstByte", {}, {0}, false},
};

class ConstantTimeEqual : public testing::TestWithParam<EqualityCase> {};

TEST_P(ConstantTimeEqual, ComparesContentsAndLength) {
    const EqualityCase& c = GetParam();
    EXPECT_EQ(constantTimeEqual(c.a, c.b), c.equal);
    // The swapped call checks symmetry. A comparison that looped over only its first argument's
    // length would pass {0} against {} or {} against {0}, but not both.
    EXPECT_EQ(constantTimeEqual(c.b, c.a), c.equal);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConstantTimeEqual, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EqualityCase>& info) { return info.param.name; });

}  // namespace
}  // namespace zelvio
