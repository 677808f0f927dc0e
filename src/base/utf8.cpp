/*
 * Checks UTF-8 strictly. The lead byte fixes the sequence length and the range of the second byte,
 * later bytes must be 80 to BF, and the validator strips one sequence after another until the text
 * is empty or one fails.
 */
#include "base/utf8.h"

#include <cstdint>

namespace zelvio {

std::size_t utf8SequenceLength(std::string_view text) noexcept {
    if (text.empty()) return 0;
    const auto lead = static_cast<std::uint8_t>(text[0]);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t lower = 0x80;
    std::uint32_t upper = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The narrowed second byte is what keeps the form strict: E0 80 80 would be an overlong
        // U+0000, ED A0 80 the surrogate U+D800 and F4 90 80 80 the value U+110000.
        if (lead == 0xE0) lower = 0xA0;
        if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;
    } else {
        return 0;
    }
    // Tested before text[1] is read, so a lone E2 at the end gives 0 without reading past the
    // view.
    if (length > text.size()) return 0;
    const auto second = static_cast<std::uint8_t>(text[1]);
    if (second < lower || second > upper) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        const auto next = static_cast<std::uint8_t>(text[k]);
        if (next < 0x80 || next > 0xBF) return 0;
    }
    return length;
}

bool isValidUtf8(std::string_view text) noexcept {
    while (!text.empty()) {
        const std::size_t length = utf8SequenceLength(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

}  // namespace zelvio
