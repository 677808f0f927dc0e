#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvio {

// 8-bit gray, row-major (index y * width + x), 0 black to 255 white.
struct GrayImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

GrayImage rotateClockwise(const GrayImage& image, int quarterTurns);

}  // namespace zelvio
