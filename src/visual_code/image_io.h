#pragma once
// The codec's only contact with the image library: decoding pictures of any format it reads (upright, by their
// orientation tag) and encoding PNG.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "visual_code/picture_headers.h"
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
// libjpeg reads every block of a scan's components once per scan, up to about 60 ns a block here, however small
// the picture is scaled: the scans are bounded in number (real progressive JPEGs have about ten) and together in
// blocks (under a second's work: a dozen scans over the most blocks the ceiling leaves a progressive JPEG).
inline constexpr int kMaxJpegScans = 100;
inline constexpr std::int64_t kMaxJpegScanBlocks = std::int64_t{12} << 20;

// Any format the image library reads, told by the bytes; nothing when no decoder takes them. Pictures within the
// ceiling come at full size; larger JPEGs come scaled to fit it, keeping their aspect. Raises FormatError for a
// picture that cannot be read: the image library's error for damaged data, or a refusal before decoding (a size
// that is unknown, 0, above 65535 or over the ceiling, too many JPEG scans, a JPEG-compressed TIFF).
std::optional<Picture> readPicture(ByteView bytes);
// The size readPicture counts the picture at before decoding it, in its stored orientation: nothing when no
// decoder takes the bytes, 0 × 0 or less when the decoder tells none.
std::optional<PictureSize> declaredPictureSize(ByteView bytes);
Bytes encodePng(const RgbImage& image);

}  // namespace zelvio
