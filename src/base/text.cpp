#include "base/text.h"

#include <cstdint>

namespace zelvio {
namespace {

struct Decoded {
    char32_t codePoint;
    std::size_t length;  // 0 when the bytes at the position are not a valid sequence
};

// Decodes the code point at `pos`; only what white-space tests need, so no overlong checks.
Decoded decodeAt(std::string_view text, std::size_t pos) noexcept {
    const auto lead = static_cast<std::uint8_t>(text[pos]);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
    } else {
        return {0, 0};
    }
    // The lead byte keeps 7 - length payload bits.
    char32_t value = lead & (0x7F >> length);
    if (pos + length > text.size()) return {0, 0};
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<std::uint8_t>(text[pos + k]);
        if ((next & 0xC0) != 0x80) return {0, 0};
        value = value << 6 | (next & 0x3F);
    }
    return {value, length};
}

}  // namespace

bool isWhitespace(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

std::string_view trimWhitespace(std::string_view utf8) noexcept {
    std::size_t begin = 0;
    while (begin < utf8.size()) {
        const Decoded d = decodeAt(utf8, begin);
        if (d.length == 0 || !isWhitespace(d.codePoint)) break;
        begin += d.length;
    }
    std::size_t end = begin;  // one past the last non-white-space code point
    for (std::size_t pos = begin; pos < utf8.size();) {
        const Decoded d = decodeAt(utf8, pos);
        const std::size_t length = d.length == 0 ? 1 : d.length;
        if (d.length == 0 || !isWhitespace(d.codePoint)) end = pos + length;
        pos += length;
    }
    return utf8.substr(begin, end - begin);
}

std::string removeWhitespaceAnd(std::string_view utf8, std::string_view alsoRemove) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const Decoded d = decodeAt(utf8, pos);
        const std::size_t length = d.length == 0 ? 1 : d.length;
        const bool ascii = d.length == 1;
        const bool drop = (d.length != 0 && isWhitespace(d.codePoint)) ||
                          (ascii && alsoRemove.find(utf8[pos]) != std::string_view::npos);
        if (!drop) out.append(utf8.substr(pos, length));
        pos += length;
    }
    return out;
}

std::string asciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace zelvio
