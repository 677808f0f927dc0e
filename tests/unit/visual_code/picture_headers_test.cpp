// A TIFF's compression is found in either byte order and in BigTIFF, wherever its entry is among the others.
#include "visual_code/picture_headers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zelvio {
namespace {

struct Layout {
    bool bigEndian;
    bool bigTiff;
};

// A TIFF header and first directory of two entries, width and then compression, of the given integer type.
Bytes tiffWith(Layout layout, std::uint16_t compressionType, std::uint64_t compression) {
    Bytes tiff;
    const auto put = [&](std::uint64_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t shift = 8 * (layout.bigEndian ? width - 1 - i : i);
            tiff.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    const std::size_t offsetWidth = layout.bigTiff ? 8 : 4;
    tiff.insert(tiff.end(), 2, layout.bigEndian ? 'M' : 'I');
    put(layout.bigTiff ? 43 : 42, 2);
    if (layout.bigTiff) {
        put(8, 2);  // offset size
        put(0, 2);
    }
    put(tiff.size() + offsetWidth, offsetWidth);
    put(2, layout.bigTiff ? 8 : 2);
    const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint64_t value, std::size_t width) {
        put(tag, 2);
        put(type, 2);
        put(1, offsetWidth);
        put(value, width);
        put(0, offsetWidth - width);
    };
    entry(256, 3, 64, 2);
    const std::size_t width = compressionType == 4 ? 4 : 2;
    entry(259, compressionType, compression, width);
    put(0, offsetWidth);  // no next directory
    return tiff;
}

TEST(PictureHeadersTest, FindsJpegCompressedTiffsInEveryLayout) {
    for (const Layout layout : {Layout{false, false}, Layout{true, false}, Layout{false, true}, Layout{true, true}}) {
        SCOPED_TRACE(std::string(layout.bigEndian ? "big-endian" : "little-endian") +
                     (layout.bigTiff ? " BigTIFF" : " TIFF"));
        EXPECT_TRUE(isJpegCompressedTiff(tiffWith(layout, 3, 7)));
        EXPECT_TRUE(isJpegCompressedTiff(tiffWith(layout, 3, 6)));   // old-style JPEG
        EXPECT_TRUE(isJpegCompressedTiff(tiffWith(layout, 4, 7)));   // as a long
        EXPECT_FALSE(isJpegCompressedTiff(tiffWith(layout, 3, 8)));  // deflate
        // Cut inside the compression entry's tag.
        const Bytes whole = tiffWith(layout, 3, 7);
        const std::ptrdiff_t cut = layout.bigTiff ? 8 + 20 - 1 : 4 + 12 - 1;
        EXPECT_FALSE(isJpegCompressedTiff(Bytes(whole.begin(), whole.end() - cut)));
    }
    EXPECT_FALSE(isJpegCompressedTiff(Bytes{'I', 'I', 42, 0}));
    EXPECT_FALSE(isJpegCompressedTiff(Bytes{'P', 'K', 3, 4, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace zelvio
