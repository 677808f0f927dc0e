/*
 * Checks HMAC over SHA-1, SHA-256 and SHA-512 against published values, then checks how a short
 * key is padded. Each row names its hash; the test computes the whole MAC, checks its length
 * through macSize, and compares as many hex digits as the row supplies. Length and content are
 * separate checks because some rows hold only a prefix. The padding test needs no published value,
 * since it compares two hmac results with each other.
 */
#include "crypto/hmac.h"

#include <gtest/gtest.h>

#include "test_bytes.h"

namespace zelvio {
namespace {

using test::PrintTo;
using test::repeated;
using test::text;

// Keys and data are stored already decoded, so the rows are built during static initialization.
// expectedHex has two digits per byte: 40 for a full SHA-1 MAC, 32 for a MAC cut to 16 bytes.
struct HmacCase {
    const char* name;
    HashAlgorithm hash;
    Bytes key;
    Bytes data;
    // Shorter than the full MAC for the truncated cases: only that prefix is published.
    std::string expectedHex;
};

// Gives the full MAC length in bytes from the algorithm alone, because the truncated rows cannot
// supply it through expectedHex. There is no default label, so a compiler that warns about
// unhandled enumerators will point here when an algorithm is added.
std::size_t macSize(HashAlgorithm hash) {
    switch (hash) {
        case HashAlgorithm::sha1:
            return 20;
        case HashAlgorithm::sha256:
            return 32;
        case HashAlgorithm::sha512:
            return 64;
    }
    // Reached only for a value outside the three enumerators. A length of 0 then fails the size
    // check for any MAC that is not empty.
    return 0;
}

// The 25 bytes 0x01 to 0x19. This and the two constants below must stay above kCases: objects at
// namespace scope in one file are initialized in order of definition, and the table copies them
// while it is being built.
const Bytes kKeyCase4 = fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819");
// Goes with keys longer than the hash block, which HMAC must hash before use: 80 bytes against the
// 64-byte block of SHA-1, and 131 bytes against the 128-byte block of SHA-512.
const Bytes kLargeKeyFirst = text("Test Using Larger Than Block-Size Key - Hash Key First");
// Longer than even the 128-byte SHA-512 block, so the data as well as the key spans more than one
// block for both hashes that use it.
const Bytes kLargeKeyAndData = text(
    "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be hashed "
    "before being used by the HMAC algorithm.");

// RFC 2202 (HMAC-SHA1) and RFC 4231 (HMAC-SHA256/512), every case.
const HmacCase kCases[] = {
    {"Rfc2202Case1", HashAlgorithm::sha1, repeated(0x0b, 20), text("Hi There"),
     "b617318655057264e28bc0b6fb378c8ef146be00"},
    {"Rfc2202Case2", HashAlgorithm::sha1, text("Jefe"), text("what do ya want for nothing?"),
     "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
    {"Rfc2202Case3", HashAlgorithm::sha1, repeated(0xaa, 20), repeated(0xdd, 50),
     "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
    {"Rfc2202Case4", HashAlgorithm::sha1, kKeyCase4, repeated(0xcd, 50), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
    {"Rfc2202Case5", HashAlgorithm::sha1, repeated(0x0c, 20), text("Test With Truncation"),
     "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
    {"Rfc2202Case6", HashAlgorithm::sha1, repeated(0xaa, 80), kLargeKeyFirst,
     "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    {"Rfc2202Case7", HashAlgorithm::sha1, repeated(0xaa, 80),
     text("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
     "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},

    {"Rfc4231Case1Sha256", HashAlgorithm::sha256, repeated(0x0b, 20), text("Hi There"),
     "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
    {"Rfc4231Case2Sha256", HashAlgorithm::sha256, text("Jefe"), text("what do ya want for nothing?"),
     "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    {"Rfc4231Case3Sha256", HashAlgorithm::sha256, repeated(0xaa, 20), repeated(0xdd, 50),
     "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
    {"Rfc4231Case4Sha256", HashAlgorithm::sha256, kKeyCase4, repeated(0xcd, 50),
     "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
    {"Rfc4231Case5Sha256", HashAlgorithm::sha256, repeated(0x0c, 20), text("Test With Truncation"),
     "a3b6167473100ee06e0c796c2955552b"},
    {"Rfc4231Case6Sha256", HashAlgorithm::sha256, repeated(0xaa, 131), kLargeKeyFirst,
     "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    {"Rfc4231Case7Sha256", HashAlgorithm::sha256, repeated(0xaa, 131), kLargeKeyAndData,
     "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},

    {"Rfc4231Case1Sha512", HashAlgorithm::sha512, repeated(0x0b, 20), text("Hi There"),
     "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cde"
     "daa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"},
    {"Rfc4231Case2Sha512", HashAlgorithm::sha512, text("Jefe"), text("what do ya want for nothing?"),
     "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
     "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
    {"Rfc4231Case3Sha512", HashAlgorithm::sha512, repeated(0xaa, 20), repeated(0xdd, 50),
     "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39"
     "bf3e848279a722c806b485a47e67c807b946a337bee8942674278859e13292fb"},
    {"Rfc4231Case4Sha512", HashAlgorithm::sha512, kKeyCase4, repeated(0xcd, 50),
     "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3db"
     "a91ca5c11aa25eb4d679275cc5788063a5f19741120c4f2de2adebeb10a298dd"},
    {"Rfc4231Case5Sha512", HashAlgorithm::sha512, repeated(0x0c, 20), text("Test With Truncation"),
     "415fad6271580a531d4179bc891d87a6"},
    {"Rfc4231Case6Sha512", HashAlgorithm::sha512, repeated(0xaa, 131), kLargeKeyFirst,
     "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f352"
     "6b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"},
    {"Rfc4231Case7Sha512", HashAlgorithm::sha512, repeated(0xaa, 131), kLargeKeyAndData,
     "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944"
     "b6022cac3c4982b10d5eeb55c3e4de15134676fb6de0446065c97440fa8c6a58"},

    // A TOTP secret can decode to zero bytes; `openssl dgst -hmac ""` gives these.
    {"EmptyKeyAndDataSha1", HashAlgorithm::sha1, Bytes(), Bytes(), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"},
    {"EmptyKeyAndDataSha256", HashAlgorithm::sha256, Bytes(), Bytes(),
     "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    {"EmptyKeyAndDataSha512", HashAlgorithm::sha512, Bytes(), Bytes(),
     "b936cee86c9f87aa5d3c6f2e84cb5a4239a5fe50480a6ec66b70ab5b1f4ac673"
     "0c6c515421b327ec1d69402e53dfb49ad7381eb067b338fd7b0cb22247225d47"},
};

class HmacVectors : public testing::TestWithParam<HmacCase> {};

TEST_P(HmacVectors, MatchesPublishedMac) {
    const HmacCase& vector = GetParam();
    const Bytes mac = hmac(vector.hash, vector.key, vector.data);
    // Must come before the prefix comparison, which cannot see extra or missing bytes after the
    // published digits.
    ASSERT_EQ(mac.size(), macSize(vector.hash));
    // For Rfc4231Case5Sha256 the row has 32 digits, so the first 16 of 32 bytes are compared; for
    // full-length rows substr returns the whole text. An empty expectedHex would match any MAC, so
    // each row needs digits.
    EXPECT_EQ(toHex(mac).substr(0, vector.expectedHex.size()), vector.expectedHex);
}

INSTANTIATE_TEST_SUITE_P(Published, HmacVectors, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HmacCase>& info) { return info.param.name; });

// HMAC pads a short key with zeros to the block size, so an empty key must act as 64 zero bytes
// (SHA-1 and SHA-256 blocks), here on an 8-byte TOTP counter.
TEST(Hmac, EmptyKeyActsAsZeroBlock) {
    const Bytes counter = fromHex("0000000003523ec0");
    for (const HashAlgorithm hash : {HashAlgorithm::sha1, HashAlgorithm::sha256}) {
        // 64 zero bytes fill the block exactly, so the right-hand key is neither padded nor
        // hashed. With 65 zero bytes the key would first be replaced by its hash, and the two MACs
        // would differ.
        EXPECT_EQ(hmac(hash, {}, counter), hmac(hash, repeated(0x00, 64), counter));
    }
}

}  // namespace
}  // namespace zelvio
