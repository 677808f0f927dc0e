#include "visual_code/shade_sampling.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "visual_code/format.h"
#include "visual_code/rounding.h"
#include "visual_code/threshold.h"

namespace zelvio {
namespace {

// A dot's shade is the mean of its center and four points this share of the pitch away: blur spreads a large
// dot, noise jitters single pixels.
constexpr double kShadeSpread = 0.2;
// The shade centroid of a large dot is looked for within this share of the pitch.
constexpr double kCentroidReach = 0.45;
// Dots this far above the split (as a share of it) are sure enough to steer the fit.
constexpr double kSureMargin = 0.5;
constexpr std::size_t kMinRefinePoints = 24;

struct Correspondence {
    Point code;
    Point image;
};

// Least squares over all correspondences, with the image points moved and scaled to around the unit square
// first so that the normal equations stay well conditioned.
std::optional<Homography> fitHomography(std::span<const Correspondence> pairs) {
    Point mean{};
    for (const Correspondence& pair : pairs) {
        mean.x += pair.image.x;
        mean.y += pair.image.y;
    }
    mean.x /= static_cast<double>(pairs.size());
    mean.y /= static_cast<double>(pairs.size());
    double spread = 0;
    for (const Correspondence& pair : pairs) spread += distXY(pair.image, mean);
    spread /= static_cast<double>(pairs.size());
    if (spread <= 0) return std::nullopt;

    Matrix8 normal{};
    std::array<double, 8> right{};
    const auto add = [&](const std::array<double, 8>& row, double value) {
        for (std::size_t i = 0; i < 8; ++i) {
            for (std::size_t j = 0; j < 8; ++j) normal[i][j] += row[i] * row[j];
            right[i] += row[i] * value;
        }
    };
    for (const Correspondence& pair : pairs) {
        const auto [x, y] = pair.code;
        const double X = (pair.image.x - mean.x) / spread;
        const double Y = (pair.image.y - mean.y) / spread;
        add({x, y, 1, 0, 0, 0, -x * X, -y * X}, X);
        add({0, 0, 0, x, y, 1, -x * Y, -y * Y}, Y);
    }
    const std::optional<std::array<double, 8>> h = solveLinear(normal, right);
    if (!h) return std::nullopt;
    const auto& n = *h;
    // Back to pixels: scale by the spread and move by the mean.
    return Homography{spread * n[0] + mean.x * n[6],
                      spread * n[1] + mean.x * n[7],
                      spread * n[2] + mean.x,
                      spread * n[3] + mean.y * n[6],
                      spread * n[4] + mean.y * n[7],
                      spread * n[5] + mean.y,
                      n[6],
                      n[7]};
}

Point slotPoint(const SlotDirection& slot) {
    return {slot.radius * slot.cosAngle, slot.radius * slot.sinAngle};
}

}  // namespace

Homography asHomography(const AffineFit& fit) {
    return {fit.a, fit.b, fit.c, fit.d, fit.e, fit.f, 0, 0};
}

double dotPitch(const Homography& fit) {
    return distXY(mapHomography(fit, {VisualCodeFormat::kDotPitch, 0}), mapHomography(fit, {0, 0}));
}

ShadeReader::ShadeReader(const GrayImage& gray, const GrayImage& paper) : gray_(gray), background_(paper) {}

// Bilinear between the four nearest pixels; the edge pixels repeat beyond the picture.
double ShadeReader::shadeAt(Point p) const {
    const double x = std::clamp(p.x, 0.0, static_cast<double>(gray_.width - 1));
    const double y = std::clamp(p.y, 0.0, static_cast<double>(gray_.height - 1));
    const int x0 = static_cast<int>(x);
    const int y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, gray_.width - 1);
    const int y1 = std::min(y0 + 1, gray_.height - 1);
    const double fx = x - x0;
    const double fy = y - y0;
    const double top = gray_.at(x0, y0) * (1 - fx) + gray_.at(x1, y0) * fx;
    const double bottom = gray_.at(x0, y1) * (1 - fx) + gray_.at(x1, y1) * fx;
    return top * (1 - fy) + bottom * fy;
}

// Per mille of the paper's brightness that the dot takes away.
int ShadeReader::darknessAt(Point p, double pitch) const {
    const double step = kShadeSpread * pitch;
    const double shade = (shadeAt(p) + shadeAt({p.x - step, p.y}) + shadeAt({p.x + step, p.y}) +
                          shadeAt({p.x, p.y - step}) + shadeAt({p.x, p.y + step})) /
                         5;
    const int x = std::clamp(roundToInt(p.x), 0, gray_.width - 1);
    const int y = std::clamp(roundToInt(p.y), 0, gray_.height - 1);
    const double paper = std::max(1, static_cast<int>(background_.at(x, y)));
    return std::clamp(roundToInt((paper - shade) * kDarknessScale / paper), 0, kDarknessScale);
}

DotReading ShadeReader::read(const Homography& fit, std::span<const SlotDirection> slots) const {
    const double pitch = dotPitch(fit);
    DotReading reading;
    reading.darkness.reserve(slots.size());
    reading.centers.reserve(slots.size());
    for (const SlotDirection& slot : slots) {
        const Point at = mapHomography(fit, slotPoint(slot));
        reading.centers.push_back(at);
        reading.darkness.push_back(darknessAt(at, pitch));
    }
    reading.split = otsuSplit(reading.darkness);
    reading.codeword.assign((slots.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < reading.darkness.size(); ++i) {
        if (reading.darkness[i] > reading.split) reading.codeword[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    }
    return reading;
}

std::optional<Homography> ShadeReader::refine(const Homography& fit, const DotReading& reading,
                                              std::span<const SlotDirection> slots) const {
    const double pitch = dotPitch(fit);
    const int reach = std::max(1, roundToInt(kCentroidReach * pitch));
    const double sure = reading.split * (1 + kSureMargin);
    std::vector<Correspondence> pairs;
    for (std::size_t i = 0; i < slots.size() && i < reading.centers.size(); ++i) {
        if (reading.darkness[i] < sure) continue;
        const Point at = reading.centers[i];
        const int cx = roundToInt(at.x);
        const int cy = roundToInt(at.y);
        if (cx - reach < 0 || cy - reach < 0 || cx + reach >= gray_.width || cy + reach >= gray_.height) continue;
        const double paper = background_.at(cx, cy);
        double weight = 0;
        double sumX = 0;
        double sumY = 0;
        for (int y = cy - reach; y <= cy + reach; ++y) {
            for (int x = cx - reach; x <= cx + reach; ++x) {
                const double w = std::max(0.0, paper - gray_.at(x, y));
                weight += w;
                sumX += w * x;
                sumY += w * y;
            }
        }
        if (weight > 0) pairs.push_back({slotPoint(slots[i]), {sumX / weight, sumY / weight}});
    }
    if (pairs.size() < kMinRefinePoints) return std::nullopt;
    return fitHomography(pairs);
}

}  // namespace zelvio
