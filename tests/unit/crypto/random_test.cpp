#include "crypto/random.h"

#include <gtest/gtest.h>

namespace zelvio {
namespace {

TEST(Random, GivesTheRequestedCount) {
    for (const std::size_t count : {0, 1, 16, 4096}) {
        EXPECT_EQ(randomBytes(count).size(), count);
        EXPECT_EQ(randomSecret(count).size(), count);
    }
}

// Two 256-bit draws collide with probability 2^-256; equal draws mean a stuck or unseeded source.
TEST(Random, SuccessiveDrawsDiffer) {
    EXPECT_NE(randomBytes(32), randomBytes(32));
    EXPECT_NE(randomSecret(32), randomSecret(32));
}

}  // namespace
}  // namespace zelvio
