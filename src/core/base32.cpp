/*
 * Converts between bytes and Base32 text through a small bit accumulator: decoding adds five bits
 * per character and emits a byte once eight are held, and encoding does the reverse. Both decoders
 * share one template and differ only in the container they fill.
 */
#include "core/base32.h"

#include <cstdint>

#include "base/errors.h"
#include "base/text.h"

namespace zelvio {
namespace {

constexpr std::string_view kBase32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Decodes into either a plain or a wiping byte container; the cleaned text is secret too, so it is wiped.
template <class Out>
Out decodeBase32Into(std::string_view text) {
    std::string cleaned = removeWhitespaceAnd(text, "-=");
    std::string upper = asciiUpper(cleaned);
    wipeString(cleaned);
    bool valid = !upper.empty();
    Out out;
    out.reserve(upper.size() * 5 / 8);
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (const char c : upper) {
        const auto index = kBase32Alphabet.find(c);
        if (index == std::string_view::npos) {
            // Leaves the loop instead of throwing, so that upper is wiped before the error is
            // raised.
            valid = false;
            break;
        }
        // At most 7 bits wait from before, so 16 are plenty. "MY" is 12 and 24: 12 * 32 + 24 = 408
        // in ten bits, and 408 >> 2 gives the byte 102.
        accumulator = (accumulator << 5 | static_cast<std::uint32_t>(index)) & 0xFFFF;
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(accumulator >> bits));
        }
    }
    wipeString(upper);
    if (!valid) throw FormatError("Secret must be RFC4648 Base32");
    return out;
}

}  // namespace

Bytes decodeBase32(std::string_view text) {
    return decodeBase32Into<Bytes>(text);
}

SecretBytes decodeBase32Secret(std::string_view text) {
    return decodeBase32Into<SecretBytes>(text);
}

std::string encodeBase32(ByteView bytes) {
    if (bytes.empty()) throw FormatError("Secret must not be empty");
    std::string out;
    out.reserve((bytes.size() * 8 + 4) / 5);
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (const std::uint8_t byte : bytes) {
        accumulator = (accumulator << 8 | byte) & 0xFFFF;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out.push_back(kBase32Alphabet[(accumulator >> bits) & 31]);
        }
    }
    // Fills the last group with zero bits on the right: the byte 102 gives "M" and leaves 110,
    // which becomes 11000, or 24, "Y".
    if (bits > 0) out.push_back(kBase32Alphabet[(accumulator << (5 - bits)) & 31]);
    return out;
}

}  // namespace zelvio
