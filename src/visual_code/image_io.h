#pragma once
// The codec's only contact with the image library: decoding pictures (upright, by their EXIF orientation)
// and encoding PNG.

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

// Nothing when the bytes are not a picture the image library reads.
std::optional<Picture> readPicture(ByteView bytes);
Bytes encodePng(const RgbImage& image);

}  // namespace zelvio
