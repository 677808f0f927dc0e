#pragma once
// The pixels of a decoded picture as its image library laid them out, and the gray crops the decoder reads.

#include <cstddef>
#include <cstdint>

#include "visual_code/gray_image.h"

namespace zelvio {

enum class PixelLayout {
    argb32,  // one native 32-bit word per pixel, 0xAARRGGBB
    rgba64,  // four 16-bit channels per pixel in the order R, G, B, A
    gray16,  // one 16-bit gray channel per pixel, read as R = G = B
};

struct PixelRows {
    int width = 0;
    int height = 0;
    const std::uint8_t* bits = nullptr;
    std::ptrdiff_t bytesPerLine = 0;
    PixelLayout layout = PixelLayout::argb32;
};

struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Pictures are searched at most this large on their longer side.
constexpr int kMaxSearchSide = 1400;

// The centered square that the first attempts read, kept inside the picture.
PixelRect centerCrop(int width, int height);
struct PixelSize {
    int width = 0;
    int height = 0;
};

// The size a crop is read at: unchanged up to kMaxSearchSide, else scaled so that its longer side fits.
PixelSize searchSize(int width, int height);
// Gray values (round(0.299 R + 0.587 G + 0.114 B), channels as fractions of full scale times 255) of the
// area, scaled by nearest neighbour to the size `out`.
GrayImage toGray8(const PixelRows& picture, const PixelRect& area, PixelSize out);

}  // namespace zelvio
