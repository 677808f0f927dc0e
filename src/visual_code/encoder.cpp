/*
 * Converts between a blob and dot states by way of its Reed–Solomon codeword. Both directions take
 * the most significant bit of each byte first, and the two loops must agree on that or encoded
 * bits would not decode. Bits are packed into bytes before decodeCodeword, so callers with bits
 * and callers with bytes share one repair step.
 */
#include "visual_code/encoder.h"

#include <string>

#include "base/errors.h"
#include "visual_code/format.h"

namespace zelvio {

std::vector<bool> VisualCodeEncoder::encodeToBits(ByteView blob) const {
    if (blob.size() != VisualCodeFormat::kBlobBytes) {
        throw ArgumentError("Blob must be " + std::to_string(VisualCodeFormat::kBlobBytes) + " bytes, got " +
                            std::to_string(blob.size()));
    }
    const SecretBytes codeword = reedSolomon_.encode(blob);
    std::vector<bool> bits;
    bits.reserve(VisualCodeFormat::kDataBits);
    for (const std::uint8_t byte : codeword) {
        for (int bit = 7; bit >= 0; --bit) bits.push_back(((byte >> bit) & 1) != 0);
    }
    return bits;
}

std::optional<SecretBytes> VisualCodeEncoder::decodeFromBits(const std::vector<bool>& bits) const {
    if (bits.size() < VisualCodeFormat::kDataBits) return std::nullopt;
    SecretBytes codeword(VisualCodeFormat::kCodewordBytes, 0);
    for (std::size_t i = 0; i < VisualCodeFormat::kDataBits; ++i) {
        // Bit 10 belongs to byte 1 and sets 0x80 >> 2 = 0x20. The codeword starts as zeros, so
        // clear bits need no write.
        if (bits[i]) codeword[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    }
    return decodeCodeword(codeword);
}

std::optional<SecretBytes> VisualCodeEncoder::decodeCodeword(ByteView codeword) const {
    return reedSolomon_.decode(codeword, ReedSolomon::kParityBytes);
}

}  // namespace zelvio
