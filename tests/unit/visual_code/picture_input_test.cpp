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

#include "base/errors.h"
#include "test_pictures.h"
#include "visual_code/decoder.h"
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

// The message of the FormatError readPicture raises for the bytes; nothing when it reads them.
std::optional<std::string> refusalOf(const Bytes& bytes) {
    try {
        readPicture(bytes);
    } catch (const FormatError& error) {
        return error.message();
    }
    return std::nullopt;
}

// What Qt itself says when it reads the bytes and fails.
std::string qtErrorOf(const Bytes& bytes) {
    QByteArray data = asQt(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    EXPECT_TRUE(reader.read().isNull());
    return reader.errorString().toStdString();
}

bool qtReads(const Bytes& bytes) {
    QByteArray data = asQt(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return !QImageReader(&buffer).read().isNull();
}

// A GIF of the picture's gray, which Qt cannot write: nine-bit codes with a clear code every 254 pixels, so
// the code table never grows past them and no compression is needed.
Bytes gifOf(const QImage& picture) {
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    Bytes gif{'G', 'I', 'F', '8', '9', 'a'};
    const auto putU16 = [&gif](int value) {
        gif.push_back(static_cast<std::uint8_t>(value));
        gif.push_back(static_cast<std::uint8_t>(value >> 8));
    };
    putU16(gray.width());
    putU16(gray.height());
    gif.insert(gif.end(), {0xF7, 0, 0});  // a global table of 256 colors
    for (int i = 0; i < 256; ++i) gif.insert(gif.end(), 3, static_cast<std::uint8_t>(i));
    gif.push_back(',');
    putU16(0);
    putU16(0);
    putU16(gray.width());
    putU16(gray.height());
    gif.insert(gif.end(), {0, 8});  // no local table; 8-bit codes
    constexpr unsigned kClear = 256;
    constexpr unsigned kEnd = 257;
    Bytes codes;
    unsigned bits = 0;
    int pending = 0;
    const auto put = [&](unsigned code) {
        bits |= code << pending;
        for (pending += 9; pending >= 8; pending -= 8, bits >>= 8) codes.push_back(static_cast<std::uint8_t>(bits));
    };
    int sinceClear = 0;
    put(kClear);
    for (int y = 0; y < gray.height(); ++y) {
        for (int x = 0; x < gray.width(); ++x) {
            if (sinceClear++ == 254) {
                put(kClear);
                sinceClear = 1;
            }
            put(gray.constScanLine(y)[x]);
        }
    }
    put(kEnd);
    if (pending > 0) codes.push_back(static_cast<std::uint8_t>(bits));
    for (std::size_t at = 0; at < codes.size(); at += 255) {
        const std::size_t length = std::min<std::size_t>(255, codes.size() - at);
        gif.push_back(static_cast<std::uint8_t>(length));
        gif.insert(gif.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
                   codes.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    gif.insert(gif.end(), {0, ';'});
    return gif;
}

// A GIF whose only frame is one pixel in the corner of a screen of `screen`: Qt says the frame's size, but gives
// the whole screen.
Bytes gifOfOneDot(QSize screen) {
    Bytes gif{'G', 'I', 'F', '8', '9', 'a'};
    for (const int side : {screen.width(), screen.height()}) {
        gif.push_back(static_cast<std::uint8_t>(side));
        gif.push_back(static_cast<std::uint8_t>(side >> 8));
    }
    gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});                     // black and white
    gif.insert(gif.end(), {',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, ';'});  // a 1 × 1 frame
    return gif;
}

// libjpeg's progression for one component.
constexpr int kGrayProgressionScans = 6;

// A progressive gray JPEG of `declared` size (its data that of the small picture) with `scans` scans: the extra
// ones each skip every block with end-of-band runs, a few bytes a scan, as a crafted file does.
Bytes jpegWithScans(int scans, QSize declared = QSize(64, 48)) {
    const QImage gray = pattern(64, 48, QImage::Format_Grayscale8);
    Bytes jpeg = jpegDeclaring(encoded(gray, {"jpeg", 85, true}), declared.width(), declared.height());
    jpeg.resize(jpeg.size() - 2);  // EOI
    // An AC table whose only code, "0", is an end-of-band run of 2^14 plus 14 more bits of blocks.
    const Bytes table{0xFF, 0xC4, 0x00, 0x14, 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0};
    jpeg.insert(jpeg.end(), table.begin(), table.end());
    const std::int64_t blocks = std::int64_t{(declared.width() + 7) / 8} * ((declared.height() + 7) / 8);
    for (int scan = kGrayProgressionScans; scan < scans; ++scan) {
        const Bytes header{0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x00};  // AC 1..63, first pass
        jpeg.insert(jpeg.end(), header.begin(), header.end());
        // Each run, "0" and fourteen 1s, covers 32767 blocks; the last byte is padded with 1s.
        Bytes data;
        unsigned bits = 0;
        int pending = 0;
        const auto put = [&](unsigned value, int width) {
            for (int i = width - 1; i >= 0; --i) {
                bits = (bits << 1) | ((value >> i) & 1U);
                if (++pending < 8) continue;
                data.push_back(static_cast<std::uint8_t>(bits));
                if (data.back() == 0xFF) data.push_back(0);  // stuffed
                bits = 0;
                pending = 0;
            }
        };
        for (std::int64_t left = blocks; left > 0; left -= 32767) put(0x3FFF, 15);
        if (pending > 0) put(0xFF, 8 - pending);
        jpeg.insert(jpeg.end(), data.begin(), data.end());
    }
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

void putU32Little(Bytes& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A one-strip gray TIFF whose strip is the JPEG (compression 7).
Bytes tiffWithJpegStrip(const Bytes& jpeg, int width, int height) {
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type;  // 3 short, 4 long
        std::uint32_t value;
    };
    constexpr std::uint32_t kFirstDirectory = 8;
    const std::uint32_t entryCount = 9;
    const std::uint32_t stripAt = kFirstDirectory + 2 + entryCount * 12 + 4;
    const std::vector<Entry> entries{
        {256, 4, static_cast<std::uint32_t>(width)},
        {257, 4, static_cast<std::uint32_t>(height)},
        {258, 3, 8},
        {259, 3, 7},
        {262, 3, 1},
        {273, 4, stripAt},
        {277, 3, 1},
        {278, 4, static_cast<std::uint32_t>(height)},
        {279, 4, static_cast<std::uint32_t>(jpeg.size())},
    };
    Bytes tiff{'I', 'I', 42, 0};
    putU32Little(tiff, kFirstDirectory);
    tiff.insert(tiff.end(), {static_cast<std::uint8_t>(entries.size()), 0});
    for (const Entry& entry : entries) {
        tiff.insert(tiff.end(), {static_cast<std::uint8_t>(entry.tag), static_cast<std::uint8_t>(entry.tag >> 8),
                                 static_cast<std::uint8_t>(entry.type), 0});
        putU32Little(tiff, 1);
        putU32Little(tiff, entry.value);  // a short sits in the low bytes, little-endian
    }
    putU32Little(tiff, 0);  // no next directory
    tiff.insert(tiff.end(), jpeg.begin(), jpeg.end());
    return tiff;
}

// An icon whose one entry says 16 × 16 and holds the PNG, whatever its size.
Bytes iconHolding(const Bytes& png) {
    Bytes icon{0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
    putU32Little(icon, static_cast<std::uint32_t>(png.size()));
    putU32Little(icon, static_cast<std::uint32_t>(icon.size() + 4));
    icon.insert(icon.end(), png.begin(), png.end());
    return icon;
}

// An animation (MNG) of no frames, whose size its reader tells only by decoding.
Bytes frameLessMng() {
    Bytes mng{0x8A, 'M', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto chunk = [&mng](std::string_view type, const Bytes& data) {
        const std::uint32_t length = static_cast<std::uint32_t>(data.size());
        for (int i = 3; i >= 0; --i) mng.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
        const std::size_t typeAt = mng.size();
        mng.insert(mng.end(), type.begin(), type.end());
        mng.insert(mng.end(), data.begin(), data.end());
        const std::uint32_t crc = crc32(&mng[typeAt], mng.size() - typeAt);
        for (int i = 3; i >= 0; --i) mng.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    };
    Bytes header(28, 0);
    header[2] = 1;  // 256 × 256, 1000 ticks a second
    header[6] = 1;
    header[10] = 0x03;
    header[11] = 0xE8;
    chunk("MHDR", header);
    chunk("MEND", {});
    return mng;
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
    std::optional<QSize> expected;  // nothing: refused as too large
};

// JPEGs by declared size: within the ceiling at full size, above it by the smallest of 1/8, 1/4 and 1/2 that
// leaves 1400 pixels on the longer side, within 4096 pixels; progressive ones keep every coefficient of the full
// picture, so those count whatever the scale, and the ones whose coefficients alone exceed the ceiling are refused.
// Scaled or not, libjpeg reads every block: beyond kMaxJpegScanBlocks (12.6 million, 4:2:0 color here) is refused.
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
        {"largest read, at 1/8", 32768, 16384, 1, false, QSize(4096, 2048)},
        {"too many blocks at 1/8", 32768, 16400, 1, false, std::nullopt},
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
        if (!c.expected) {
            EXPECT_EQ(refusalOf(jpeg), "Picture is too large to read");
            continue;
        }
        const std::optional<Picture> picture = readPicture(jpeg);
        ASSERT_TRUE(picture);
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

// A picture of a circle in every format Qt reads and writes (GIF by hand), as a user may pick it: each reads
// with the circle's blob.
TEST(PictureInputTest, ReadsACircleInEveryFormatTheLibraryReads) {
    const Bytes blob = testing::sampleBlob(41);
    const RgbImage drawn = testing::circle(blob, 240);
    const QImage circle =
        QImage(drawn.rgb.data(), drawn.width, drawn.height, drawn.width * 3, QImage::Format_RGB888).copy();
    const std::vector<std::pair<std::string, Bytes>> pictures{
        {"bmp", encoded(circle, {"bmp"})},
        {"gif", gifOf(circle)},
        {"webp", encoded(circle, {"webp", 100})},
        {"webp lossy", encoded(circle, {"webp", 90})},
        {"png 16-bit", encoded(circle.convertToFormat(QImage::Format_RGBA64), {"png"})},
        {"png 16-bit gray", encoded(circle.convertToFormat(QImage::Format_Grayscale16), {"png"})},
        {"tiff", encoded(circle, {"tiff"})},
        {"pgm", encoded(circle, {"pgm"})},
        {"ico", encoded(circle, {"ico"})},
    };
    const VisualCodeDecoder decoder;
    for (const auto& [name, bytes] : pictures) {
        SCOPED_TRACE(name);
        EXPECT_EQ(decoder.decodeDetailed(bytes).payload, blob);
    }
}

struct Refused {
    std::string name;
    Bytes bytes;
    std::string message;
    bool qtReadsIt = false;  // the refusal is readPicture's own
};

// Bytes that are a picture but cannot be read raise FormatError: damaged data with Qt's own error, and before
// any decoding the pictures whose size is unknown or too large, JPEGs of too many scans or too many blocks for
// them, and JPEG-compressed TIFFs (libjpeg would read every strip with all its scans).
TEST(PictureInputTest, RefusesDamagedAndCostlyPictures) {
    const QImage small = pattern(40, 30, QImage::Format_RGB32);
    const Bytes png = encoded(small, {"png"});
    const Bytes jpeg = encoded(small, {"jpeg", 85});
    const Bytes cutPng(png.begin(), png.end() - 20);
    QImage mono(6000, 6000, QImage::Format_Mono);
    mono.fill(1);
    const QImage gray = pattern(64, 48, QImage::Format_Grayscale8);
    const std::string tooLarge = "Picture is too large to read";
    const std::vector<Refused> damaged{
        {"png without its end", cutPng, qtErrorOf(cutPng)},
        {"png header only", Bytes(png.begin(), png.begin() + 40), "Cannot read the picture's size"},
        {"jpeg cut in its tables", Bytes(jpeg.begin(), jpeg.begin() + 200), "Cannot read the picture's size"},
        {"png 0 wide", pngDeclaring(png, 0, 30), "Cannot read the picture's size"},
    };
    const std::vector<Refused> costly{
        {"animation sized by decoding", frameLessMng(), "Cannot read the picture's size", true},
        // 4.5 MB as stored, 144 MB as 32-bit pixels.
        {"png 1-bit 36 MP", encoded(mono, {"png"}), tooLarge},
        {"png 60000 × 60000", pngDeclaring(png, 60000, 60000), tooLarge},
        {"png 70000 wide", pngDeclaring(png, 70000, 10), tooLarge},
        {"jpeg of too many scans", jpegWithScans(kMaxJpegScans + 1), "JPEG has too many scans", true},
        {"jpeg of too many blocks for its scans", jpegWithScans(49, QSize(4096, 4096)), tooLarge, true},
        {"tiff compressed as jpeg", tiffWithJpegStrip(encoded(gray, {"jpeg", 85}), 64, 48),
         "JPEG-compressed TIFF is not supported", true},
        {"gif whose screen is over the ceiling", gifOfOneDot(QSize(5000, 5000)), tooLarge, true},
        {"icon larger than it says", iconHolding(encoded(pattern(600, 400, QImage::Format_ARGB32), {"png"})),
         "Picture is not the size it declares", true},
    };
    for (const std::vector<Refused>* cases : {&damaged, &costly}) {
        for (const Refused& c : *cases) {
            SCOPED_TRACE(c.name);
            EXPECT_TRUE(!c.qtReadsIt || qtReads(c.bytes));
            EXPECT_EQ(refusalOf(c.bytes), c.message);
        }
    }
    const std::optional<Picture> screen = readPicture(gifOfOneDot(QSize(64, 48)));
    ASSERT_TRUE(screen);
    EXPECT_EQ(QSize(screen->rows().width, screen->rows().height), QSize(64, 48));
    // As many scans or blocks as allowed still read.
    EXPECT_TRUE(readPicture(jpegWithScans(kMaxJpegScans)));
    EXPECT_TRUE(readPicture(jpegWithScans(48, QSize(4096, 4096))));
}

TEST(PictureInputTest, GivesNothingForBytesThatAreNoPicture) {
    for (const std::string_view text :
         {std::string_view(), std::string_view("not a picture"), std::string_view("%PDF-1.7")}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(readPicture(asBytes(text)));
    }
}

}  // namespace
}  // namespace zelvio
