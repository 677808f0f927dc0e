// Draws the committed artwork: the three layers of the loading bird and the app icon in its light and dark
// variants. Run it after changing a drawing:  zelvio-artwork <source root>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

// The bird's box is 1 : 1.28; its wings hinge at the shoulder points the loader rotates them about.
constexpr int kBirdWidth = 256;
constexpr int kBirdHeight = 328;
const QPointF kFarShoulder((-0.0238 + 1) / 2 * kBirdWidth, (-0.0289 + 1) / 2 * kBirdHeight);
const QPointF kNearShoulder((0.2015 + 1) / 2 * kBirdWidth, (-0.0239 + 1) / 2 * kBirdHeight);

const QColor kViolet(0x7C, 0x6F, 0xF0);
const QColor kTeal(0x5C, 0xCB, 0xB4);
const QColor kPink(0xF3, 0x8F, 0xB6);
const QColor kAmber(0xF6, 0xB9, 0x64);
const QColor kSky(0x6F, 0xB1, 0xF0);
const QColor kInk(0x1A, 0x14, 0x30);

QImage canvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

bool save(const QImage& image, const QString& path) {
    if (image.save(path)) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

void paint(QImage& image, const std::function<void(QPainter&)>& draw) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    draw(painter);
}

// A feathered wing rising up and back from `shoulder` to `tip`.
QPainterPath wing(QPointF shoulder, QPointF tip, qreal thickness) {
    const QPointF along = tip - shoulder;
    const QPointF normal(-along.y(), along.x());
    const qreal length = std::hypot(along.x(), along.y());
    const QPointF side = normal / length * thickness;
    QPainterPath path(shoulder - side * 0.35);
    path.cubicTo(shoulder + along * 0.35 - side, tip - along * 0.15 - side * 0.8, tip);
    // The trailing edge in three feather scallops.
    const QPointF back = shoulder + side * 0.45;
    for (int i = 1; i <= 3; ++i) {
        const qreal t = 1.0 - i / 3.0;
        const QPointF point = back + (tip - back) * t;
        const QPointF mid = back + (tip - back) * (t + 1.0 / 6.0) + side * 0.55;
        path.quadTo(mid, point);
    }
    path.closeSubpath();
    return path;
}

void drawFarWing(QPainter& painter) {
    QLinearGradient fill(kFarShoulder, QPointF(40, 62));
    fill.setColorAt(0, QColor(0x5E, 0x51, 0xD9));
    fill.setColorAt(1, QColor(0x8A, 0x7E, 0xF4));
    painter.setBrush(fill);
    painter.drawPath(wing(kFarShoulder, QPointF(40, 62), 40));
}

void drawNearWing(QPainter& painter) {
    const QPointF tip(86, 48);
    QLinearGradient fill(kNearShoulder, tip);
    fill.setColorAt(0, QColor(0xA9, 0xA0, 0xFB));
    fill.setColorAt(0.75, QColor(0xC9, 0xC2, 0xFF));
    fill.setColorAt(1, kTeal.lighter(115));
    painter.setBrush(fill);
    painter.drawPath(wing(kNearShoulder, tip, 44));
    // A light quill along the wing.
    painter.setPen(QPen(QColor(255, 255, 255, 150), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(kNearShoulder + QPointF(-4, -8), kNearShoulder + (tip - kNearShoulder) * 0.7);
    painter.setPen(Qt::NoPen);
}

void drawBody(QPainter& painter) {
    // Tail, behind everything.
    QPainterPath tail(QPointF(86, 222));
    tail.lineTo(QPointF(20, 186));
    tail.quadTo(QPointF(30, 226), QPointF(24, 250));
    tail.lineTo(QPointF(92, 246));
    tail.closeSubpath();
    QLinearGradient tailFill(QPointF(20, 200), QPointF(92, 240));
    tailFill.setColorAt(0, kPink);
    tailFill.setColorAt(1, kViolet);
    painter.setBrush(tailFill);
    painter.drawPath(tail);

    // Feet.
    painter.setPen(QPen(kAmber.darker(110), 7, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(120, 270), QPointF(114, 296));
    painter.drawLine(QPointF(152, 270), QPointF(150, 296));
    painter.setPen(Qt::NoPen);

    // Body and head as one round shape.
    QPainterPath body;
    body.addEllipse(QPointF(132, 212), 80, 68);
    QPainterPath head;
    head.addEllipse(QPointF(176, 152), 50, 48);
    const QPainterPath whole = body.united(head);
    QRadialGradient bodyFill(QPointF(150, 150), 150);
    bodyFill.setColorAt(0, QColor(0x9D, 0x93, 0xF8));
    bodyFill.setColorAt(1, QColor(0x63, 0x55, 0xE0));
    painter.setBrush(bodyFill);
    painter.drawPath(whole);

    // Belly.
    QLinearGradient belly(QPointF(150, 190), QPointF(150, 272));
    belly.setColorAt(0, QColor(0xF1, 0xFB, 0xF8));
    belly.setColorAt(1, QColor(0xD5, 0xF2, 0xEA));
    painter.setBrush(belly);
    painter.drawEllipse(QPointF(160, 228), 50, 42);

    // Cheek, eye and beak.
    painter.setBrush(QColor(kPink.red(), kPink.green(), kPink.blue(), 150));
    painter.drawEllipse(QPointF(196, 176), 12, 8);
    painter.setBrush(kInk);
    painter.drawEllipse(QPointF(196, 144), 9, 10);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(199, 140), 3.2, 3.2);
    QPainterPath beak(QPointF(220, 148));
    beak.quadTo(QPointF(250, 152), QPointF(252, 160));
    beak.quadTo(QPointF(240, 168), QPointF(220, 168));
    beak.closeSubpath();
    painter.setBrush(kAmber);
    painter.drawPath(beak);
}

// The app icon: a circular code in white rings on a violet-to-sky tile (dark: on the dark panel, in colour).
QImage appIcon(bool dark) {
    constexpr int kSize = 512;
    QImage image = canvas(kSize, kSize);
    paint(image, [dark](QPainter& painter) {
        QPainterPath tile;
        tile.addRoundedRect(QRectF(0, 0, kSize, kSize), 116, 116);
        QLinearGradient fill(QPointF(0, 0), QPointF(kSize, kSize));
        fill.setColorAt(0, dark ? QColor(0x3A, 0x33, 0x52) : kViolet);
        fill.setColorAt(1, dark ? QColor(0x1A, 0x16, 0x24) : kSky);
        painter.fillPath(tile, fill);
        QRadialGradient glow(QPointF(kSize * 0.2, kSize * 0.15), kSize * 0.7);
        glow.setColorAt(0, dark ? QColor(0x7C, 0x6F, 0xF0, 90) : QColor(0xF3, 0x8F, 0xB6, 120));
        glow.setColorAt(1, Qt::transparent);
        painter.fillPath(tile, glow);

        const QPointF centre(kSize / 2.0, kSize / 2.0);
        const QColor ringColour = dark ? QColor(0xC9, 0xC2, 0xFF) : Qt::white;
        // Three rings of data arcs whose gaps vary, as on the product's circular codes.
        const struct {
            qreal radius;
            qreal width;
            int segments;
            int alpha;
        } rings[] = {{190, 26, 11, 255}, {140, 24, 8, 235}, {92, 22, 6, 215}};
        for (const auto& ring : rings) {
            QColor colour = ringColour;
            colour.setAlpha(ring.alpha);
            painter.setPen(QPen(colour, ring.width, Qt::SolidLine, Qt::RoundCap));
            const QRectF box(centre.x() - ring.radius, centre.y() - ring.radius, 2 * ring.radius, 2 * ring.radius);
            const qreal step = 360.0 / ring.segments;
            for (int i = 0; i < ring.segments; ++i) {
                const qreal span = step * (0.45 + 0.3 * ((i * 7 + ring.segments) % 5) / 4.0);
                painter.drawArc(box, qRound((90 + i * step) * 16), qRound(span * 16));
            }
        }
        // The marker dots of the code, in teal.
        painter.setPen(Qt::NoPen);
        painter.setBrush(kTeal);
        for (const qreal angle : {-40.0, 80.0, 200.0}) {
            const qreal radians = qDegreesToRadians(angle);
            painter.drawEllipse(centre + QPointF(std::cos(radians), std::sin(radians)) * 226, 14, 14);
        }
        // Centre: a solid disc with a keyhole.
        painter.setBrush(ringColour);
        painter.drawEllipse(centre, 48, 48);
        painter.setBrush(dark ? QColor(0x2E, 0x2A, 0x38) : kViolet);
        painter.drawEllipse(centre + QPointF(0, -10), 14, 14);
        QPainterPath keyhole(centre + QPointF(-9, -4));
        keyhole.lineTo(centre + QPointF(9, -4));
        keyhole.lineTo(centre + QPointF(13, 26));
        keyhole.lineTo(centre + QPointF(-13, 26));
        keyhole.closeSubpath();
        painter.drawPath(keyhole);
    });
    return image;
}

}  // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zelvio-artwork <source root>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString birds = root + "/src/ui_kit/images/bird_loader/";

    QImage farWing = canvas(kBirdWidth, kBirdHeight);
    paint(farWing, drawFarWing);
    QImage body = canvas(kBirdWidth, kBirdHeight);
    paint(body, drawBody);
    QImage nearWing = canvas(kBirdWidth, kBirdHeight);
    paint(nearWing, drawNearWing);

    const bool ok = save(farWing, birds + "bird_loader_wing_left.png") && save(body, birds + "bird_loader_body.png") &&
                    save(nearWing, birds + "bird_loader_wing_right.png") &&
                    save(appIcon(false), root + "/assets/icons/zelvio-app-icon.png") &&
                    save(appIcon(true), root + "/assets/icons/zelvio-app-icon-dark.png");
    return ok ? 0 : 1;
}
