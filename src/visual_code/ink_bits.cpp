#include "visual_code/ink_bits.h"

#include <cstring>

namespace zelvio {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHigh = 0x8080808080808080;
constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7F;
// Gathers the lowest bit of each byte into the top byte, byte k to bit 56 + k.
constexpr std::uint64_t kGather = 0x0102040810204080;

// Per byte of `pixels`, the top bit set when the byte is below `limit` (1..255): the low seven bits are
// compared without borrows between bytes, then the top bits decide.
std::uint64_t below(std::uint64_t pixels, std::uint64_t limit) {
    const std::uint64_t lowBelow = (((limit & kLow) | kHigh) - (pixels & kLow) - kOnes) & kHigh;
    const std::uint64_t topBelow = ~pixels & limit & kHigh;
    const std::uint64_t topEqual = ~(pixels ^ limit) & kHigh;
    return topBelow | (topEqual & lowBelow);
}

}  // namespace

void packInkRow(std::span<const std::uint8_t> pixels, int threshold, std::uint8_t* bits) {
    const std::size_t width = pixels.size();
    const std::size_t bytes = (width + 7) / 8;
    if (threshold < 0 || threshold >= 255) {
        std::memset(bits, threshold < 0 ? 0 : 0xFF, bytes);
        if (threshold >= 255 && width % 8 != 0) bits[bytes - 1] = static_cast<std::uint8_t>((1u << (width % 8)) - 1);
        return;
    }
    const std::uint64_t limit = kOnes * static_cast<std::uint64_t>(threshold + 1);
    std::size_t x = 0;
    for (; x + 8 <= width; x += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, pixels.data() + x, sizeof word);
        bits[x / 8] = static_cast<std::uint8_t>((((below(littleEndian(word), limit) >> 7) * kGather) >> 56));
    }
    if (x < width) {
        std::uint8_t last = 0;
        for (std::size_t i = x; i < width; ++i) last |= static_cast<std::uint8_t>((pixels[i] <= threshold) << (i - x));
        bits[x / 8] = last;
    }
}

}  // namespace zelvio
