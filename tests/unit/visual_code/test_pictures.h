#pragma once
// Circles and simple picture edits for the codec's tests.

#include <algorithm>
#include <cstdint>
#include <random>
#include <string_view>

#include "base/bytes.h"
#include "support/secret_bytes_equal.h"
#include "visual_code/encoder.h"
#include "visual_code/gray_image.h"
#include "visual_code/image_io.h"
#include "visual_code/raster.h"

namespace zelvio::testing {

// A 77-byte blob that starts with `magic`, the rest from the seed.
inline Bytes sampleBlob(unsigned seed, std::string_view magic = "ZELV") {
    std::mt19937 random(seed);
    Bytes blob(magic.begin(), magic.end());
    while (blob.size() < 77) blob.push_back(static_cast<std::uint8_t>(random()));
    return blob;
}

inline RgbImage circle(const Bytes& blob, int size) {
    return VisualCodeRaster::draw(VisualCodeEncoder().encodeToBits(blob), size);
}

inline const std::uint8_t* pixel(const RgbImage& image, int x, int y) {
    return &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
}

inline bool isInk(const RgbImage& image, int x, int y) {
    return pixel(image, x, y)[0] == 0;
}

inline void copyPixel(const RgbImage& from, int fx, int fy, RgbImage& to, int tx, int ty) {
    const std::uint8_t* source = pixel(from, fx, fy);
    std::copy(source, source + 3, &to.rgb[(static_cast<std::size_t>(ty) * to.width + tx) * 3]);
}

// Turned clockwise by quarter turns.
inline RgbImage turned(const RgbImage& image, int quarterTurns) {
    const int turns = quarterTurns % 4;
    RgbImage out{turns % 2 == 1 ? image.height : image.width, turns % 2 == 1 ? image.width : image.height, image.rgb};
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            switch (turns) {
                case 1:
                    copyPixel(image, y, image.height - 1 - x, out, x, y);
                    break;
                case 2:
                    copyPixel(image, image.width - 1 - x, image.height - 1 - y, out, x, y);
                    break;
                case 3:
                    copyPixel(image, image.width - 1 - y, x, out, x, y);
                    break;
                default:
                    break;
            }
        }
    }
    return out;
}

// Mirrored left to right.
inline RgbImage mirrored(const RgbImage& image) {
    RgbImage out = image;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) copyPixel(image, image.width - 1 - x, y, out, x, y);
    }
    return out;
}

// `picture` pasted at (left, top) on a width × height canvas of one color.
inline RgbImage onCanvas(const RgbImage& picture, int width, int height, int left, int top, std::uint8_t paper = 255) {
    RgbImage out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3, paper)};
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (x + left < 0 || y + top < 0 || x + left >= width || y + top >= height) continue;
            copyPixel(picture, x, y, out, x + left, y + top);
        }
    }
    return out;
}

// The red channel as gray (the circles are drawn in black and white).
inline GrayImage gray(const RgbImage& image) {
    GrayImage out{image.width, image.height, {}};
    for (std::size_t i = 0; i < image.rgb.size(); i += 3) out.pixels.push_back(image.rgb[i]);
    return out;
}

}  // namespace zelvio::testing
