#pragma once
// Text helpers with the white-space rules of the product's forms and secrets: ASCII white space
// plus the Unicode space separators, line/paragraph separators and the BOM.

#include <string>
#include <string_view>

namespace zelvio {

bool isWhitespace(char32_t codePoint) noexcept;

// Removes leading and trailing white space of UTF-8 text (invalid sequences are kept as they are).
std::string_view trimWhitespace(std::string_view utf8) noexcept;

// Drops every white-space code point and every ASCII character in `alsoRemove`.
std::string removeWhitespaceAnd(std::string_view utf8, std::string_view alsoRemove);

// ASCII letters upper-cased; everything else unchanged.
std::string asciiUpper(std::string_view text);
// ASCII letters lower-cased; everything else unchanged.
std::string asciiLower(std::string_view text);
// Unicode simple lower-casing of UTF-8 text. Bytes that do not start a well-formed sequence are copied as they are,
// so comparing the results keeps code-point order.
std::string unicodeLower(std::string_view utf8);

// Outside text as a terminal may show it, on one line and without control sequences: "\\" for a backslash,
// "\n", "\r" and "\t", "\xHH" for every other C0 control, DEL and every byte that is not part of valid UTF-8, and
// "\uHHHH" for the C1 controls (U+0080 to U+009F) and the bidirectional formatting characters (U+061C, U+200E,
// U+200F, U+202A to U+202E, U+2066 to U+2069). Hex digits are lower case; everything else is kept.
std::string escapeForTerminal(std::string_view text);

}  // namespace zelvio
