/*
 * Exercises the Reed-Solomon code from both ends: encoding against stored vectors, decoding
 * against damage made here. Most decoding tests encode a random message, pick distinct positions,
 * change the bytes there with corrupt and compare what decode returns with the message. The damage
 * is placed right at the limit of 24 parity bytes and just past it, where the original must not
 * come back. Fixed seeds give each test the same generator output on every run. The remaining
 * tests cover the field arithmetic and arguments that decode has to refuse.
 */
#include "visual_code/reed_solomon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "core/json.h"
#include "support/secret_bytes_equal.h"

namespace zelvio {
namespace {

// With the 24 parity bytes a codeword is 101 bytes long: positions 0 to 76 hold the message, 77 to
// 100 the parity.
constexpr std::size_t kMessage = 77;
constexpr std::size_t kParity = ReedSolomon::kParityBytes;

Bytes randomBytes(std::mt19937& random, std::size_t size) {
    Bytes bytes(size);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// Replaces the bytes at `positions` by other values.
SecretBytes corrupt(SecretBytes codeword, const std::vector<std::size_t>& positions, std::mt19937& random) {
    for (const std::size_t position : positions) {
        // The XOR value lies between 1 and 255, never 0, so each listed byte really changes.
        // Positions must be distinct, since a second XOR could restore the byte.
        codeword[position] ^= static_cast<std::uint8_t>(1 + random() % 255);
    }
    return codeword;
}

// Draws from the half-open range [from, to) by shuffling it whole and keeping the front. count
// must not exceed to - from: resize would then pad with zeros, adding position 0 repeatedly.
std::vector<std::size_t> distinctPositions(std::mt19937& random, std::size_t count, std::size_t from, std::size_t to) {
    std::vector<std::size_t> all;
    for (std::size_t i = from; i < to; ++i) all.push_back(i);
    std::shuffle(all.begin(), all.end(), random);
    all.resize(count);
    return all;
}

TEST(ReedSolomonTest, ParityMatchesAnIndependentQrEncoder) {
    std::ifstream file(ZELVIO_RS_VECTORS);
    std::stringstream text;
    text << file.rdbuf();
    const Json document = parseJsonDocument(text.str());
    const ReedSolomon rs;
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(document["vectors"].empty());
    for (const Json& vector : document["vectors"]) {
        SCOPED_TRACE(vector["name"].get<std::string>());
        const Bytes message = fromHex(vector["message"].get<std::string>());
        const SecretBytes codeword = rs.encode(message);
        // Must hold before the next line, where std::equal takes no end for the codeword and
        // relies on it being at least as long as the message.
        ASSERT_EQ(codeword.size(), message.size() + kParity);
        EXPECT_TRUE(std::equal(message.begin(), message.end(), codeword.begin()));
        // Compared as text, so the stored parity needs the same letter case as toHex writes.
        EXPECT_EQ(toHex(ByteView(codeword).subspan(message.size())), vector["parity"].get<std::string>());
        EXPECT_EQ(rs.decode(codeword, kParity), message);
    }
}

TEST(ReedSolomonTest, ZeroMessageEncodesToZeros) {
    const ReedSolomon rs;
    // The code is linear, so a zero message leaves a zero remainder and hence zero parity.
    EXPECT_EQ(rs.encode(Bytes(kMessage, 0)), SecretBytes(kMessage + kParity, 0));
}

TEST(ReedSolomonTest, FieldTablesFollowThePolynomial) {
    const ReedSolomon rs;
    EXPECT_EQ(rs.pow2(8), 0x1D);  // x^8 = x^4 + x^3 + x^2 + 1
    EXPECT_EQ(rs.pow2(255), 1);
    // Starts at 1 because zero has no inverse, and counts in int because a std::uint8_t would wrap
    // from 255 to 0 and never end the loop. For instance 2 · 0x8E = 0x11C, which reduces by 0x11D
    // to 1.
    for (int a = 1; a < 256; ++a) {
        const auto value = static_cast<std::uint8_t>(a);
        ASSERT_EQ(rs.mul(value, rs.inverse(value)), 1) << a;
        ASSERT_EQ(rs.div(rs.mul(value, 0x53), 0x53), value) << a;
    }
    // Zero is not a power of two and so has no logarithm; it needs its own handling in mul and
    // div.
    EXPECT_EQ(rs.mul(0, 7), 0);
    EXPECT_EQ(rs.div(0, 7), 0);
}

// Up to 12 wrong bytes anywhere (or all inside one area) are repaired.
TEST(ReedSolomonTest, RepairsUpToTwelveWrongBytes) {
    const ReedSolomon rs;
    std::mt19937 random(7);
    struct Area {
        const char* name;
        std::size_t from;
        std::size_t to;
    };
    // Each area holds at least 12 positions, as distinctPositions requires for the largest error
    // count. In the last two areas 12 errors hit every byte.
    const Area areas[] = {{"anywhere", 0, kMessage + kParity},
                          {"parity only", kMessage, kMessage + kParity},
                          {"message only", 0, kMessage},
                          {"first bytes", 0, 12},
                          {"last bytes", kMessage + kParity - 12, kMessage + kParity}};
    for (const Area& area : areas) {
        for (std::size_t errors = 0; errors <= 12; ++errors) {
            for (int trial = 0; trial < 20; ++trial) {
                const Bytes message = randomBytes(random, kMessage);
                const SecretBytes damaged =
                    corrupt(rs.encode(message), distinctPositions(random, errors, area.from, area.to), random);
                ASSERT_EQ(rs.decode(damaged, kParity), message) << area.name << ", " << errors << " errors";
            }
        }
    }
}

// Beyond the code's reach the original never comes back; usually nothing does.
TEST(ReedSolomonTest, ThirteenWrongBytesAreNotRepaired) {
    const ReedSolomon rs;
    std::mt19937 random(13);
    int refused = 0;
    constexpr int kTrials = 300;
    for (int trial = 0; trial < kTrials; ++trial) {
        const Bytes message = randomBytes(random, kMessage);
        const SecretBytes damaged =
            corrupt(rs.encode(message), distinctPositions(random, 13, 0, kMessage + kParity), random);
        const std::optional<SecretBytes> decoded = rs.decode(damaged, kParity);
        // Both no result and a different message pass. The damaged word differs from the original
        // in 13 bytes, one more than the decoder may change.
        ASSERT_NE(decoded, message);
        refused += decoded ? 0 : 1;
    }
    // More than 270 of the 300 trials must be refused outright; the rest may land on another valid
    // codeword.
    EXPECT_GT(refused, kTrials * 9 / 10);
}

// e wrong bytes and f erased ones are repaired while 2e + f <= 24; erasing a byte that is right costs a parity
// byte but does no harm.
TEST(ReedSolomonTest, RepairsErrorsBesideErasures) {
    const ReedSolomon rs;
    std::mt19937 random(21);
    struct Case {
        std::size_t errors;       // wrong, not erased
        std::size_t wrongErased;  // wrong and erased
        std::size_t rightErased;  // erased but right
        bool repaired;
    };
    // The repaired cases all use the parity up exactly, the others need 25. For example, {10, 2,
    // 2} costs 2 · 10 + 4 = 24, while {5, 10, 5} costs 2 · 5 + 15 = 25.
    const Case cases[] = {
        {0, 24, 0, true},  {6, 12, 0, true},  {10, 2, 2, true},  {0, 0, 24, true},  {12, 0, 0, true},
        {11, 3, 0, false}, {7, 11, 0, false}, {0, 25, 0, false}, {5, 10, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.errors << " errors, " << c.wrongErased << " wrong erased, "
                                          << c.rightErased << " right erased");
        for (int trial = 0; trial < 20; ++trial) {
            const Bytes message = randomBytes(random, kMessage);
            // One draw is cut into three runs: wrong, wrong and erased, erased only. `wrong` takes
            // the first two runs and `erased` the last two, so they overlap in the middle one. For
            // {10, 2, 2}, entries 0 to 11 are wrong and 10 to 13 erased.
            const std::vector<std::size_t> positions =
                distinctPositions(random, c.errors + c.wrongErased + c.rightErased, 0, kMessage + kParity);
            const std::vector<std::size_t> wrong(
                positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(c.errors + c.wrongErased));
            const std::vector<std::size_t> erased(positions.begin() + static_cast<std::ptrdiff_t>(c.errors),
                                                  positions.end());
            const std::optional<SecretBytes> decoded =
                rs.decode(corrupt(rs.encode(message), wrong, random), kParity, erased);
            if (c.repaired) {
                ASSERT_EQ(decoded, message);
            } else {
                ASSERT_NE(decoded, message);
            }
        }
    }
}

TEST(ReedSolomonTest, RefusesBadErasurePositions) {
    const ReedSolomon rs;
    const Bytes message(kMessage, 7);
    SecretBytes codeword = rs.encode(message);
    // A single wrong byte is well within reach, so a refusal below comes from the position list
    // alone.
    codeword[3] ^= 1;
    const std::size_t repeated[] = {3, 3};
    // 101 is the first index past the codeword, whose last is 100.
    const std::size_t outside[] = {3, kMessage + kParity};
    const std::size_t fine[] = {3, 50};
    EXPECT_EQ(rs.decode(codeword, kParity, repeated), std::nullopt);
    EXPECT_EQ(rs.decode(codeword, kParity, outside), std::nullopt);
    EXPECT_EQ(rs.decode(codeword, kParity, fine), message);
}

TEST(ReedSolomonTest, RefusesImpossibleParityCounts) {
    const ReedSolomon rs;
    const SecretBytes codeword = rs.encode(Bytes(kMessage, 3));
    EXPECT_EQ(rs.decode(codeword, 0), std::nullopt);
    // Asks for 102 parity bytes in a codeword of 101.
    EXPECT_EQ(rs.decode(codeword, codeword.size() + 1), std::nullopt);
    EXPECT_EQ(rs.decode(Bytes{}, kParity), std::nullopt);
}

}  // namespace
}  // namespace zelvio
