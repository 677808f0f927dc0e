#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/bytes.h"
#include "base/errors.h"
#include "base/utf8.h"

namespace zelvio {
namespace {

TEST(Base64, Rfc4648Vectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(toBase64(asBytes(plain)), encoded);
        const Bytes decoded = fromBase64(encoded);
        EXPECT_EQ(std::string(decoded.begin(), decoded.end()), plain);
    }
}

TEST(Base64, UrlFormHasNoPaddingAndUrlAlphabet) {
    const Bytes bytes = {0xFB, 0xFF, 0xBF, 0x01};
    EXPECT_EQ(toBase64(bytes), "+/+/AQ==");
    EXPECT_EQ(toBase64Url(bytes), "-_-_AQ");
    EXPECT_EQ(fromBase64Url("-_-_AQ"), bytes);
    EXPECT_EQ(fromBase64Url("-_-_AQ=="), bytes);
}

TEST(Base64, RefusesMalformedText) {
    for (const char* bad :
         {"Zg", "Zg=", "Z===", "Zm9v\n", " Zm9v", "Zm9v====", "Zh==", "Zm9=", "Zm-v", "Zm=v", "@@@@"}) {
        EXPECT_THROW(fromBase64(bad), FormatError) << bad;
    }
    for (const char* bad : {"Z", "Zm9v+A", "Zg=", "Zh"}) EXPECT_THROW(fromBase64Url(bad), FormatError) << bad;
}

TEST(Hex, RoundTripAndErrors) {
    const Bytes bytes = {0x00, 0x7F, 0xAB, 0xFF};
    EXPECT_EQ(toHex(bytes), "007fabff");
    EXPECT_EQ(fromHex("007FabfF"), bytes);
    EXPECT_THROW(fromHex("abc"), FormatError);
    EXPECT_THROW(fromHex("zz"), FormatError);
}

TEST(Utf8, StrictValidation) {
    const std::pair<std::string, bool> cases[] = {
        {"plain", true},
        {"\xC3\xA1rv\xC3\xADz", true},   // árvíz
        {"\xF0\x9F\x94\x91", true},      // 🔑
        {"\xC0\xAF", false},             // overlong "/"
        {"\xE0\x80\xAF", false},         // overlong
        {"\xED\xA0\x80", false},         // surrogate
        {"\xF4\x90\x80\x80", false},     // above U+10FFFF
        {"\xC3", false},                 // cut short
        {"\x80", false},                 // stray continuation
        {std::string("a\0b", 3), true},  // NUL is a valid code point
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(isValidUtf8(text), valid) << toHex(asBytes(text));
}

TEST(SecretBytes, WipingAllocatorKeepsVectorSemantics) {
    SecretBytes secret = {1, 2, 3};
    for (int i = 0; i < 100; ++i) secret.push_back(static_cast<std::uint8_t>(i));  // reallocations wipe old blocks
    EXPECT_EQ(secret.size(), 103u);
    EXPECT_EQ(secret[2], 3);
    std::string text = "a secret that does not fit the small buffer";
    wipeString(text);
    EXPECT_TRUE(text.empty());
}

}  // namespace
}  // namespace zelvio
