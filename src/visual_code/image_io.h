#pragma once
// The codec's only contact with the image library: decoding pictures (upright, by their EXIF orientation)
// and encoding PNG.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "visual_code/pixels.h"

namespace zelvio {

// Three bytes per pixel (R, G, B), row-major.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// A decoded picture; rows() stays valid while the picture lives.
class Picture {
public:
    Picture(std::shared_ptr<const void> owner, PixelRows rows) : owner_(std::move(owner)), rows_(rows) {}
    const PixelRows& rows() const { return rows_; }

private:
    std::shared_ptr<const void> owner_;
    PixelRows rows_;
};

// Reading holds at most this many bytes at once: the decoded pixels with every copy made of them, and the
// coefficients libjpeg keeps for the whole picture when it has more than one scan.
inline constexpr std::int64_t kPictureMemoryCeiling = std::int64_t{128} << 20;
// JPEGs over the ceiling are read scaled down by libjpeg: by the smallest of 1/8, 1/4 and 1/2 that leaves the
// search its kMaxSearchSide on the longer side, and never to more than this on the longer side.
inline constexpr int kScaledPictureSide = 4096;

// Only PNG and JPEG, told by their bytes. Pictures within the ceiling come at full size; larger JPEGs come
// scaled to fit it, keeping their aspect; larger PNGs, and sides of 0 or above 65535, give nothing. Nothing as
// well when the bytes do not decode.
std::optional<Picture> readPicture(ByteView bytes);
Bytes encodePng(const RgbImage& image);

}  // namespace zelvio
