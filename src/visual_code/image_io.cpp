#include "visual_code/image_io.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "base/errors.h"
#include "visual_code/picture_headers.h"

namespace zelvio {
namespace {

constexpr int kMaxSide = 65535;
constexpr const char* kTooLarge = "Picture is too large to read";
// libjpeg scales by n/8.
constexpr int kJpegScaleDenominator = 8;
// Bits per pixel assumed when the image library does not tell the format before decoding.
constexpr int kWidestPixel = 64;

bool hasWideChannels(QImage::Format format) {
    switch (format) {
        case QImage::Format_Grayscale16:
        case QImage::Format_RGBX64:
        case QImage::Format_RGBA64:
        case QImage::Format_RGBA64_Premultiplied:
        case QImage::Format_RGBX16FPx4:
        case QImage::Format_RGBA16FPx4:
        case QImage::Format_RGBA16FPx4_Premultiplied:
        case QImage::Format_RGBX32FPx4:
        case QImage::Format_RGBA32FPx4:
        case QImage::Format_RGBA32FPx4_Premultiplied:
            return true;
        default:
            return false;
    }
}

// 8-bit pictures as 0xAARRGGBB words, 16-bit gray as it is, other deeper ones as 16-bit channels; alpha is left
// as it is (not premultiplied).
QImage normalized(QImage image) {
    switch (image.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_Grayscale16:
        case QImage::Format_RGBA64:
            return image;
        case QImage::Format_RGBX64:
            return std::move(image).convertToFormat(QImage::Format_RGBA64);  // same bytes: converted in place
        default:
            return image.convertToFormat(hasWideChannels(image.format()) ? QImage::Format_RGBA64
                                                                         : QImage::Format_ARGB32);
    }
}

// The extra image normalized() makes, as a format to count; Format_Invalid when it makes none.
QImage::Format normalizedCopy(QImage::Format decoded) {
    switch (decoded) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_Grayscale16:
        case QImage::Format_RGBA64:
        case QImage::Format_RGBX64:
            return QImage::Format_Invalid;
        default:
            return hasWideChannels(decoded) ? QImage::Format_RGBA64 : QImage::Format_ARGB32;
    }
}

std::int64_t imageBytes(QSize size, QImage::Format format) {
    const int bits = format == QImage::Format_Invalid ? kWidestPixel : QImage::toPixelFormat(format).bitsPerPixel();
    const std::int64_t bytesPerLine = (std::int64_t{size.width()} * bits + 31) / 32 * 4;  // rows are 32-bit aligned
    return bytesPerLine * size.height();
}

int scaledSide(std::int64_t a, std::int64_t b) {
    return static_cast<int>((a + b - 1) / b);
}

// What reading needs to know before any pixel is decoded.
struct Declared {
    bool jpeg = false;
    QSize size;  // as stored, before the EXIF turn
    QImage::Format format = QImage::Format_Invalid;
    bool quarterTurn = false;
    std::int64_t coefficients = 0;
};

// The size libjpeg decodes at when Qt's JPEG reader is asked for `scaled`: Qt picks the smallest n/8 that
// reaches the requested size on both sides, and smooth-scales that result when it differs.
QSize jpegDecodeSize(QSize stored, QSize scaled) {
    const double factor = std::min(static_cast<double>(stored.width()) / scaled.width(),
                                   static_cast<double>(stored.height()) / scaled.height());
    const int numerator =
        std::clamp(static_cast<int>(std::ceil(kJpegScaleDenominator / factor)), 1, kJpegScaleDenominator);
    return {scaledSide(std::int64_t{stored.width()} * numerator, kJpegScaleDenominator),
            scaledSide(std::int64_t{stored.height()} * numerator, kJpegScaleDenominator)};
}

// The most reading at `size` holds at once: every image it makes counted as if all lived together.
std::int64_t peakBytes(const Declared& picture, QSize size) {
    std::int64_t bytes = picture.coefficients + imageBytes(size, picture.format);
    if (size != picture.size) {
        const QSize decoded = jpegDecodeSize(picture.size, size);
        // Smooth scaling may work on a 32-bit copy of what libjpeg gave.
        if (decoded != size) bytes += imageBytes(decoded, picture.format) + imageBytes(decoded, QImage::Format_ARGB32);
    }
    if (picture.quarterTurn) bytes += imageBytes(size, picture.format);
    if (const QImage::Format copy = normalizedCopy(picture.format); copy != QImage::Format_Invalid)
        bytes += imageBytes(size, copy);
    return bytes;
}

// The size to decode at, in the stored orientation; nothing when the picture cannot be read within the ceiling.
std::optional<QSize> readSize(const Declared& picture) {
    if (peakBytes(picture, picture.size) <= kPictureMemoryCeiling) return picture.size;
    if (!picture.jpeg) return std::nullopt;  // PNG decoders give the full image before any scaling
    const auto scaledBy = [&](int numerator) {
        return QSize(scaledSide(std::int64_t{picture.size.width()} * numerator, kJpegScaleDenominator),
                     scaledSide(std::int64_t{picture.size.height()} * numerator, kJpegScaleDenominator));
    };
    const auto fits = [&](QSize scaled) {
        return std::max(scaled.width(), scaled.height()) <= kScaledPictureSide &&
               peakBytes(picture, scaled) <= kPictureMemoryCeiling;
    };
    // libjpeg decodes at 1/8, 1/4 and 1/2 fastest, and the search reads no more than kMaxSearchSide across: the
    // smallest of them that reaches it, else the largest that fits.
    std::optional<QSize> chosen;
    for (const int numerator : {1, 2, 4}) {
        const QSize scaled = scaledBy(numerator);
        if (!fits(scaled)) continue;
        chosen = scaled;
        if (std::max(scaled.width(), scaled.height()) >= kMaxSearchSide) break;
    }
    return chosen;
}

// Qt's reader over the bytes, with the buffers it reads from.
class PictureReader {
public:
    explicit PictureReader(ByteView bytes)
        : bytes_(bytes),
          data_(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                        static_cast<qsizetype>(bytes.size()))),
          buffer_(&data_) {
        buffer_.open(QIODevice::ReadOnly);
        reader_.setDevice(&buffer_);
        reader_.setDecideFormatFromContent(true);
        reader_.setAutoTransform(true);
    }
    QImageReader& reader() { return reader_; }

    // The size reading counts the picture at, stored orientation; nothing when no decoder takes the bytes. An
    // empty size when the decoder tells none.
    std::optional<QSize> declaredSize() {
        const QSize told = reader_.size();
        if (reader_.error() == QImageReader::UnsupportedFormatError) return std::nullopt;
        // Qt tells the size of a GIF's first frame, but decodes it onto the whole screen.
        const std::optional<PictureSize> screen = gifScreen(bytes_);
        if (screen && screen->width > 0 && screen->height > 0) return QSize(screen->width, screen->height);
        return told;
    }

private:
    ByteView bytes_;
    QByteArray data_;
    QBuffer buffer_;
    QImageReader reader_;
};

}  // namespace

std::optional<PictureSize> declaredPictureSize(ByteView bytes) {
    const std::optional<QSize> size = PictureReader(bytes).declaredSize();
    if (!size) return std::nullopt;
    return PictureSize{size->width(), size->height()};
}

std::optional<Picture> readPicture(ByteView bytes) {
    PictureReader picture(bytes);
    QImageReader& reader = picture.reader();
    const std::optional<QSize> declaredSize = picture.declaredSize();
    if (!declaredSize) return std::nullopt;
    Declared declared;
    declared.size = *declaredSize;
    // Some formats (MNG, ICNS) tell their size only by decoding, and nothing bounds what that costs.
    if (declared.size.width() < 1 || declared.size.height() < 1) throw FormatError("Cannot read the picture's size");
    if (declared.size.width() > kMaxSide || declared.size.height() > kMaxSide) throw FormatError(kTooLarge);
    const QByteArray format = reader.format();
    declared.jpeg = format == "jpeg" || format == "jpg";
    declared.format = reader.imageFormat();
    declared.quarterTurn = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    if (declared.jpeg) {
        const JpegScans scans = jpegScans(bytes);
        if (scans.scans > kMaxJpegScans) throw FormatError("JPEG has too many scans");
        if (scans.scanBlocks > kMaxJpegScanBlocks) throw FormatError(kTooLarge);
        declared.coefficients = scans.coefficientBytes;
    }
    if (isJpegCompressedTiff(bytes)) throw FormatError("JPEG-compressed TIFF is not supported");
    const std::optional<QSize> size = readSize(declared);
    if (!size) throw FormatError(kTooLarge);
    if (*size != declared.size) reader.setScaledSize(*size);
    QImage decoded = reader.read();
    if (decoded.isNull()) throw FormatError(reader.errorString().toStdString());
    // What the memory was counted for; a decoder that gives more (an icon's PNG larger than its entry says) is
    // refused before any copy of it.
    if (decoded.size() != (declared.quarterTurn ? size->transposed() : *size))
        throw FormatError("Picture is not the size it declares");
    auto image = std::make_shared<const QImage>(normalized(std::move(decoded)));
    if (image->isNull()) throw FormatError(kTooLarge);
    PixelLayout layout = PixelLayout::argb32;
    if (image->format() == QImage::Format_RGBA64) layout = PixelLayout::rgba64;
    if (image->format() == QImage::Format_Grayscale16) layout = PixelLayout::gray16;
    const PixelRows rows{image->width(), image->height(), image->constBits(), image->bytesPerLine(), layout};
    return Picture(image, rows);
}

Bytes encodePng(const RgbImage& image) {
    const QImage view(image.rgb.data(), image.width, image.height, qsizetype{image.width} * 3, QImage::Format_RGB888);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!view.save(&buffer, "PNG")) throw StateError("Could not encode PNG");
    return Bytes(png.begin(), png.end());
}

}  // namespace zelvio
