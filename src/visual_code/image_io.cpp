#include "visual_code/image_io.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "base/errors.h"

namespace zelvio {
namespace {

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

// 8-bit pictures as 0xAARRGGBB words, deeper ones as 16-bit channels; alpha is left as it is (not premultiplied).
QImage normalized(QImage image) {
    if (hasWideChannels(image.format())) return image.convertToFormat(QImage::Format_RGBA64);
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) return image;
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

std::optional<Picture> readPicture(ByteView bytes) {
    QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage decoded = reader.read();
    if (decoded.isNull()) return std::nullopt;
    auto image = std::make_shared<const QImage>(normalized(std::move(decoded)));
    if (image->isNull()) return std::nullopt;
    const PixelRows rows{image->width(), image->height(), image->constBits(), image->bytesPerLine(),
                         image->format() == QImage::Format_RGBA64 ? PixelLayout::rgba64 : PixelLayout::argb32};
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
