/*
 * Checks SHA-256 through the one-call function and through the incremental hasher. Both tests use
 * the same table, so a fault in how data is buffered between updates appears only in the second.
 */
#include "crypto/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "test_bytes.h"

namespace zelvio {
namespace {

using test::PrintTo;

struct Sha256Case {
    const char* name;
    Bytes message;
    const char* expectedHex;
};

// FIPS 180-2 examples and the empty message.
const Sha256Case kCases[] = {
    {"Empty", {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"Abc", test::text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"TwoBlocks", test::text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"MillionA", test::repeated('a', 1'000'000), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

class Sha256Vectors : public testing::TestWithParam<Sha256Case> {};

TEST_P(Sha256Vectors, MatchesPublishedDigest) {
    EXPECT_EQ(test::hexOf(sha256(GetParam().message)), GetParam().expectedHex);
}

// Pieces of uneven sizes, one of them empty, cross the 64-byte block boundaries at odd places.
TEST_P(Sha256Vectors, SameDigestFromPieces) {
    const Bytes& message = GetParam().message;
    Sha256 hash;
    std::size_t offset = 0;
    // piece runs 0, 1, 4, 13, 40, 121 and so on. The 56-byte message is fed as 0, 1, 4, 13 and a
    // final 38. The empty message skips the loop, so finish runs without any update.
    for (std::size_t piece = 0; offset < message.size(); piece = piece * 3 + 1) {
        // The loop condition keeps offset below the size, so the subtraction cannot wrap.
        const std::size_t length = std::min(piece, message.size() - offset);
        hash.update(ByteView(message).subspan(offset, length));
        offset += length;
    }
    EXPECT_EQ(test::hexOf(hash.finish()), GetParam().expectedHex);
}

INSTANTIATE_TEST_SUITE_P(Published, Sha256Vectors, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Sha256Case>& info) { return info.param.name; });

}  // namespace
}  // namespace zelvio
