/*
 * Checks Ed25519 in two table-driven passes over hex vectors. The first derives the public key
 * from the seed, signs the message, compares both results with the published ones and verifies the
 * signature. The second takes one valid vector, alters a single part of key, message or signature,
 * and requires verification to fail. The passes share kCases, and the second picks its rows by
 * position, so inserting or reordering rows changes which vectors the forgeries are built from.
 */
#include "crypto/ed25519.h"

#include <gtest/gtest.h>

#include <functional>

#include "test_bytes.h"

namespace zelvio {
namespace {

using test::fixedFromHex;
using test::PrintTo;

// Binary values stay as hex text until the test body decodes them. messageLength counts bytes, not
// hex digits: "af82" in Test3 goes with a length of 2.
struct Ed25519Case {
    const char* name;
    const char* seedHex;
    const char* publicKeyHex;
    std::size_t messageLength;
    const char* messageHex;
    const char* signatureHex;
};

// RFC 8032 section 7.1.
const Ed25519Case kCases[] = {
    {"Test1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", 0, "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24"
     "655141438e7a100b"},
    {"Test2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", 1, "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302a"
     "eeb00d291612bb0c00"},
    {"Test3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", 2, "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed2"
     "8dc027beceea1ec40a"},
    {"Test1024", "f5e5767cf153319517630f226876b86c8160cc583bc013744c6bf255f5cc0ee5",
     "278117fc144c72340f67d0f2316e8386ceffbf2b2428c9c51fef7c597f1d426e", 1023,
     "08b8b2b733424243760fe426a4b54908632110a66c2f6591eabd3345e3e4eb98"
     "fa6e264bf09efe12ee50f8f54e9f77b1e355f6c50544e23fb1433ddf73be84d8"
     "79de7c0046dc4996d9e773f4bc9efe5738829adb26c81b37c93a1b270b20329d"
     "658675fc6ea534e0810a4432826bf58c941efb65d57a338bbd2e26640f89ffbc"
     "1a858efcb8550ee3a5e1998bd177e93a7363c344fe6b199ee5d02e82d522c4fe"
     "ba15452f80288a821a579116ec6dad2b3b310da903401aa62100ab5d1a36553e"
     "06203b33890cc9b832f79ef80560ccb9a39ce767967ed628c6ad573cb116dbef"
     "efd75499da96bd68a8a97b928a8bbc103b6621fcde2beca1231d206be6cd9ec7"
     "aff6f6c94fcd7204ed3455c68c83f4a41da4af2b74ef5c53f1d8ac70bdcb7ed1"
     "85ce81bd84359d44254d95629e9855a94a7c1958d1f8ada5d0532ed8a5aa3fb2"
     "d17ba70eb6248e594e1a2297acbbb39d502f1a8c6eb6f1ce22b3de1a1f40cc24"
     "554119a831a9aad6079cad88425de6bde1a9187ebb6092cf67bf2b13fd65f270"
     "88d78b7e883c8759d2c4f5c65adb7553878ad575f9fad878e80a0c9ba63bcbcc"
     "2732e69485bbc9c90bfbd62481d9089beccf80cfe2df16a2cf65bd92dd597b07"
     "07e0917af48bbb75fed413d238f5555a7a569d80c3414a8d0859dc65a46128ba"
     "b27af87a71314f318c782b23ebfe808b82b0ce26401d2e22f04d83d1255dc51a"
     "ddd3b75a2b1ae0784504df543af8969be3ea7082ff7fc9888c144da2af58429e"
     "c96031dbcad3dad9af0dcbaaaf268cb8fcffead94f3c7ca495e056a9b47acdb7"
     "51fb73e666c6c655ade8297297d07ad1ba5e43f1bca32301651339e22904cc8c"
     "42f58c30c04aafdb038dda0847dd988dcda6f3bfd15c4b4c4525004aa06eeff8"
     "ca61783aacec57fb3d1f92b0fe2fd1a85f6724517b65e614ad6808d6f6ee34df"
     "f7310fdc82aebfd904b01e1dc54b2927094b2db68d6f903b68401adebf5a7e08"
     "d78ff4ef5d63653a65040cf9bfd4aca7984a74d37145986780fc0b16ac451649"
     "de6188a7dbdf191f64b5fc5e2ab47b57f7f7276cd419c17a3ca8e1b939ae49e4"
     "88acba6b965610b5480109c8b17b80e1b7b750dfc7598d5d5011fd2dcc5600a3"
     "2ef5b52a1ecc820e308aa342721aac0943bf6686b64b2579376504ccc493d97e"
     "6aed3fb0f9cd71a43dd497f01f17c0e2cb3797aa2a2f256656168e6c496afc5f"
     "b93246f6b1116398a346f1a641f3b041e989f7914f90cc2c7fff357876e506b5"
     "0d334ba77c225bc307ba537152f3f1610e4eafe595f6d9d90d11faa933a15ef1"
     "369546868a7f3a45a96768d40fd9d03412c091c6315cf4fde7cb68606937380d"
     "b2eaaa707b4c4185c32eddcdd306705e4dc1ffc872eeee475a64dfac86aba41c"
     "0618983f8741c5ef68d3a101e8a3b8cac60c905c15fc910840b94c00a0b9d0",
     "0aab4c900501b3e24d7cdf4663326a3a87df5e4843b2cbdb67cbf6e460fec350aa5371b1508f9f4528ecea23c436d94b5e8fcd4f681e30"
     "a6ac00a9704a188a03"},
    {"TestShaAbc", "833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
     "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf", 64,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce8"
     "0e2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac1"
     "7ad9bef1177331a704"},
};

class Ed25519Vectors : public testing::TestWithParam<Ed25519Case> {};

TEST_P(Ed25519Vectors, DerivesSignsAndVerifies) {
    const Ed25519Case& vector = GetParam();
    // fixedFromHex throws std::invalid_argument when the text does not decode to exactly the
    // requested size, so a mistyped vector shows up as a bad fixture and not as a wrong signature.
    const auto seed = fixedFromHex<kEd25519SeedSize>(vector.seedHex);
    const Bytes message = fromHex(vector.messageHex);
    // The 1023-byte message is pieced together from many literals. A lost or doubled piece stops
    // the test here, where it would otherwise appear only as a puzzling signature mismatch.
    ASSERT_EQ(message.size(), vector.messageLength);

    EXPECT_EQ(test::hexOf(ed25519PublicKey(seed)), vector.publicKeyHex);
    // Ed25519 signing draws no randomness: its nonce comes from the seed and the message. The same
    // inputs must therefore give the same 64 bytes, which is what allows an exact comparison with
    // the published signature.
    const Ed25519Signature signature = ed25519Sign(seed, message);
    EXPECT_EQ(test::hexOf(signature), vector.signatureHex);
    // Verification uses the published key, not the one derived above, so a wrong derivation cannot
    // hide by agreeing with itself.
    EXPECT_TRUE(ed25519Verify(fixedFromHex<kEd25519PublicKeySize>(vector.publicKeyHex), message, signature));
}

INSTANTIATE_TEST_SUITE_P(Rfc8032, Ed25519Vectors, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Ed25519Case>& info) { return info.param.name; });

// A modifiable copy of one valid triple. Each forgery edits its own copy in place, so no change
// leaks into the next case.
struct Signed {
    Ed25519PublicKey publicKey;
    Bytes message;
    Ed25519Signature signature;
};

// alter must leave the triple different from the valid one it receives. An edit that changes
// nothing would still verify, and AreRefused would fail.
struct Forgery {
    const char* name;
    std::function<void(Signed&)> alter;
};

// The group order L, little-endian.
constexpr std::array<std::uint8_t, 32> kGroupOrder = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                                      0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                                      0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};

// The signature offsets follow the Ed25519 layout: bytes 0 to 31 are R and bytes 32 to 63 are S,
// little-endian. Index 5 therefore falls in R, and index 32 is the lowest byte of S.
// MessageBitFlipped touches message[1], so the base vector needs a message of at least two bytes.
// OtherPublicKey borrows row 1, which must not be the row under test.
const Forgery kForgeries[] = {
    {"MessageBitFlipped", [](Signed& s) { s.message[1] ^= 0x01; }},
    {"MessageExtended", [](Signed& s) { s.message.push_back(0); }},
    {"MessageTruncated", [](Signed& s) { s.message.pop_back(); }},
    {"RBitFlipped", [](Signed& s) { s.signature[5] ^= 0x10; }},
    {"SBitFlipped", [](Signed& s) { s.signature[32] ^= 0x01; }},
    {"PublicKeyBitFlipped", [](Signed& s) { s.publicKey[0] ^= 0x01; }},
    {"OtherPublicKey", [](Signed& s) { s.publicKey = fixedFromHex<kEd25519PublicKeySize>(kCases[1].publicKeyHex); }},
    // y = 2 has no x on the curve.
    {"PublicKeyNotOnCurve", [](Signed& s) { s.publicKey = {2}; }},
    {"ZeroSignature", [](Signed& s) { s.signature = {}; }},
    // S + L satisfies the same equation; only the S < L check refuses it.
    {"NonCanonicalS",
     [](Signed& s) {
         // Adds L to S with the lowest byte first, as both are little-endian. With Test3 the first
         // step is 0x18 + 0xed = 0x105, which stores 0x05 and carries 1; the next is 0xff + 0xd3 +
         // 1 = 0x1d3, which stores 0xd3 and carries 1. Both numbers are below 2^253, so the sum
         // fits in 32 bytes and no carry is left at the end.
         unsigned carry = 0;
         for (std::size_t i = 0; i < kGroupOrder.size(); ++i) {
             carry += s.signature[32 + i] + kGroupOrder[i];
             // The cast keeps the low eight bits. The shift below must come after it, since it
             // discards those bits and leaves only the carry.
             s.signature[32 + i] = static_cast<std::uint8_t>(carry);
             carry >>= 8;
         }
     }},
};

class Ed25519Forgeries : public testing::TestWithParam<Forgery> {};

TEST_P(Ed25519Forgeries, AreRefused) {
    // Row 2 is Test3 with its two-byte message: long enough for the flip of message[1], and still
    // one byte long after truncation. The empty message of row 0 would make both edits undefined.
    const Ed25519Case& vector = kCases[2];
    Signed s{fixedFromHex<kEd25519PublicKeySize>(vector.publicKeyHex), fromHex(vector.messageHex),
             fixedFromHex<kEd25519SignatureSize>(vector.signatureHex)};
    // Proves the starting triple valid. Without this, a verifier that refused everything would
    // pass every forgery case.
    ASSERT_TRUE(ed25519Verify(s.publicKey, s.message, s.signature));
    GetParam().alter(s);
    EXPECT_FALSE(ed25519Verify(s.publicKey, s.message, s.signature));
}

INSTANTIATE_TEST_SUITE_P(Cases, Ed25519Forgeries, testing::ValuesIn(kForgeries),
                         [](const testing::TestParamInfo<Forgery>& info) { return info.param.name; });

}  // namespace
}  // namespace zelvio
