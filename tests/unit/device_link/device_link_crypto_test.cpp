/*
 * Checks the sealing of a device-link snapshot under a six-digit PIN: round trip, damage, envelope
 * format, PIN rules and key derivation. The tests rely on one layout: the version in byte 0, the
 * salt in bytes 1 to 16, the nonce in 17 to 28, then the ciphertext and a 16-byte tag. Bad PINs
 * and empty snapshots are reported as argument errors, while unreadable envelopes are format
 * errors. Past the format check, a wrong PIN and damaged data give the same message.
 */
#include "device_link/device_link_crypto.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <set>
#include <string>

#include "base/bytes.h"
#include "base/errors.h"
#include "support/error_message.h"

namespace zelvio {
namespace {

using testing::argumentMessage;
using testing::formatMessage;

constexpr const char* kWrongPin = "Wrong PIN or damaged device-link data";

Bytes plainText() {
    const std::string text = R"({"v":1,"format":"ZelvioDeviceLink1"})";
    return {text.begin(), text.end()};
}

TEST(DeviceLinkCrypto, SealOpensWithItsPinOnlyAndFreshEachTime) {
    const Bytes plain = plainText();
    const Bytes first = DeviceLinkCrypto::seal(plain, "012345");
    const Bytes second = DeviceLinkCrypto::seal(plain, "012345");
    // Version, salt, nonce and tag add 45 bytes, and the ciphertext is as long as the plain text.
    EXPECT_EQ(first.size(), 1 + 16 + 12 + plain.size() + 16);
    EXPECT_EQ(first[0], 1);
    EXPECT_NE(first, second) << "salt and nonce are drawn per seal";
    for (const Bytes& envelope : {first, second}) {
        const SecretBytes opened = DeviceLinkCrypto::open(envelope, "012345");
        EXPECT_EQ(Bytes(opened.begin(), opened.end()), plain);
    }
    EXPECT_EQ(formatMessage([&] { DeviceLinkCrypto::open(first, "012346"); }), kWrongPin);
}

TEST(DeviceLinkCrypto, EveryAlterationReadsAsAWrongPin) {
    const Bytes envelope = DeviceLinkCrypto::seal(plainText(), "987654");
    const struct {
        const char* what;
        // 28 is the last nonce byte and 29 the first ciphertext byte, so the pair also pins the
        // border between them. The version byte is absent because changing it gives a different
        // message.
        std::size_t offset;
    } flips[] = {{"salt", 1}, {"nonce", 28}, {"ciphertext", 29}, {"tag", envelope.size() - 1}};
    for (const auto& flip : flips) {
        SCOPED_TRACE(flip.what);
        Bytes altered = envelope;
        altered[flip.offset] ^= 0x01;
        EXPECT_EQ(formatMessage([&] { DeviceLinkCrypto::open(altered, "987654"); }), kWrongPin);
    }
    // Without its last byte the envelope is still long enough to be read, but its final 16 bytes
    // are no longer the tag that was written.
    const Bytes truncated(envelope.begin(), envelope.end() - 1);
    EXPECT_EQ(formatMessage([&] { DeviceLinkCrypto::open(truncated, "987654"); }), kWrongPin);
}

TEST(DeviceLinkCrypto, RefusesShortEnvelopesAndOtherVersionsBeforeDeriving) {
    Bytes otherVersion = DeviceLinkCrypto::seal(plainText(), "111111");
    otherVersion[0] = 2;
    // 46 bytes are the 45 of overhead plus one of ciphertext, the least that is accepted. The fill
    // value 1 doubles as a valid version byte, so this envelope passes the format check and fails
    // only when opened.
    const Bytes shortest(46, 1);
    const Bytes tooShort(45, 1);
    EXPECT_EQ(formatMessage([&] { DeviceLinkCrypto::open(otherVersion, "111111"); }),
              "Unsupported device-link envelope");
    EXPECT_EQ(formatMessage([&] { DeviceLinkCrypto::open(tooShort, "111111"); }), "Unsupported device-link envelope");
    EXPECT_EQ(formatMessage([&] { DeviceLinkCrypto::open({}, "111111"); }), "Unsupported device-link envelope");
    EXPECT_EQ(formatMessage([&] { DeviceLinkCrypto::open(shortest, "111111"); }), kWrongPin);
}

TEST(DeviceLinkCrypto, PinsAreExactlySixAsciiDigits) {
    const struct {
        // A std::string, not a char pointer, so that the row with a zero byte keeps all six
        // characters. The escaped row is also six bytes long with no ASCII digit among them, so a
        // length check alone would accept both.
        std::string pin;
        bool valid;
    } cases[] = {{"000000", true},
                 {"123456", true},
                 {"12345", false},
                 {"1234567", false},
                 {"12a456", false},
                 {" 12345", false},
                 {"", false},
                 {"\xd9\xa1\xd9\xa2\xd9\xa3", false},
                 {std::string({'1', '2', '\0', '4', '5', '6'}), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pin);
        EXPECT_EQ(argumentMessage([&] { DeviceLinkCrypto::requirePin(c.pin); }),
                  c.valid ? "no error" : "Device-link PIN must be exactly 6 digits");
    }
    const Bytes envelope = DeviceLinkCrypto::seal(plainText(), "123456");
    EXPECT_EQ(argumentMessage([&] { DeviceLinkCrypto::open(envelope, "12345"); }),
              "Device-link PIN must be exactly 6 digits");
    EXPECT_EQ(argumentMessage([&] { DeviceLinkCrypto::seal(plainText(), "abcdef"); }),
              "Device-link PIN must be exactly 6 digits");
    EXPECT_EQ(argumentMessage([&] { DeviceLinkCrypto::seal({}, "123456"); }), "Device-link snapshot is empty");
}

// The key is PBKDF2-HMAC-SHA256 at 200,000 iterations of the PIN's ASCII bytes, as OpenSSL computes it directly.
TEST(DeviceLinkCrypto, DeriveKeyIsPbkdf2OfThePinDigits) {
    const Bytes salt = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    unsigned char expected[32];
    // The result 1 means success in OpenSSL. The assertion has to stop the test otherwise, as
    // expected is not initialized. The PIN starts with a zero, so a derivation that treated it as
    // a number would give another key.
    ASSERT_EQ(PKCS5_PBKDF2_HMAC("042042", 6, salt.data(), static_cast<int>(salt.size()), 200'000, EVP_sha256(),
                                sizeof expected, expected),
              1);
    const SecretBytes key = DeviceLinkCrypto::deriveKey("042042", salt);
    EXPECT_EQ(Bytes(key.begin(), key.end()), Bytes(std::begin(expected), std::end(expected)));
}

TEST(DeviceLinkCrypto, RandomPinsAreSixDigitsAndUseEveryDigit) {
    std::set<char> seen;
    // 100 PINs give 600 digits. If digits are uniform, the chance that one of the ten never
    // appears is below 10^-26, so the count of 10 further down does not fail by bad luck.
    for (int i = 0; i < 100; ++i) {
        const SecretString pin = DeviceLinkCrypto::randomPin();
        EXPECT_EQ(argumentMessage([&] { DeviceLinkCrypto::requirePin(pin); }), "no error") << pin;
        seen.insert(pin.begin(), pin.end());
    }
    EXPECT_EQ(seen.size(), 10U);
    EXPECT_EQ(DeviceLinkCrypto::randomBytes(16).size(), 16U);
    EXPECT_NE(DeviceLinkCrypto::randomBytes(16), DeviceLinkCrypto::randomBytes(16));
}

}  // namespace
}  // namespace zelvio
