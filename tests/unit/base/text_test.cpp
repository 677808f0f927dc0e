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

// What a terminal would act on comes out as text; what it only shows stays as it is.
TEST(Text, EscapesWhatATerminalWouldActOn) {
    const std::pair<std::string, std::string> cases[] = {
        {"Zelvio Bank \xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x94\x91", "Zelvio Bank \xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x94\x91"},
        {"\x1B[2J\x1B[H", "\\x1b[2J\\x1b[H"},                            // clear the screen
        {"\x1B]52;c;cGFzc3dvcmQ=\x07", "\\x1b]52;c;cGFzc3dvcmQ=\\x07"},  // OSC 52: write the clipboard
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {std::string("nul\0", 4) + "\x7F", "nul\\x00\\x7f"},
        {"C:\\new", "C:\\\\new"},   // a backslash is doubled, so an escape in the text cannot pass for one of ours
        {"\xC2\x9BH", "\\u009bH"},  // C1 CSI: cursor home
        {"\xC2\x80\xC2\x9F\xC2\xA0", "\\u0080\\u009f\xC2\xA0"},  // U+00A0 is a printing character
        {"evil\xE2\x80\xAEgpj.exe", "evil\\u202egpj.exe"},       // right-to-left override
        {"\xE2\x81\xA6x\xE2\x81\xA9\xE2\x80\x8F\xD8\x9C", "\\u2066x\\u2069\\u200f\\u061c"},
        {"\x9BH", "\\x9bH"},                                                          // a lone C1 byte, not UTF-8
        {"\xC0\x9B \xED\xA0\x80 \xE2\x80", "\\xc0\\x9b \\xed\\xa0\\x80 \\xe2\\x80"},  // overlong, surrogate, cut short
        {"", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(escapeForTerminal(input), expected) << expected;
}

TEST(Text, AsciiUpperLeavesOtherBytes) {
    EXPECT_EQ(asciiUpper("abc\xC3\xA9z9"), "ABC\xC3\xA9Z9");
}

}  // namespace
}  // namespace zelvio
