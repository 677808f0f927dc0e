#include "visual_code/pixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "visual_code/rounding.h"

namespace zelvio {
namespace {

constexpr double kCenterCropShare = 0.72;
constexpr int kMinCenterCrop = 64;

std::uint8_t lumaOf(double red, double green, double blue) {
    return static_cast<std::uint8_t>(std::clamp(roundToInt(0.299 * red + 0.587 * green + 0.114 * blue), 0, 255));
}

double fullScale16(std::uint16_t value) {
    return value / 65535.0 * 255;
}

// The three weighted channels of 8-bit pixels, each product worked out once; their sum, added in the order of
// the formula, is the same double as the formula's.
struct Weights8 {
    std::array<double, 256> red{}, green{}, blue{};
    Weights8() {
        for (int v = 0; v < 256; ++v) {
            red[static_cast<std::size_t>(v)] = 0.299 * v;
            green[static_cast<std::size_t>(v)] = 0.587 * v;
            blue[static_cast<std::size_t>(v)] = 0.114 * v;
        }
    }
};

std::uint8_t lumaAt(const PixelRows& picture, int x, int y) {
    static const Weights8 weights;
    const std::uint8_t* row = picture.bits + static_cast<std::ptrdiff_t>(y) * picture.bytesPerLine;
    if (picture.layout == PixelLayout::argb32) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, row + static_cast<std::size_t>(x) * 4, sizeof pixel);
        const double luma =
            weights.red[(pixel >> 16) & 0xFF] + weights.green[(pixel >> 8) & 0xFF] + weights.blue[pixel & 0xFF];
        // 0 <= luma <= 255 here, and adding a half before truncating rounds like std::round for every 8-bit triple.
        // NOLINTNEXTLINE(bugprone-incorrect-roundings): see above; std::lround costs a call per pixel.
        return static_cast<std::uint8_t>(luma + 0.5);
    }
    if (picture.layout == PixelLayout::gray16) {
        std::uint16_t value = 0;
        std::memcpy(&value, row + static_cast<std::size_t>(x) * 2, sizeof value);
        // The same sum as an RGBA64 pixel with three equal channels.
        const double channel = fullScale16(value);
        return lumaOf(channel, channel, channel);
    }
    std::array<std::uint16_t, 4> pixel{};
    std::memcpy(pixel.data(), row + static_cast<std::size_t>(x) * 8, sizeof pixel);
    return lumaOf(fullScale16(pixel[0]), fullScale16(pixel[1]), fullScale16(pixel[2]));
}

// Source offset of output index i when n source pixels are read as `out` pixels (center sampling).
int nearestSource(int i, int n, int out) {
    return static_cast<int>((2 * static_cast<std::int64_t>(i) + 1) * n / (2 * static_cast<std::int64_t>(out)));
}

}  // namespace

PixelRect centerCrop(int width, int height) {
    const int side = std::max(kMinCenterCrop, roundToInt(std::min(width, height) * kCenterCropShare));
    const int left = std::max(0, (width - side) / 2);
    const int top = std::max(0, (height - side) / 2);
    return {left, top, std::min(side, width - left), std::min(side, height - top)};
}

PixelSize searchSize(int width, int height) {
    if (width <= kMaxSearchSide && height <= kMaxSearchSide) return {width, height};
    if (width < height)
        return {std::max(1, roundToInt(kMaxSearchSide * static_cast<double>(width) / height)), kMaxSearchSide};
    return {kMaxSearchSide, std::max(1, roundToInt(kMaxSearchSide * static_cast<double>(height) / width))};
}

GrayImage toGray8(const PixelRows& picture, const PixelRect& area, PixelSize out) {
    GrayImage gray{out.width, out.height, std::vector<std::uint8_t>(static_cast<std::size_t>(out.width) * out.height)};
    std::uint8_t* target = gray.pixels.data();
    for (int i = 0; i < out.height; ++i) {
        const int y = area.top + nearestSource(i, area.height, out.height);
        for (int j = 0; j < out.width; ++j)
            *target++ = lumaAt(picture, area.left + nearestSource(j, area.width, out.width), y);
    }
    return gray;
}

}  // namespace zelvio
