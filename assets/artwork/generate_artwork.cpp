// Draws the committed artwork: the three layers of the loading bird, the app icon in its light and dark
// variants and the light one as SVG. Run it after changing a drawing:  zelvio-artwork <source root>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QTextStream>
#include <QtMath>

#include <cstdio>
#include <functional>
#include <span>
#include <utility>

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

// The app icon: a circular code in white rings on a violet-to-sky tile (dark: on the dark panel, in colour). The
// PNG painter and the SVG writer share these measures.
constexpr int kIconSize = 512;
constexpr qreal kIconCorner = 116;
const QPointF kIconCentre(kIconSize / 2.0, kIconSize / 2.0);
const QPointF kGlowCentre(kIconSize * 0.2, kIconSize * 0.15);
constexpr qreal kGlowRadius = kIconSize * 0.7;
const QColor kGlow(0xF3, 0x8F, 0xB6, 120);

// Three rings of data arcs whose gaps vary, as on the product's circular codes.
struct IconRing {
    qreal radius;
    qreal width;
    int segments;
    int alpha;
};
constexpr IconRing kIconRings[] = {{190, 26, 11, 255}, {140, 24, 8, 235}, {92, 22, 6, 215}};

// Start and span of a ring's segment in sixteenths of a degree, counter-clockwise from three o'clock
// (QPainter::drawArc).
std::pair<int, int> segmentArc(const IconRing& ring, int i) {
    const qreal step = 360.0 / ring.segments;
    const qreal span = step * (0.45 + 0.3 * ((i * 7 + ring.segments) % 5) / 4.0);
    return {qRound((90 + i * step) * 16), qRound(span * 16)};
}

// The code's marker dots, in teal, and the centre: a solid disc with a keyhole.
constexpr qreal kMarkerAngles[] = {-40.0, 80.0, 200.0};
constexpr qreal kMarkerDistance = 226;
constexpr qreal kMarkerRadius = 14;
constexpr qreal kDiscRadius = 48;
const QPointF kKeyholeCentre(0, -10);
constexpr qreal kKeyholeRadius = 14;
const QPointF kKeyholeShaft[] = {{-9, -4}, {9, -4}, {13, 26}, {-13, 26}};

QPointF markerAt(qreal angle) {
    const qreal radians = qDegreesToRadians(angle);
    return kIconCentre + QPointF(std::cos(radians), std::sin(radians)) * kMarkerDistance;
}

QImage appIcon(bool dark) {
    QImage image = canvas(kIconSize, kIconSize);
    paint(image, [dark](QPainter& painter) {
        QPainterPath tile;
        tile.addRoundedRect(QRectF(0, 0, kIconSize, kIconSize), kIconCorner, kIconCorner);
        QLinearGradient fill(QPointF(0, 0), QPointF(kIconSize, kIconSize));
        fill.setColorAt(0, dark ? QColor(0x3A, 0x33, 0x52) : kViolet);
        fill.setColorAt(1, dark ? QColor(0x1A, 0x16, 0x24) : kSky);
        painter.fillPath(tile, fill);
        QRadialGradient glow(kGlowCentre, kGlowRadius);
        glow.setColorAt(0, dark ? QColor(0x7C, 0x6F, 0xF0, 90) : kGlow);
        glow.setColorAt(1, Qt::transparent);
        painter.fillPath(tile, glow);

        const QColor ringColour = dark ? QColor(0xC9, 0xC2, 0xFF) : Qt::white;
        for (const auto& ring : kIconRings) {
            QColor colour = ringColour;
            colour.setAlpha(ring.alpha);
            painter.setPen(QPen(colour, ring.width, Qt::SolidLine, Qt::RoundCap));
            const QRectF box(kIconCentre.x() - ring.radius, kIconCentre.y() - ring.radius, 2 * ring.radius,
                             2 * ring.radius);
            for (int i = 0; i < ring.segments; ++i) {
                const auto [start, span] = segmentArc(ring, i);
                painter.drawArc(box, start, span);
            }
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(kTeal);
        for (const qreal angle : kMarkerAngles) painter.drawEllipse(markerAt(angle), kMarkerRadius, kMarkerRadius);
        painter.setBrush(ringColour);
        painter.drawEllipse(kIconCentre, kDiscRadius, kDiscRadius);
        painter.setBrush(dark ? QColor(0x2E, 0x2A, 0x38) : kViolet);
        painter.drawEllipse(kIconCentre + kKeyholeCentre, kKeyholeRadius, kKeyholeRadius);
        QPainterPath keyhole(kIconCentre + kKeyholeShaft[0]);
        for (const QPointF& corner : std::span(kKeyholeShaft).subspan(1)) keyhole.lineTo(kIconCentre + corner);
        keyhole.closeSubpath();
        painter.drawPath(keyhole);
    });
    return image;
}

// The light icon as SVG, for the desktop's scalable icon theme.
QString appIconSvg() {
    const auto number = [](qreal value) {
        return QString::number(value, 'f', 2).remove(QRegularExpression("\\.?0+$"));
    };
    const auto point = [&](QPointF p) { return number(p.x()) + ',' + number(p.y()); };
    const auto colour = [](const QColor& c) { return c.name(QColor::HexRgb).toUpper(); };
    QString svg;
    QTextStream out(&svg);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kIconSize << "\" height=\"" << kIconSize
        << "\" viewBox=\"0 0 " << kIconSize << ' ' << kIconSize << "\">\n"
        << "  <defs>\n"
        << "    <linearGradient id=\"fill\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"" << kIconSize
        << "\" y2=\"" << kIconSize << "\">\n"
        << "      <stop offset=\"0\" stop-color=\"" << colour(kViolet) << "\"/>\n"
        << "      <stop offset=\"1\" stop-color=\"" << colour(kSky) << "\"/>\n"
        << "    </linearGradient>\n"
        << "    <radialGradient id=\"glow\" gradientUnits=\"userSpaceOnUse\" cx=\"" << number(kGlowCentre.x())
        << "\" cy=\"" << number(kGlowCentre.y()) << "\" r=\"" << number(kGlowRadius) << "\">\n"
        << "      <stop offset=\"0\" stop-color=\"" << colour(kGlow) << "\" stop-opacity=\"" << number(kGlow.alphaF())
        << "\"/>\n"
        << "      <stop offset=\"1\" stop-color=\"" << colour(kGlow) << "\" stop-opacity=\"0\"/>\n"
        << "    </radialGradient>\n"
        << "  </defs>\n";
    for (const char* paint : {"url(#fill)", "url(#glow)"}) {
        out << "  <rect width=\"" << kIconSize << "\" height=\"" << kIconSize << "\" rx=\"" << number(kIconCorner)
            << "\" fill=\"" << paint << "\"/>\n";
    }
    // Qt's angles turn counter-clockwise with y up; on the screen's y-down that is SVG's sweep flag 0.
    const auto onCircle = [&](qreal radius, int sixteenths) {
        const qreal radians = qDegreesToRadians(sixteenths / 16.0);
        return kIconCentre + QPointF(std::cos(radians), -std::sin(radians)) * radius;
    };
    out << "  <g fill=\"none\" stroke=\"#FFFFFF\" stroke-linecap=\"round\">\n";
    for (const auto& ring : kIconRings) {
        out << "    <path stroke-width=\"" << number(ring.width) << "\" stroke-opacity=\"" << number(ring.alpha / 255.0)
            << "\" d=\"";
        for (int i = 0; i < ring.segments; ++i) {
            const auto [start, span] = segmentArc(ring, i);
            out << (i ? " " : "") << 'M' << point(onCircle(ring.radius, start)) << " A" << number(ring.radius) << ','
                << number(ring.radius) << " 0 0 0 " << point(onCircle(ring.radius, start + span));
        }
        out << "\"/>\n";
    }
    out << "  </g>\n";
    for (const qreal angle : kMarkerAngles) {
        const QPointF at = markerAt(angle);
        out << "  <circle cx=\"" << number(at.x()) << "\" cy=\"" << number(at.y()) << "\" r=\"" << number(kMarkerRadius)
            << "\" fill=\"" << colour(kTeal) << "\"/>\n";
    }
    const QPointF keyhole = kIconCentre + kKeyholeCentre;
    out << "  <circle cx=\"" << number(kIconCentre.x()) << "\" cy=\"" << number(kIconCentre.y()) << "\" r=\""
        << number(kDiscRadius) << "\" fill=\"#FFFFFF\"/>\n"
        << "  <circle cx=\"" << number(keyhole.x()) << "\" cy=\"" << number(keyhole.y()) << "\" r=\""
        << number(kKeyholeRadius) << "\" fill=\"" << colour(kViolet) << "\"/>\n"
        << "  <polygon points=\"";
    for (std::size_t i = 0; i < std::size(kKeyholeShaft); ++i)
        out << (i ? " " : "") << point(kIconCentre + kKeyholeShaft[i]);
    out << "\" fill=\"" << colour(kViolet) << "\"/>\n"
        << "</svg>\n";
    return svg;
}

bool saveText(const QString& text, const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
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
                    save(appIcon(true), root + "/assets/icons/zelvio-app-icon-dark.png") &&
                    saveText(appIconSvg(), root + "/assets/icons/zelvio-app-icon.svg");
    return ok ? 0 : 1;
}
