// Which pictures readPicture takes, at what size, and that the ones it took before come out the same.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "visual_code/image_io.h"
#include "visual_code/pixels.h"

namespace zelvio {
namespace {

struct Encoding {
    const char* format;
    int quality = -1;
    bool progressive = false;
};

Bytes encoded(const QImage& image, Encoding encoding) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, encoding.format);
    if (encoding.quality >= 0) writer.setQuality(encoding.quality);
    writer.setProgressiveScanWrite(encoding.progressive);
    EXPECT_TRUE(writer.write(image)) << encoding.format;
    return Bytes(data.begin(), data.end());
}

QByteArray asQt(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Every channel of every pixel different, low bits included, so a lost bit or a wrong channel shows.
QImage pattern(int width, int height, QImage::Format format) {
    QImage image(width, height, QImage::Format_RGBA64);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto red = static_cast<std::uint16_t>((x * 2731 + y * 977) & 0xFFFF);
            const auto green = static_cast<std::uint16_t>((y * 3119 + x * 61) & 0xFFFF);
            const auto blue = static_cast<std::uint16_t>((x * y * 131 + 7) & 0xFFFF);
            image.setPixelColor(x, y, QColor::fromRgba64(red, green, blue, 0xFFFF - static_cast<std::uint16_t>(x * 9)));
        }
    }
    return image.convertToFormat(format);
}

// A JPEG with an EXIF orientation tag (6: the stored pixels are shown turned a quarter clockwise).
Bytes withOrientation(const Bytes& jpeg, int orientation) {
    // Big-endian TIFF, one entry: orientation (0x0112), one short; no next IFD.
    std::string exif("Exif\0\0MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0?\0\0\0\0\0\0", 32);
    exif[25] = static_cast<char>(orientation);
    const std::size_t length = exif.size() + 2;
    Bytes out{jpeg[0], jpeg[1], 0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    out.reserve(out.size() + exif.size() + jpeg.size());
    out.insert(out.end(), exif.begin(), exif.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

void putU16(Bytes& bytes, std::size_t at, int value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

// The JPEG's frame header claims another size; its scan data stays that of the small picture, so libjpeg
// decodes what there is and fills the rest, as with a cut-off file.
Bytes jpegDeclaring(Bytes jpeg, int width, int height) {
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            putU16(jpeg, i + 5, height);
            putU16(jpeg, i + 7, width);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    return ~crc;
}

// The PNG's header chunk claims another size (with its checksum redone).
Bytes pngDeclaring(Bytes png, std::uint32_t width, std::uint32_t height) {
    constexpr std::size_t kIhdrData = 16;  // signature, chunk length, "IHDR"
    for (int i = 0; i < 4; ++i) {
        png[kIhdrData + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        png[kIhdrData + 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    const std::uint32_t crc = crc32(&png[12], 17);
    for (int i = 0; i < 4; ++i) png[29 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    return png;
}

// How readPicture read pictures before it knew of sizes: whatever Qt decodes, 8-bit pictures as 0xAARRGGBB
// words and deeper ones as 16-bit RGBA.
QImage previousReading(const Bytes& bytes) {
    QByteArray data = asQt(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    switch (image.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
            return image;
        case QImage::Format_Grayscale16:
        case QImage::Format_RGBX64:
        case QImage::Format_RGBA64:
            return image.convertToFormat(QImage::Format_RGBA64);
        default:
            return image.convertToFormat(QImage::Format_ARGB32);
    }
}

GrayImage grayOf(const PixelRows& rows) {
    return toGray8(rows, {0, 0, rows.width, rows.height}, {rows.width, rows.height});
}

PixelRows rowsOf(const QImage& image) {
    return {image.width(), image.height(), image.constBits(), image.bytesPerLine(),
            image.format() == QImage::Format_RGBA64 ? PixelLayout::rgba64 : PixelLayout::argb32};
}

bool sameBytes(const PixelRows& a, const QImage& b) {
    const auto rowBytes = static_cast<std::size_t>(b.width()) * (b.depth() / 8);
    for (int y = 0; y < a.height; ++y) {
        if (!std::equal(b.constScanLine(y), b.constScanLine(y) + rowBytes, a.bits + y * a.bytesPerLine)) return false;
    }
    return true;
}

struct KnownPicture {
    std::string name;
    Bytes bytes;
    PixelLayout layout;
};

// Pictures within the ceiling: the same gray as before, from the same bytes where the layout is unchanged;
// 16-bit gray now stays 16-bit gray instead of a copy at four times its size.
TEST(PictureInputTest, ReadsPngAndJpegAsBefore) {
    const QImage source = pattern(97, 61, QImage::Format_RGBA64);
    const std::vector<KnownPicture> pictures{
        {"png rgb", encoded(source.convertToFormat(QImage::Format_RGB32), {"png"}), PixelLayout::argb32},
        {"png rgba", encoded(source.convertToFormat(QImage::Format_ARGB32), {"png"}), PixelLayout::argb32},
        {"png gray", encoded(source.convertToFormat(QImage::Format_Grayscale8), {"png"}), PixelLayout::argb32},
        {"png palette", encoded(source.convertToFormat(QImage::Format_Indexed8), {"png"}), PixelLayout::argb32},
        {"png 1-bit", encoded(source.convertToFormat(QImage::Format_Mono), {"png"}), PixelLayout::argb32},
        {"png 16-bit gray", encoded(source.convertToFormat(QImage::Format_Grayscale16), {"png"}), PixelLayout::gray16},
        {"png 16-bit rgb", encoded(source.convertToFormat(QImage::Format_RGBX64), {"png"}), PixelLayout::rgba64},
        {"png 16-bit rgba", encoded(source, {"png"}), PixelLayout::rgba64},
        {"jpeg", encoded(source.convertToFormat(QImage::Format_RGB32), {"jpeg", 90}), PixelLayout::argb32},
        {"jpeg gray", encoded(source.convertToFormat(QImage::Format_Grayscale8), {"jpeg", 90}), PixelLayout::argb32},
        {"jpeg progressive", encoded(source.convertToFormat(QImage::Format_RGB32), {"jpeg", 90, true}),
         PixelLayout::argb32},
        {"jpeg turned by exif", withOrientation(encoded(source.convertToFormat(QImage::Format_RGB32), {"jpeg", 90}), 6),
         PixelLayout::argb32},
    };
    for (const KnownPicture& known : pictures) {
        SCOPED_TRACE(known.name);
        const QImage before = previousReading(known.bytes);
        ASSERT_FALSE(before.isNull());
        const std::optional<Picture> picture = readPicture(known.bytes);
        ASSERT_TRUE(picture);
        const PixelRows& rows = picture->rows();
        EXPECT_EQ(rows.layout, known.layout);
        ASSERT_EQ(rows.width, before.width());
        ASSERT_EQ(rows.height, before.height());
        EXPECT_EQ(grayOf(rows).pixels, grayOf(rowsOf(before)).pixels);
        if (rows.layout != PixelLayout::gray16) {
            EXPECT_TRUE(sameBytes(rows, before));
        }
    }
}

// Every 16-bit gray value gives the gray its RGBA64 copy gave.
TEST(PictureInputTest, GivesEverySixteenBitGrayValueItsFormerGray) {
    QImage ramp(256, 256, QImage::Format_Grayscale16);
    for (int y = 0; y < 256; ++y) {
        auto* line = reinterpret_cast<std::uint16_t*>(ramp.scanLine(y));
        for (int x = 0; x < 256; ++x) line[x] = static_cast<std::uint16_t>(y * 256 + x);
    }
    const Bytes png = encoded(ramp, {"png"});
    const std::optional<Picture> picture = readPicture(png);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->rows().layout, PixelLayout::gray16);
    EXPECT_EQ(grayOf(picture->rows()).pixels, grayOf(rowsOf(previousReading(png))).pixels);
}

// Which corner of a read picture is the dark one.
struct Corner {
    bool right;
    bool bottom;
};

Corner darkCorner(const PixelRows& rows) {
    const GrayImage gray = grayOf(rows);
    const int inset = 2;
    std::array<int, 4> values{gray.at(inset, inset), gray.at(gray.width - 1 - inset, inset),
                              gray.at(inset, gray.height - 1 - inset),
                              gray.at(gray.width - 1 - inset, gray.height - 1 - inset)};
    const auto darkest = static_cast<int>(std::min_element(values.begin(), values.end()) - values.begin());
    EXPECT_LT(values[static_cast<std::size_t>(darkest)], 60);
    return {darkest % 2 == 1, darkest >= 2};
}

// A real picture over the ceiling (gray, which costs a 32-bit copy, and turned, which costs another) comes
// scaled by 1/4 and upright: the scaled size is asked for in the stored orientation.
TEST(PictureInputTest, ReadsALargeTurnedJpegScaledAndUpright) {
    QImage stored(6400, 4800, QImage::Format_Grayscale8);
    stored.fill(255);
    for (int y = 0; y < 400; ++y) std::fill_n(stored.scanLine(y), 400, std::uint8_t{0});
    const Bytes jpeg = withOrientation(encoded(stored, {"jpeg", 85}), 6);
    const std::optional<Picture> picture = readPicture(jpeg);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->rows().width, 1200);
    EXPECT_EQ(picture->rows().height, 1600);
    const Corner corner = darkCorner(picture->rows());
    EXPECT_TRUE(corner.right);
    EXPECT_FALSE(corner.bottom);
}

struct DeclaredJpeg {
    std::string name;
    int width;
    int height;
    int orientation;  // EXIF, 1 upright
    bool progressive;
    std::optional<QSize> expected;  // nothing: refused
};

// JPEGs by declared size: within the ceiling at full size, above it by the smallest of 1/8, 1/4 and 1/2 that
// leaves 1400 pixels on the longer side, within 4096 pixels; progressive ones keep every coefficient of the full
// picture, so those count whatever the scale, and the ones whose coefficients alone exceed the ceiling are refused.
TEST(PictureInputTest, ReadsJpegsAboveTheCeilingScaled) {
    const QImage small = pattern(64, 48, QImage::Format_RGB32);
    const std::vector<DeclaredJpeg> cases{
        {"12 MP at full size", 4000, 3000, 1, false, QSize(4000, 3000)},
        {"24 MP at full size", 6000, 4000, 1, false, QSize(6000, 4000)},
        {"48 MP at a quarter", 8000, 6000, 1, false, QSize(2000, 1500)},
        {"48 MP upright", 6000, 8000, 1, false, QSize(1500, 2000)},
        {"48 MP turned by exif", 8000, 6000, 6, false, QSize(1500, 2000)},
        {"panorama at an eighth", 16000, 4000, 1, false, QSize(2000, 500)},
        {"long but thin at full size", 32768, 100, 1, false, QSize(32768, 100)},
        {"largest read, at 1/8", 32768, 24576, 1, false, QSize(4096, 3072)},
        {"too large at 1/8", 40000, 30000, 1, false, std::nullopt},
        {"progressive 12 MP at full size", 4000, 3000, 1, true, QSize(4000, 3000)},
        {"progressive 24 MP scaled", 6000, 4000, 1, true, QSize(1500, 1000)},
        {"progressive 48 MP", 8000, 6000, 1, true, std::nullopt},
        {"60000 × 60000", 60000, 60000, 1, false, std::nullopt},
    };
    for (const DeclaredJpeg& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes jpeg = jpegDeclaring(encoded(small, {"jpeg", 85, c.progressive}), c.width, c.height);
        if (c.orientation != 1) jpeg = withOrientation(jpeg, c.orientation);
        const std::optional<Picture> picture = readPicture(jpeg);
        ASSERT_EQ(picture.has_value(), c.expected.has_value());
        if (!picture) continue;
        EXPECT_EQ(QSize(picture->rows().width, picture->rows().height), *c.expected);
    }
}

// Sizes that no n/8 hits exactly: Qt decodes at the next n/8 and scales down; the aspect still holds.
TEST(PictureInputTest, KeepsTheAspectOfOddSizes) {
    const QImage small = pattern(64, 48, QImage::Format_RGB32);
    for (const QSize declared : {QSize(8001, 6001), QSize(9999, 4321), QSize(5003, 8191)}) {
        SCOPED_TRACE(std::to_string(declared.width()) + "x" + std::to_string(declared.height()));
        const std::optional<Picture> picture =
            readPicture(jpegDeclaring(encoded(small, {"jpeg", 85}), declared.width(), declared.height()));
        ASSERT_TRUE(picture);
        const int width = picture->rows().width;
        const int height = picture->rows().height;
        EXPECT_LE(std::max(width, height), kScaledPictureSide);
        EXPECT_GE(std::max(width, height), 1400);
        // Each side rounded by less than a pixel.
        const std::int64_t skew = std::int64_t{width} * declared.height() - std::int64_t{height} * declared.width();
        EXPECT_LT(std::abs(skew), std::max(declared.width(), declared.height()));
    }
}

struct Refused {
    std::string name;
    Bytes bytes;
    bool qtReadsIt;  // the refusal is readPicture's own
};

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

TEST(PictureInputTest, GivesNothingForOtherFormatsAndBrokenOrHugePictures) {
    const QImage small = pattern(40, 30, QImage::Format_RGB32);
    const Bytes png = encoded(small, {"png"});
    const Bytes jpeg = encoded(small, {"jpeg", 85});
    QImage mono(6000, 6000, QImage::Format_Mono);
    mono.fill(1);
    const std::vector<Refused> cases{
        {"bmp", encoded(small, {"bmp"}), true},
        {"ppm", encoded(small, {"ppm"}), true},
        {"ico", encoded(small.scaled(32, 32), {"ico"}), true},
        {"xpm", encoded(small.scaled(8, 8), {"xpm"}), true},
        {"gif",
         bytesOf(std::string_view("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                                  ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                                  35)),
         true},
        {"empty", {}, false},
        {"text", bytesOf("not a picture"), false},
        {"png without its end", Bytes(png.begin(), png.end() - 20), false},
        {"png header only", Bytes(png.begin(), png.begin() + 40), false},
        {"jpeg cut in its tables", Bytes(jpeg.begin(), jpeg.begin() + 200), false},
        // Qt decodes it in 4.5 MB, but reading it as 32-bit pixels needs 144 MB.
        {"png 1-bit 36 MP", encoded(mono, {"png"}), true},
        {"png 60000 × 60000", pngDeclaring(png, 60000, 60000), false},
        {"png 70000 wide", pngDeclaring(png, 70000, 10), false},
        {"png 0 wide", pngDeclaring(png, 0, 30), false},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.qtReadsIt) {
            QByteArray data = asQt(c.bytes);
            QBuffer buffer(&data);
            buffer.open(QIODevice::ReadOnly);
            ASSERT_TRUE(QImageReader(&buffer).canRead());
        }
        EXPECT_FALSE(readPicture(c.bytes));
    }
}

}  // namespace
}  // namespace zelvio
