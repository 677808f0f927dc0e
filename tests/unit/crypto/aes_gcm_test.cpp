/*
 * Checks AES-256-GCM against published vectors in both directions, then alters a sealed message
 * and expects decryption to refuse it. Each direction is compared with the published values, so a
 * mistake shared by encryption and decryption cannot cancel out. The refusal tests start from
 * sealSample(), change one member of their copy and pass it to expectRefused(), which accepts a
 * single error type and message.
 */
#include "crypto/aes_gcm.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/errors.h"
#include "test_bytes.h"

namespace zelvio {
namespace {

using test::fixedFromHex;
using test::hexOf;
using test::PrintTo;

struct GcmCase {
    const char* name;
    const char* keyHex;
    const char* nonceHex;
    const char* plaintextHex;
    const char* associatedDataHex;
    const char* ciphertextHex;
    const char* tagHex;
};

constexpr const char* kZeroKey = "0000000000000000000000000000000000000000000000000000000000000000";
// Case 16 takes the first 60 of case 15's 64 plaintext bytes under the same key and nonce, so its
// ciphertext is case 15's cut to 60 bytes. The tag differs, as it also covers the associated data
// and the lengths.
constexpr const char* kKey = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
constexpr const char* kNonce = "cafebabefacedbaddecaf888";

// Test cases 13 to 16 of the GCM submission (McGrew and Viega), the ones with 256-bit keys.
const GcmCase kCases[] = {
    {"Case13EmptyMessage", kZeroKey, "000000000000000000000000", "", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"Case14OneZeroBlock", kZeroKey, "000000000000000000000000", "00000000000000000000000000000000", "",
     "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"Case15FourBlocks", kKey, kNonce,
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657"
     "ba637b391aafd255",
     "",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a"
     "0abcc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
    {"Case16PartialBlockWithAssociatedData", kKey, kNonce,
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657"
     "ba637b39",
     "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a"
     "0abcc9f662",
     "76fc6ece0f4e1768cddf8853bb2d551b"},
};

class GcmVectors : public testing::TestWithParam<GcmCase> {};

// Ciphertext and tag are compared apart, so a failure shows whether encryption or authentication
// is off.
TEST_P(GcmVectors, EncryptsToPublishedCiphertextAndTag) {
    const GcmCase& vector = GetParam();
    const GcmSealed sealed =
        aesGcmEncrypt(fixedFromHex<kAesKeySize>(vector.keyHex), fixedFromHex<kGcmNonceSize>(vector.nonceHex),
                      fromHex(vector.plaintextHex), fromHex(vector.associatedDataHex));
    EXPECT_EQ(toHex(sealed.ciphertext), vector.ciphertextHex);
    EXPECT_EQ(hexOf(sealed.tag), vector.tagHex);
}

TEST_P(GcmVectors, DecryptsPublishedCiphertext) {
    const GcmCase& vector = GetParam();
    const SecretBytes plaintext = aesGcmDecrypt(
        fixedFromHex<kAesKeySize>(vector.keyHex), fixedFromHex<kGcmNonceSize>(vector.nonceHex),
        fromHex(vector.ciphertextHex), fixedFromHex<kGcmTagSize>(vector.tagHex), fromHex(vector.associatedDataHex));
    EXPECT_EQ(hexOf(plaintext), vector.plaintextHex);
}

// The name becomes part of the test name, so GoogleTest needs it unique within the table and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Published, GcmVectors, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GcmCase>& info) { return info.param.name; });

struct Sealed {
    std::array<std::uint8_t, kAesKeySize> key;
    GcmNonce nonce;
    Bytes ciphertext;
    GcmTag tag;
    Bytes associatedData;
};

// Key and nonce are constants, so each call gives the same bytes. GCM does not pad its output: the
// 7-byte plaintext gives a 7-byte ciphertext.
Sealed sealSample() {
    Sealed s{fixedFromHex<kAesKeySize>(kKey), fixedFromHex<kGcmNonceSize>(kNonce), {}, {}, test::text("vault v1")};
    GcmSealed sealed = aesGcmEncrypt(s.key, s.nonce, test::text("otpauth"), s.associatedData);
    s.ciphertext = std::move(sealed.ciphertext);
    s.tag = sealed.tag;
    return s;
}

// The same message is expected whichever member was changed, so the error does not tell a caller
// which part was wrong.
void expectRefused(const Sealed& s) {
    try {
        (void)aesGcmDecrypt(s.key, s.nonce, s.ciphertext, s.tag, s.associatedData);
        ADD_FAILURE() << "altered message decrypted";
    } catch (const AuthenticationError& error) {
        EXPECT_EQ(error.message(), "Message authentication failed");
    }
}

TEST(AesGcm, SampleRoundTrips) {
    const Sealed s = sealSample();
    EXPECT_EQ(hexOf(aesGcmDecrypt(s.key, s.nonce, s.ciphertext, s.tag, s.associatedData)),
              toHex(test::text("otpauth")));
}

// The span points into the Sealed passed in, so it is valid just while that object lives and its
// vectors keep their size.
struct Field {
    const char* name;
    std::function<std::span<std::uint8_t>(Sealed&)> bytes;
};

const Field kFields[] = {
    {"Ciphertext", [](Sealed& s) { return std::span<std::uint8_t>(s.ciphertext); }},
    {"Tag", [](Sealed& s) { return std::span<std::uint8_t>(s.tag); }},
    {"Nonce", [](Sealed& s) { return std::span<std::uint8_t>(s.nonce); }},
    {"AssociatedData", [](Sealed& s) { return std::span<std::uint8_t>(s.associatedData); }},
    {"Key", [](Sealed& s) { return std::span<std::uint8_t>(s.key); }},
};

class GcmBitFlip : public testing::TestWithParam<Field> {};

TEST_P(GcmBitFlip, AnySingleBitIsRefused) {
    const Sealed original = sealSample();
    // The accessor needs a non-const object, so the size is read from a copy.
    Sealed probe = original;
    const std::size_t bits = GetParam().bytes(probe).size() * 8;
    // An empty field would run no rounds and pass without testing a thing.
    ASSERT_GT(bits, 0U);
    for (std::size_t bit = 0; bit < bits; ++bit) {
        Sealed altered = original;
        // Bit 13, for example, is byte 1 with mask 1 << 5 = 0x20. The fresh copy in each round
        // leaves exactly one wrong bit.
        GetParam().bytes(altered)[bit / 8] ^= static_cast<std::uint8_t>(1U << (bit % 8));
        SCOPED_TRACE(bit);
        expectRefused(altered);
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, GcmBitFlip, testing::ValuesIn(kFields),
                         [](const testing::TestParamInfo<Field>& info) { return info.param.name; });

struct Alteration {
    const char* name;
    std::function<void(Sealed&)> alter;
};

// These change a length or replace a whole member, which a single bit flip does not. The added
// zero bytes matter most: GCM fills the last block with zeros before hashing, so 8 bytes of
// associated data and the same 8 plus a zero give the same block, and just the encoded lengths
// make the tags differ.
const Alteration kAlterations[] = {
    {"CiphertextTruncated", [](Sealed& s) { s.ciphertext.pop_back(); }},
    {"CiphertextExtended", [](Sealed& s) { s.ciphertext.push_back(0); }},
    {"CiphertextEmptied", [](Sealed& s) { s.ciphertext.clear(); }},
    {"AssociatedDataDropped", [](Sealed& s) { s.associatedData.clear(); }},
    {"AssociatedDataExtended", [](Sealed& s) { s.associatedData.push_back(0); }},
    {"TagZeroed", [](Sealed& s) { s.tag = {}; }},
};

class GcmAlterations : public testing::TestWithParam<Alteration> {};

TEST_P(GcmAlterations, AreRefused) {
    Sealed s = sealSample();
    GetParam().alter(s);
    expectRefused(s);
}

INSTANTIATE_TEST_SUITE_P(Cases, GcmAlterations, testing::ValuesIn(kAlterations),
                         [](const testing::TestParamInfo<Alteration>& info) { return info.param.name; });

}  // namespace
}  // namespace zelvio
