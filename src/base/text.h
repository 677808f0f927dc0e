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

}  // namespace zelvio
