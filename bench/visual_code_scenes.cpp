#include "visual_code_scenes.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "visual_code/encoder.h"
#include "visual_code/format.h"
#include "visual_code/raster.h"

namespace zelvio::scenes {
namespace {

constexpr int kCircleResolution = 1200;

class Random {
public:
    explicit Random(unsigned seed) : engine_(seed) {}
    double uniform(double from, double to) { return from + (to - from) * (engine_() / 4294967296.0); }
    // Roughly normal: the sum of four uniforms.
    double normal(double deviation) {
        double sum = 0;
        for (int i = 0; i < 4; ++i) sum += uniform(-1, 1);
        return sum * deviation * std::sqrt(3.0) / 2;
    }

private:
    std::mt19937 engine_;
};

}  // namespace

Bytes sampleBlob(unsigned seed, std::string_view magic) {
    std::mt19937 random(seed);
    Bytes blob(magic.begin(), magic.end());
    while (blob.size() < VisualCodeFormat::kBlobBytes) blob.push_back(static_cast<std::uint8_t>(random()));
    return blob;
}

namespace {

QImage circleImage(const Scene& scene) {
    const std::vector<bool> bits = VisualCodeEncoder().encodeToBits(*scene.blob);
    const RgbImage raster = VisualCodeRaster::draw(bits, kCircleResolution);
    QImage image(raster.width, raster.height, QImage::Format_RGB32);
    for (int y = 0; y < raster.height; ++y) {
        for (int x = 0; x < raster.width; ++x) {
            const std::uint8_t v = raster.rgb[(static_cast<std::size_t>(y) * raster.width + x) * 3];
            image.setPixel(x, y, qRgb(v, v, v));
        }
    }
    if (!scene.washedOut) return image;
    // Glare keeps only what is darkest and largest: paint over all but the marker discs.
    const double unit = kCircleResolution * VisualCodeRaster::kUnitShare;
    const double center = kCircleResolution / 2.0;
    QImage washed(image.size(), QImage::Format_RGB32);
    washed.fill(Qt::white);
    QPainter painter(&washed);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const MarkerDrawSpec& marker : VisualCodeFormat::allMarkerDrawSpecs()) {
        const double radius = unit * VisualCodeRaster::kMarkerDot * marker.sizeFactor;
        const QPointF at(center + unit * marker.radius * std::cos(marker.angle),
                         center - unit * marker.radius * std::sin(marker.angle));
        painter.setBrush(Qt::black);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(at, radius, radius);
    }
    return washed;
}

// Where the square of side `side` around the origin lands: turned, leaning and in perspective.
QPolygonF placedQuad(const Scene& scene, double side, QPointF center) {
    const double half = side / 2;
    const double top = 1 - scene.tilt;
    const double bottom = 1 + scene.tilt;
    const QPointF corners[] = {{-half * top + scene.skew * half, -half},
                               {half * top + scene.skew * half, -half},
                               {half * bottom - scene.skew * half, half},
                               {-half * bottom - scene.skew * half, half}};
    const double angle = scene.rotationDegrees * std::numbers::pi / 180;
    QPolygonF quad;
    for (const QPointF& corner : corners) {
        quad << QPointF(center.x() + corner.x() * std::cos(angle) - corner.y() * std::sin(angle),
                        center.y() + corner.x() * std::sin(angle) + corner.y() * std::cos(angle));
    }
    return quad;
}

void drawDesk(QPainter& painter, const Scene& scene, Random& random) {
    QLinearGradient desk(0, 0, scene.width, scene.height);
    desk.setColorAt(0, QColor(118, 96, 74));
    desk.setColorAt(1, QColor(160, 138, 112));
    painter.fillRect(0, 0, scene.width, scene.height, desk);
    const double unit = std::min(scene.width, scene.height);
    for (int i = 0; i < scene.clutter; ++i) {
        const int shade = static_cast<int>(random.uniform(10, 240));
        painter.setBrush(QColor(shade, static_cast<int>(shade * random.uniform(0.7, 1.1)) % 256, shade / 2));
        painter.setPen(Qt::NoPen);
        const QPointF at(random.uniform(0, scene.width), random.uniform(0, scene.height));
        const double size = unit * random.uniform(0.02, 0.2);
        switch (i % 4) {
            case 0:  // coins, cups: round dark blobs
                painter.drawEllipse(at, size / 2, size / 2);
                break;
            case 1:
                painter.drawRect(QRectF(at, QSizeF(size, size * random.uniform(0.3, 2.5))));
                break;
            case 2:
                painter.drawEllipse(at, size / 6, size / 6);
                break;
            default:
                painter.setPen(QPen(QColor(shade, shade, shade), unit * 0.006));
                painter.drawLine(at, at + QPointF(size * 2, random.uniform(-size, size)));
                break;
        }
    }
}

void applyLight(QImage& image, const Scene& scene) {
    const double angle = scene.lightAngleDegrees * std::numbers::pi / 180;
    const double dx = std::cos(angle);
    const double dy = std::sin(angle);
    const double span = std::abs(dx) * image.width() + std::abs(dy) * image.height();
    const QPointF glareAt(scene.centerX * image.width(), scene.centerY * image.height());
    const double glareRadius = scene.circleShare * std::min(image.width(), image.height()) * 0.45;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double along =
                ((dx >= 0 ? x : x - image.width()) * dx + (dy >= 0 ? y : y - image.height()) * dy) / span;
            const double gain = scene.lightFrom + (scene.lightTo - scene.lightFrom) * std::clamp(along, 0.0, 1.0);
            const double distance = std::hypot(x - glareAt.x(), y - glareAt.y()) / glareRadius;
            const double lift = scene.glare * 255 * std::exp(-distance * distance * 2.5);
            const auto channel = [&](int value) { return std::clamp(static_cast<int>(value * gain + lift), 0, 255); };
            row[x] = qRgb(channel(qRed(row[x])), channel(qGreen(row[x])), channel(qBlue(row[x])));
        }
    }
}

// One horizontal and one vertical box pass of the given radius.
void boxBlur(QImage& image, int radius) {
    const int w = image.width();
    const int h = image.height();
    std::vector<QRgb> line;
    const auto blurLine = [&](auto pixelAt, int length) {
        line.resize(static_cast<std::size_t>(length));
        for (int i = 0; i < length; ++i) line[static_cast<std::size_t>(i)] = pixelAt(i);
        for (int i = 0; i < length; ++i) {
            int r = 0, g = 0, b = 0, n = 0;
            for (int k = std::max(0, i - radius); k <= std::min(length - 1, i + radius); ++k) {
                r += qRed(line[static_cast<std::size_t>(k)]);
                g += qGreen(line[static_cast<std::size_t>(k)]);
                b += qBlue(line[static_cast<std::size_t>(k)]);
                ++n;
            }
            pixelAt(i) = qRgb(r / n, g / n, b / n);
        }
    };
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        blurLine([&](int x) -> QRgb& { return row[x]; }, w);
    }
    for (int x = 0; x < w; ++x) {
        blurLine([&](int y) -> QRgb& { return reinterpret_cast<QRgb*>(image.scanLine(y))[x]; }, h);
    }
}

void addNoise(QImage& image, double deviation, Random& random) {
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double shift = random.normal(deviation);
            const auto channel = [&](int value) {
                return std::clamp(static_cast<int>(std::lround(value + shift + random.normal(deviation / 3))), 0, 255);
            };
            row[x] = qRgb(channel(qRed(row[x])), channel(qGreen(row[x])), channel(qBlue(row[x])));
        }
    }
}

QImage paint(const Scene& scene) {
    Random random(scene.seed);
    QImage image(scene.width, scene.height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawDesk(painter, scene, random);
    const QPointF center(scene.centerX * scene.width, scene.centerY * scene.height);
    const double side = scene.circleShare * std::min(scene.width, scene.height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(246, 244, 238));
    painter.drawPolygon(placedQuad(scene, side * 1.3, center));
    painter.setBrush(QColor(20, 20, 24));
    for (int i = 0; i < scene.inkSpots; ++i) {
        const QPointF at = center + QPointF(random.uniform(-0.6, 0.6) * side, random.uniform(-0.6, 0.6) * side);
        const double radius = side * random.uniform(0.01, 0.05);
        painter.drawEllipse(at, radius, radius * random.uniform(0.7, 1.3));
    }
    if (scene.blob) {
        const QImage circle = circleImage(scene);
        QPolygonF square;
        square << QPointF(0, 0) << QPointF(circle.width(), 0) << QPointF(circle.width(), circle.height())
               << QPointF(0, circle.height());
        QTransform transform;
        QTransform::quadToQuad(square, placedQuad(scene, side, center), transform);
        painter.setTransform(transform);
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.drawImage(0, 0, circle);
    }
    painter.end();
    applyLight(image, scene);
    for (int pass = 0; pass < 3 && scene.blurRadius > 0; ++pass)
        boxBlur(image, static_cast<int>(std::lround(scene.blurRadius)));
    if (scene.noise > 0) addNoise(image, scene.noise, random);
    return scene.mirrored ? image.mirrored(true, false) : image;
}

}  // namespace

std::string fileExtension(const Scene& scene) {
    return scene.jpegQuality > 0 ? "jpg" : "png";
}

Bytes render(const Scene& scene) {
    QImage image = paint(scene);
    QImageIOHandler::Transformations tag = QImageIOHandler::TransformationNone;
    // Stored turned back by the tag's amount, so that a reader honouring the tag sees the scene upright.
    switch (((scene.exifQuarterTurns % 4) + 4) % 4) {
        case 1:
            image = image.transformed(QTransform().rotate(-90));
            tag = QImageIOHandler::TransformationRotate90;
            break;
        case 2:
            image = image.transformed(QTransform().rotate(180));
            tag = QImageIOHandler::TransformationRotate180;
            break;
        case 3:
            image = image.transformed(QTransform().rotate(90));
            tag = QImageIOHandler::TransformationRotate270;
            break;
        default:
            break;
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, scene.jpegQuality > 0 ? "jpeg" : "png");
    if (scene.jpegQuality > 0) writer.setQuality(scene.jpegQuality);
    writer.setTransformation(tag);
    writer.write(image);
    return Bytes(data.begin(), data.end());
}

}  // namespace zelvio::scenes
