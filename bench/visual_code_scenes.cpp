/*
 * Draws a synthetic photo of a code and encodes it in memory. render calls paint, which draws
 * desk, sheet, ink spots and code with a QPainter, then changes the pixels directly for light,
 * blur and noise, and mirrors last; render adds the stored quarter turn and writes JPEG or PNG.
 * circleImage and qrImage deliver a flat, upright code, and placedQuad places both the sheet and
 * the code, so the two turn together. One Random seeded from scene.seed serves desk, spots and
 * noise in that order, so an extra draw early on changes the random values after it. The pixel
 * passes treat rows as QRgb and rely on the Format_RGB32 images created here.
 */
#include "visual_code_scenes.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <span>
#include <sstream>
#include <vector>

#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include "visual_code/encoder.h"
#include "visual_code/format.h"
#include "visual_code/raster.h"

namespace zelvio::scenes {
namespace {

// Pixel side requested for the flat circle, and the least side of the flat QR code. Both are
// scaled to their final size only when paint projects them.
constexpr int kCircleResolution = 1200;

// std::mt19937's sequence, about three times faster than the standard library's: the noise of one 48 MP
// picture takes some 800 million draws.
class Mt19937 {
public:
    explicit Mt19937(std::uint32_t seed) {
        state_[0] = seed;
        // Adding i keeps the state from staying all zero with seed 0: state_[1] is then 1.
        for (std::uint32_t i = 1; i < kSize; ++i) state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + i;
    }
    std::uint32_t operator()() {
        if (next_ == kSize) twist();
        std::uint32_t y = state_[next_++];
        // The shifts and masks change only the returned value. state_ keeps the raw word, which
        // the next twist needs.
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        return y ^ (y >> 18);
    }

private:
    static constexpr std::uint32_t kSize = 624;
    static constexpr std::uint32_t kShift = 397;

    void twist() {
        // Joins the top bit of one word with the low 31 bits of the next; the constant is mixed in
        // only when the joined word is odd.
        const auto mix = [](std::uint32_t upper, std::uint32_t lower, std::uint32_t far) {
            const std::uint32_t y = (upper & 0x80000000u) | (lower & 0x7fffffffu);
            return far ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
        };
        std::uint32_t i = 0;
        // Works in place, so the order matters: for i up to 226 the word 397 places ahead is still
        // an old one.
        for (; i < kSize - kShift; ++i) state_[i] = mix(state_[i], state_[i + 1], state_[i + kShift]);
        // From i = 227 on, the far index wraps round to i - 227, a word this twist has already
        // replaced. The sequence depends on reading the new value there.
        for (; i < kSize - 1; ++i) state_[i] = mix(state_[i], state_[i + 1], state_[i + kShift - kSize]);
        // The last word has no right neighbour and pairs with state_[0], which is already renewed.
        state_[kSize - 1] = mix(state_[kSize - 1], state_[0], state_[kShift - 1]);
        next_ = 0;
    }

    std::array<std::uint32_t, kSize> state_{};
    // Starting at the end makes the first draw twist the seeded state before any word is handed
    // out.
    std::uint32_t next_ = kSize;
};

class Random {
public:
    explicit Random(unsigned seed) : engine_(seed) {}
    // Dividing a 32-bit draw by 2^32 gives a share from 0 up to but not including 1, so `from` can
    // occur.
    double uniform(double from, double to) { return from + (to - from) * (engine_() / 4294967296.0); }
    // Roughly normal: the sum of four uniforms.
    double normal(double deviation) {
        // A uniform on -1..1 has variance 1/3, so four of them sum to 4/3, a deviation of 2 /
        // sqrt(3). The factor sqrt(3) / 2 brings that to 1 before `deviation` scales it. The
        // result stays within about 3.46 deviations, as the sum cannot pass 4.
        double sum = 0;
        for (int i = 0; i < 4; ++i) sum += uniform(-1, 1);
        return sum * deviation * std::sqrt(3.0) / 2;
    }

private:
    Mt19937 engine_;
};

}  // namespace

// Takes the low byte of each std::mt19937 draw. The standard fixes that engine's sequence, so a
// seed gives the same blob with every standard library. The loop only pads and does not shorten
// `magic`.
Bytes sampleBlob(unsigned seed, std::string_view magic) {
    std::mt19937 random(seed);
    Bytes blob(magic.begin(), magic.end());
    while (blob.size() < VisualCodeFormat::kBlobBytes) blob.push_back(static_cast<std::uint8_t>(random()));
    return blob;
}

namespace {

// Needs scene.blob to be set; paint checks that before calling. The washed-out variant is drawn
// afresh from the marker specs instead of being derived from the raster's pixels.
QImage circleImage(const Scene& scene) {
    const std::vector<bool> bits = VisualCodeEncoder().encodeToBits(*scene.blob);
    const RgbImage raster = VisualCodeRaster::draw(bits, kCircleResolution);
    QImage image(raster.width, raster.height, QImage::Format_RGB32);
    for (int y = 0; y < raster.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < raster.width; ++x) {
            // The raster holds three bytes per pixel; the first one alone serves as the gray
            // level.
            const std::uint8_t v = raster.rgb[(static_cast<std::size_t>(y) * raster.width + x) * 3];
            row[x] = qRgb(v, v, v);
        }
    }
    if (!scene.washedOut) return image;
    // Glare keeps only what is darkest and largest: paint over all but the marker discs.
    const double unit = kCircleResolution * VisualCodeRaster::kUnitShare;
    // The disc positions come from kCircleResolution, while the picture's size comes from the
    // raster, so the two have to agree for the markers to sit where the full circle has them.
    const double center = kCircleResolution / 2.0;
    QImage washed(image.size(), QImage::Format_RGB32);
    washed.fill(Qt::white);
    QPainter painter(&washed);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const MarkerDrawSpec& marker : VisualCodeFormat::allMarkerDrawSpecs()) {
        const double radius = unit * VisualCodeRaster::kMarkerDot * marker.sizeFactor;
        // Picture y grows downwards, so subtracting the sine makes marker angles run
        // counterclockwise as seen.
        const QPointF at(center + unit * marker.radius * std::cos(marker.angle),
                         center - unit * marker.radius * std::sin(marker.angle));
        painter.setBrush(Qt::black);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(at, radius, radius);
    }
    return washed;
}

// The blob in byte mode at error correction level M (ZXing's 4 of 0..8): version 5, 37 modules. Its quiet
// zone is 2 modules so that the symbol spans 90 % of the code side like the circle's outer ring does; the
// white sheet around the code widens it well past the usual 4 modules.
QImage qrImage(const Bytes& blob) {
    constexpr int kQuietModules = 2;
    const std::wstring text(blob.begin(), blob.end());  // ISO 8859-1 maps every byte to itself
    // Asking for size 0 x 0 yields one matrix cell per module, margin included: 37 + 2 * 2 = 41
    // cells. The scaling below counts on that.
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                        .setEncoding(ZXing::CharacterSet::ISO8859_1)
                                        .setEccLevel(4)
                                        .setMargin(kQuietModules)
                                        .encode(text, 0, 0);
    // Rounded up so that the side is at least kCircleResolution: (1200 + 40) / 41 = 30 pixels per
    // module gives 1230. A whole number of pixels keeps the module edges sharp.
    const int modulePixels = (kCircleResolution + matrix.width() - 1) / matrix.width();
    QImage image(matrix.width() * modulePixels, matrix.height() * modulePixels, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = matrix.get(x / modulePixels, y / modulePixels) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    }
    return image;
}

// Gray ink instead of black: the code's darkest level becomes `inkGray`, white stays white.
void lightenInk(QImage& image, int inkGray) {
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Squeezes 0..255 linearly into inkGray..255. With inkGray 60, 0 becomes 60, 128
            // becomes 60 + 128 * 195 / 255 = 157, and 255 stays 255.
            const int v = inkGray + qGray(row[x]) * (255 - inkGray) / 255;
            row[x] = qRgb(v, v, v);
        }
    }
}

// The sheet's corners turned about its horizontal, then its vertical axis, and projected through a pinhole
// at the camera distance (a corner at the code's own depth keeps its size).
void turnOutOfPlane(const Scene& scene, std::span<QPointF> corners) {
    const double pitch = scene.pitchDegrees * std::numbers::pi / 180;
    const double yaw = scene.yawDegrees * std::numbers::pi / 180;
    // Converts the camera distance from code sides to pixels: 2.5 * 0.55 * 1200 = 1650 for the
    // default scene. It uses the code's side even for the larger sheet, so both are seen by the
    // same camera.
    const double distance = scene.cameraDistance * scene.circleShare * std::min(scene.width, scene.height);
    for (QPointF& corner : corners) {
        const double y = corner.y() * std::cos(pitch);
        const double depthAfterPitch = -corner.y() * std::sin(pitch);  // the top edge (y < 0) moves away
        const double x = corner.x() * std::cos(yaw) - depthAfterPitch * std::sin(yaw);
        const double depth = corner.x() * std::sin(yaw) + depthAfterPitch * std::cos(yaw);
        // Positive depth is farther away and shrinks. At distance 1650 and a pitch of 30 degrees,
        // a corner at y = -330 gets depth 165 and scale 1650 / 1815 = 0.91. The formula needs
        // every corner in front of the camera, that is depth above -distance.
        const double scale = distance / (distance + depth);
        corner = QPointF(x * scale, y * scale);
    }
}

// Where the square of side `side` around the origin lands: turned, leaning and in perspective.
QPolygonF placedQuad(const Scene& scene, double side, QPointF center) {
    const double half = side / 2;
    // With side 660 and tilt 0.1, the top edge is 594 pixels long and the bottom edge 726.
    const double top = 1 - scene.tilt;
    const double bottom = 1 + scene.tilt;
    // Top left, top right, bottom right, bottom left: paint lists the flat code's corners in the
    // same order, and changing only one of them would turn or flip the code. Skew moves the top
    // edge right and the bottom edge left by the same amount.
    QPointF corners[] = {{-half * top + scene.skew * half, -half},
                         {half * top + scene.skew * half, -half},
                         {half * bottom - scene.skew * half, half},
                         {-half * bottom - scene.skew * half, half}};
    // Comes before the rotation and the move to `center`, because the projection assumes the
    // code's center at the origin. The leaning axes therefore turn along with the sheet.
    if (scene.pitchDegrees != 0 || scene.yawDegrees != 0) turnOutOfPlane(scene, corners);
    const double angle = scene.rotationDegrees * std::numbers::pi / 180;
    QPolygonF quad;
    for (const QPointF& corner : corners) {
        // With y pointing down, a positive angle turns the sheet clockwise as seen.
        quad << QPointF(center.x() + corner.x() * std::cos(angle) - corner.y() * std::sin(angle),
                        center.y() + corner.x() * std::sin(angle) + corner.y() * std::cos(angle));
    }
    return quad;
}

// Fills the whole picture first, which covers the uninitialised pixels of a new QImage. The
// clutter then goes on top, later objects over earlier ones, and the sheet drawn afterwards hides
// whatever lies beneath it.
void drawDesk(QPainter& painter, const Scene& scene, Random& random) {
    QLinearGradient desk(0, 0, scene.width, scene.height);
    desk.setColorAt(0, QColor(118, 96, 74));
    desk.setColorAt(1, QColor(160, 138, 112));
    painter.fillRect(0, 0, scene.width, scene.height, desk);
    const double unit = std::min(scene.width, scene.height);
    for (int i = 0; i < scene.clutter; ++i) {
        const int shade = static_cast<int>(random.uniform(10, 240));
        // Green may exceed 255 (239 * 1.09 gives 260), which QColor does not accept; the modulo
        // wraps it, here to 4.
        painter.setBrush(QColor(shade, static_cast<int>(shade * random.uniform(0.7, 1.1)) % 256, shade / 2));
        // Clears the pen that a line in an earlier round left behind, so that the filled shapes
        // get no outline.
        painter.setPen(Qt::NoPen);
        const QPointF at(random.uniform(0, scene.width), random.uniform(0, scene.height));
        const double size = unit * random.uniform(0.02, 0.2);
        // The kinds take turns instead of being drawn at random, so the default 12 objects hold
        // three of each.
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

// Multiplies each pixel by a gain that runs linearly across the picture, then adds the glare. The
// gain dims or brightens in proportion, while the glare lifts all channels equally and so pulls
// colors towards white.
void applyLight(QImage& image, const Scene& scene) {
    const bool spot = scene.glare != 0;
    const bool band = scene.glareBand != 0;
    // Neutral light would leave the pixels as they are, so the costly walk over them is skipped.
    if (scene.lightFrom == 1 && scene.lightTo == 1 && !spot && !band) return;
    const double angle = scene.lightAngleDegrees * std::numbers::pi / 180;
    const double dx = std::cos(angle);
    const double dy = std::sin(angle);
    // The picture's extent along the light direction. Dividing by it makes `along` run from 0 at
    // one corner to 1 at the opposite one for any angle.
    const double span = std::abs(dx) * image.width() + std::abs(dy) * image.height();
    const QPointF glareAt(scene.centerX * image.width(), scene.centerY * image.height());
    const double glareRadius = scene.circleShare * std::min(image.width(), image.height()) * 0.45;
    const double bandAngle = scene.glareBandAngleDegrees * std::numbers::pi / 180;
    const double bandHalfWidth = scene.glareBandWidth * scene.circleShare * std::min(image.width(), image.height()) / 2;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The starting corner depends on the signs of dx and dy. At 0 degrees this is x /
            // width, so lightFrom applies at the left; at 180 degrees it counts from the right
            // edge instead.
            const double along =
                ((dx >= 0 ? x : x - image.width()) * dx + (dy >= 0 ? y : y - image.height()) * dy) / span;
            const double gain = scene.lightFrom + (scene.lightTo - scene.lightFrom) * std::clamp(along, 0.0, 1.0);
            double lift = 0;
            if (spot) {
                const double distance = std::hypot(x - glareAt.x(), y - glareAt.y()) / glareRadius;
                // A bell shape around the code's center: full strength in the middle, about 8 %
                // (exp(-2.5)) at glareRadius.
                lift = scene.glare * 255 * std::exp(-distance * distance * 2.5);
            }
            if (band) {
                // Flat in the middle, soft at the edges, like a lamp's reflection on glossy paper.
                const double across =
                    ((x - glareAt.x()) * -std::sin(bandAngle) + (y - glareAt.y()) * std::cos(bandAngle)) /
                    bandHalfWidth;
                // The fourth power makes the plateau: 94 % of the strength remains halfway to the
                // edge, 37 % at the edge, and almost nothing at twice that distance. It also drops
                // the sign, so both sides match.
                lift += scene.glareBand * 255 * std::exp(-across * across * across * across);
            }
            // Clamping burns out detail under strong glare: once ink and paper both reach 255,
            // they can no longer be told apart.
            const auto channel = [&](int value) { return std::clamp(static_cast<int>(value * gain + lift), 0, 255); };
            row[x] = qRgb(channel(qRed(row[x])), channel(qGreen(row[x])), channel(qBlue(row[x])));
        }
    }
}

// Channel sums over a sliding window of pixels.
struct WindowSum {
    // Kept apart per channel, since sums of packed pixels would carry over into the neighbouring
    // color.
    int r = 0, g = 0, b = 0;
    void add(QRgb pixel) { r += qRed(pixel), g += qGreen(pixel), b += qBlue(pixel); }
    void remove(QRgb pixel) { r -= qRed(pixel), g -= qGreen(pixel), b -= qBlue(pixel); }
    // `n` must be the number of pixels currently summed, and at least 1. The division rounds down,
    // so a pass can darken a channel by up to one level.
    QRgb mean(int n) const { return qRgb(r / n, g / n, b / n); }
};

// One horizontal and one vertical box pass of the given radius; the window is clipped at the borders. Running
// sums keep the cost independent of the radius, and rows are walked in memory order for large pictures.
void boxBlur(QImage& image, int radius) {
    const int w = image.width();
    const int h = image.height();
    // Counts the pixels really inside the picture. With radius 3 and length 100, index 0 has 4 and
    // index 50 has 7; dividing by the full 7 at the border would darken the edges.
    const auto windowSize = [radius](int i, int length) {
        return std::min(length - 1, i + radius) - std::max(0, i - radius) + 1;
    };
    // A copy of the row before blurring: the sums must drop original values, but the row itself is
    // overwritten on the way.
    std::vector<QRgb> line(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::copy(row, row + w, line.begin());
        WindowSum sum;
        // The window of pixel 0 reaches from 0 to radius, so that much is summed before the first
        // mean is taken.
        for (int k = 0; k <= std::min(w - 1, radius); ++k) sum.add(line[static_cast<std::size_t>(k)]);
        for (int x = 0; x < w; ++x) {
            // The mean is written first; then the window slides on to x + 1, gaining x + 1 +
            // radius and losing x - radius.
            row[x] = sum.mean(windowSize(x, w));
            if (x + 1 + radius < w) sum.add(line[static_cast<std::size_t>(x + 1 + radius)]);
            if (x - radius >= 0) sum.remove(line[static_cast<std::size_t>(x - radius)]);
        }
    }
    // Rows y - radius .. y as they were before this pass, to take out of the column sums once overwritten.
    const auto ringRows = static_cast<std::size_t>(radius + 1);
    std::vector<QRgb> ring(ringRows * static_cast<std::size_t>(w));
    std::vector<WindowSum> columns(static_cast<std::size_t>(w));
    const auto rowAt = [&](int y) { return reinterpret_cast<QRgb*>(image.scanLine(y)); };
    // Fills the column sums with the window of row 0, before any row is overwritten by the
    // vertical pass.
    for (int k = 0; k <= std::min(h - 1, radius); ++k) {
        const QRgb* row = rowAt(k);
        for (int x = 0; x < w; ++x) columns[static_cast<std::size_t>(x)].add(row[x]);
    }
    for (int y = 0; y < h; ++y) {
        QRgb* row = rowAt(y);
        // Row y takes the slot of row y - radius - 1, which left the sums one step earlier. With
        // radius 2, at y = 5 the three slots hold rows 3, 4 and 5, and row 3 is the one to leave.
        QRgb* saved = ring.data() + (static_cast<std::size_t>(y) % ringRows) * static_cast<std::size_t>(w);
        std::copy(row, row + w, saved);
        const int n = windowSize(y, h);
        for (int x = 0; x < w; ++x) row[x] = columns[static_cast<std::size_t>(x)].mean(n);
        if (y + 1 + radius < h) {
            // This row lies below y and has not been overwritten yet, so it can be read from the
            // picture directly.
            const QRgb* entering = rowAt(y + 1 + radius);
            for (int x = 0; x < w; ++x) columns[static_cast<std::size_t>(x)].add(entering[x]);
        }
        if (y - radius >= 0) {
            const QRgb* leaving =
                ring.data() + (static_cast<std::size_t>(y - radius) % ringRows) * static_cast<std::size_t>(w);
            for (int x = 0; x < w; ++x) columns[static_cast<std::size_t>(x)].remove(leaving[x]);
        }
    }
}

void addNoise(QImage& image, double deviation, Random& random) {
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // One shift is shared by the three channels and reads as brightness noise. Each
            // channel adds a third as much of its own, which gives a slight color noise.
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
    // The same center, camera and angles as for the code, only 1.3 times the side, which leaves
    // 0.15 code sides of paper around it before projection.
    painter.drawPolygon(placedQuad(scene, side * 1.3, center));
    painter.setBrush(QColor(20, 20, 24));
    for (int i = 0; i < scene.inkSpots; ++i) {
        // Up to 0.6 sides from the center, within the sheet's half side of 0.65 while it lies flat
        // and unturned. The spots are placed in picture coordinates and do not follow the sheet's
        // rotation or lean.
        const QPointF at = center + QPointF(random.uniform(-0.6, 0.6) * side, random.uniform(-0.6, 0.6) * side);
        const double radius = side * random.uniform(0.01, 0.05);
        painter.drawEllipse(at, radius, radius * random.uniform(0.7, 1.3));
    }
    // Without a blob the sheet stays empty apart from the ink spots.
    if (scene.blob) {
        QImage code = scene.code == Scene::Code::qr ? qrImage(*scene.blob) : circleImage(scene);
        if (scene.inkGray > 0) lightenInk(code, scene.inkGray);
        QPolygonF square;
        square << QPointF(0, 0) << QPointF(code.width(), 0) << QPointF(code.width(), code.height())
               << QPointF(0, code.height());
        QTransform transform;
        QTransform::quadToQuad(square, placedQuad(scene, side, center), transform);
        painter.setTransform(transform);
        // White leaves the color below unchanged and black stays black, so paper tint and ink
        // spots show through the code's light areas. Plain drawing would cover them with a pure
        // white square.
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.drawImage(0, 0, code);
    }
    // The steps below write to the pixels directly, so the painter has to be finished with the
    // picture first.
    painter.end();
    applyLight(image, scene);
    // Repeated box passes come close to a Gaussian blur. The radius is rounded to whole pixels, so
    // 0.4 becomes 0 and changes nothing. Noise follows the blur, which would otherwise smooth it
    // away.
    for (int pass = 0; pass < 3 && scene.blurRadius > 0; ++pass)
        boxBlur(image, static_cast<int>(std::lround(scene.blurRadius)));
    if (scene.noise > 0) addNoise(image, scene.noise, random);
    return scene.mirrored ? image.mirrored(true, false) : image;
}

}  // namespace

// Tests jpegQuality just as render does when it picks the format; the two have to change together.
std::string fileExtension(const Scene& scene) {
    return scene.jpegQuality > 0 ? "jpg" : "png";
}

// Flags appear as 0 or 1, and a scene without a blob prints "none" instead of hex digits.
std::string describe(const Scene& scene) {
    std::ostringstream out;
    out << "code = " << (scene.code == Scene::Code::qr ? "qr" : "circle") << "\n"
        << "size = " << scene.width << " x " << scene.height << "\n"
        << "blob = " << (scene.blob ? toHex(*scene.blob) : std::string("none")) << "\n"
        << "washedOut = " << scene.washedOut << "\n"
        << "circleShare = " << scene.circleShare << "\n"
        << "center = " << scene.centerX << ", " << scene.centerY << "\n"
        << "rotationDegrees = " << scene.rotationDegrees << "\n"
        << "tilt = " << scene.tilt << "\n"
        << "skew = " << scene.skew << "\n"
        << "pitchDegrees = " << scene.pitchDegrees << "\n"
        << "yawDegrees = " << scene.yawDegrees << "\n"
        << "cameraDistance = " << scene.cameraDistance << "\n"
        << "blurRadius = " << scene.blurRadius << "\n"
        << "noise = " << scene.noise << "\n"
        << "light = " << scene.lightFrom << " -> " << scene.lightTo << " at " << scene.lightAngleDegrees << "\n"
        << "glare = " << scene.glare << "\n"
        << "glareBand = " << scene.glareBand << " at " << scene.glareBandAngleDegrees << ", width "
        << scene.glareBandWidth << "\n"
        << "inkGray = " << scene.inkGray << "\n"
        << "mirrored = " << scene.mirrored << "\n"
        << "clutter = " << scene.clutter << "\n"
        << "inkSpots = " << scene.inkSpots << "\n"
        << "seed = " << scene.seed << "\n"
        << "jpegQuality = " << scene.jpegQuality << "\n"
        << "exifQuarterTurns = " << scene.exifQuarterTurns << "\n";
    return out.str();
}

Bytes render(const Scene& scene) {
    QImage image = paint(scene);
    // Stays at this value for whole turns. The turn count is first brought into 0..3, negative
    // ones included: -1 becomes (-1 + 4) % 4 = 3.
    QImageIOHandler::Transformations tag = QImageIOHandler::TransformationNone;
    // Stored turned back by the tag's amount, so that a reader honouring the tag sees the scene upright.
    switch (((scene.exifQuarterTurns % 4) + 4) % 4) {
        case 1:
            // Qt turns clockwise for positive angles, so -90 undoes the clockwise quarter turn
            // that the tag asks for. Width and height swap: 1200 x 1600 is stored as 1600 x 1200.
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
    // The buffer writes into `data` without owning it, so `data` must outlive the buffer.
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, scene.jpegQuality > 0 ? "jpeg" : "png");
    if (scene.jpegQuality > 0) writer.setQuality(scene.jpegQuality);
    // Only records how a reader should turn the picture. If a format cannot hold this,
    // QImageWriter applies the turn to the pixels before writing.
    writer.setTransformation(tag);
    writer.write(image);
    return Bytes(data.begin(), data.end());
}

}  // namespace zelvio::scenes
