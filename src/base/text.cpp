#include "base/text.h"

#include <locale.h>

#include <cstdint>
#include <cwctype>

#include "base/utf8.h"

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

// C1 controls start escape sequences on many terminals; bidirectional formatting characters reorder what follows.
bool needsEscape(char32_t c) noexcept {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

void appendHex(std::string& out, std::uint32_t value, int digits) {
    constexpr char kDigits[] = "0123456789abcdef";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

void appendEscapedAscii(std::string& out, char c) {
    switch (c) {
        case '\\':
            out += "\\\\";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        out += "\\x";
        appendHex(out, static_cast<unsigned char>(c), 2);
    } else {
        out += c;
    }
}

// The C.UTF-8 locale of the C library carries the Unicode case tables; it is opened once and never freed.
locale_t unicodeLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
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

std::string escapeForTerminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = utf8SequenceLength(text);
        if (length == 0) {
            out += "\\x";
            appendHex(out, static_cast<unsigned char>(text[0]), 2);
            text.remove_prefix(1);
            continue;
        }
        if (length == 1) {
            appendEscapedAscii(out, text[0]);
        } else if (const char32_t codePoint = decodeAt(text, 0).codePoint; needsEscape(codePoint)) {
            out += "\\u";
            appendHex(out, codePoint, 4);
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

std::string unicodeLower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const locale_t locale = unicodeLocale();
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead >= 'A' && lead <= 'Z' ? lead + ('a' - 'A') : lead);
            ++i;
            continue;
        }
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        char32_t codePoint = length == 4 ? lead & 0x07 : length == 3 ? lead & 0x0F : lead & 0x1F;
        bool wellFormed = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; wellFormed && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            wellFormed = (next & 0xC0) == 0x80;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (!wellFormed || locale == static_cast<locale_t>(nullptr)) {
            out += text[i];
            ++i;
            continue;
        }
        appendUtf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(codePoint), locale)));
        i += length;
    }
    return out;
}

}  // namespace zelvio
