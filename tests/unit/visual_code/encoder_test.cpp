#include "visual_code/encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base/errors.h"
#include "test_pictures.h"

namespace zelvio {
namespace {

using testing::sampleBlob;

TEST(VisualCodeEncoderTest, BitsRoundTripMostSignificantBitFirst) {
    const VisualCodeEncoder encoder;
    const Bytes blob = sampleBlob(1);
    const std::vector<bool> bits = encoder.encodeToBits(blob);
    ASSERT_EQ(bits.size(), 808u);
    // 'Z' = 0101 1010
    const std::vector<bool> first(bits.begin(), bits.begin() + 8);
    EXPECT_EQ(first, (std::vector<bool>{false, true, false, true, true, false, true, false}));
    EXPECT_EQ(encoder.decodeFromBits(bits), blob);
}

// Flips the bits of `mask` (most significant first) in byte `index` of the codeword.
void flipByte(std::vector<bool>& bits, int index, unsigned mask) {
    for (int bit = 0; bit < 8; ++bit) {
        if (mask & (0x80u >> bit)) bits[index * 8 + bit] = !bits[index * 8 + bit];
    }
}

// Up to 96 flipped bits are repaired as long as they fall within 12 bytes; a 13th byte is one too many.
TEST(VisualCodeEncoderTest, FlippedBitsWithinTwelveBytesAreRepaired) {
    const VisualCodeEncoder encoder;
    std::mt19937 random(5);
    for (int trial = 0; trial < 40; ++trial) {
        const Bytes blob = sampleBlob(static_cast<unsigned>(trial));
        std::vector<bool> bits = encoder.encodeToBits(blob);
        std::vector<int> bytes(101);
        for (int i = 0; i < 101; ++i) bytes[i] = i;
        std::shuffle(bytes.begin(), bytes.end(), random);
        // Even trials flip all 96 bits of the 12 bytes, odd ones some bits of each.
        for (int i = 0; i < 12; ++i) flipByte(bits, bytes[i], trial % 2 == 0 ? 0xFF : 1 + random() % 255);
        ASSERT_EQ(encoder.decodeFromBits(bits), blob) << trial;
        flipByte(bits, bytes[12], 0xFF);
        EXPECT_NE(encoder.decodeFromBits(bits), blob) << trial;
    }
}

TEST(VisualCodeEncoderTest, RefusesBlobsOfAnyOtherLength) {
    const VisualCodeEncoder encoder;
    for (const std::size_t size : {0u, 76u, 78u}) {
        try {
            encoder.encodeToBits(Bytes(size, 1));
            FAIL() << size;
        } catch (const ArgumentError& error) {
            EXPECT_EQ(error.message(), "Blob must be 77 bytes, got " + std::to_string(size));
        }
    }
}

TEST(VisualCodeEncoderTest, DecodingNeedsAllDataBits) {
    const VisualCodeEncoder encoder;
    std::vector<bool> bits = encoder.encodeToBits(sampleBlob(9));
    bits.push_back(true);  // anything past bit 807 is ignored
    EXPECT_EQ(encoder.decodeFromBits(bits), sampleBlob(9));
    bits.resize(807);
    EXPECT_EQ(encoder.decodeFromBits(bits), std::nullopt);
}

}  // namespace
}  // namespace zelvio
