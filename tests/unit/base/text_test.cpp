#include <gtest/gtest.h>

#include "base/text.h"

namespace zelvio {
namespace {

TEST(Text, TrimsAsciiAndUnicodeWhitespace) {
    const std::pair<std::string, std::string> cases[] = {
        {"  GitHub \t\n", "GitHub"},
        {"\xC2\xA0"
         "name"
         "\xE3\x80\x80",
         "name"},  // no-break space, ideographic space
        {"\xEF\xBB\xBF"
         "bom",
         "bom"},         // byte order mark
        {"a b", "a b"},  // inner space stays
        {" \t ", ""},
        {"", ""},
        {"\xFF ", "\xFF"},  // invalid bytes are kept
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(trimWhitespace(input), expected) << input;
}

TEST(Text, RemovesWhitespaceAndChosenCharacters) {
    EXPECT_EQ(removeWhitespaceAnd("ab cd-ef=\xE2\x80\x89gh\n", "=-"), "abcdefgh");  // thin space U+2009
    EXPECT_EQ(removeWhitespaceAnd("\xC3\xA9 x", ""), "\xC3\xA9x");                  // é kept whole
}

TEST(Text, AsciiUpperLeavesOtherBytes) {
    EXPECT_EQ(asciiUpper("abc\xC3\xA9z9"), "ABC\xC3\xA9Z9");
}

}  // namespace
}  // namespace zelvio
