#pragma once
// One row of pixels as ink bits (value <= threshold): bit x % 8 of byte x / 8 is pixel x, so that a
// little-endian 64-bit load of the bytes holds pixels in bit order. Eight pixels are compared per step.

#include <bit>
#include <cstdint>
#include <span>

namespace zelvio {

// Writes (pixels.size() + 7) / 8 bytes; the unused bits of the last byte are 0.
void packInkRow(std::span<const std::uint8_t> pixels, int threshold, std::uint8_t* bits);

// Eight bytes in the order they lie in memory, first byte lowest, on any machine.
inline std::uint64_t littleEndian(std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        return word;
    } else {
        std::uint64_t swapped = 0;
        for (int i = 0; i < 8; ++i) swapped |= ((word >> (8 * i)) & 0xFF) << (8 * (7 - i));
        return swapped;
    }
}

}  // namespace zelvio
