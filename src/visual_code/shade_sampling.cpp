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
// Paper and ink are the extremes of the blocks around a pixel: blocks of this share of the shorter side (a few
// dots across), and their eight neighbours. A glare band lifts paper and ink alike, so darkness is measured
// between the two where the dot lies.
constexpr double kBlockShare = 1.0 / 40;
constexpr int kMinBlockSide = 4;
constexpr int kMinContrast = 16;
// About three rings' worth of dots on either side: both kinds are among them, and light changes little.
constexpr std::size_t kNeighbourCount = 24;
// Neighbours whose darkness hardly differs hold one kind only: they keep the split of all dots.
constexpr int kMinNeighbourSpread = 60;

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

SlotNeighbours slotNeighbours(std::span<const SlotDirection> slots) {
    SlotNeighbours neighbours(slots.size());
    std::vector<std::pair<double, std::uint16_t>> byDistance;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        byDistance.clear();
        for (std::size_t j = 0; j < slots.size(); ++j) {
            if (j != i) byDistance.emplace_back(distXY(slotPoint(slots[i]), slotPoint(slots[j])), j);
        }
        const std::size_t count = std::min(kNeighbourCount, byDistance.size());
        std::partial_sort(byDistance.begin(), byDistance.begin() + static_cast<std::ptrdiff_t>(count),
                          byDistance.end());
        for (std::size_t k = 0; k < count; ++k) neighbours[i].push_back(byDistance[k].second);
    }
    return neighbours;
}

DotReading splitByNeighbours(const DotReading& reading, const SlotNeighbours& neighbours) {
    constexpr int kMiddle = kDarknessScale / 2;
    DotReading local = reading;
    std::vector<int> values;
    for (std::size_t i = 0; i < reading.darkness.size() && i < neighbours.size(); ++i) {
        values.clear();
        values.push_back(reading.darkness[i]);
        for (const std::uint16_t j : neighbours[i]) values.push_back(reading.darkness[j]);
        std::sort(values.begin(), values.end());
        // The middle between the means of the lighter and the darker half.
        const std::size_t half = values.size() / 2;
        double lower = 0;
        double upper = 0;
        for (std::size_t k = 0; k < half; ++k) lower += values[k];
        for (std::size_t k = half; k < values.size(); ++k) upper += values[k];
        lower /= static_cast<double>(half);
        upper /= static_cast<double>(values.size() - half);
        const int split = upper - lower < kMinNeighbourSpread ? reading.split : roundToInt((lower + upper) / 2);
        local.darkness[i] = std::clamp(kMiddle + reading.darkness[i] - split, 0, kDarknessScale);
    }
    local.split = kMiddle;
    local.codeword.assign(local.codeword.size(), 0);
    for (std::size_t i = 0; i < local.darkness.size(); ++i) {
        if (local.darkness[i] > local.split) local.codeword[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    }
    return local;
}

double clarity(const DotReading& reading) {
    double count[2] = {0, 0};
    double sum[2] = {0, 0};
    double squares = 0;
    for (const int value : reading.darkness) {
        const int side = value > reading.split ? 1 : 0;
        count[side] += 1;
        sum[side] += value;
        squares += static_cast<double>(value) * value;
    }
    const double total = count[0] + count[1];
    if (count[0] == 0 || count[1] == 0) return 0;
    const double mean = (sum[0] + sum[1]) / total;
    const double variance = squares / total - mean * mean;
    const double difference = sum[1] / count[1] - sum[0] / count[0];
    const double between = count[0] * count[1] / (total * total) * difference * difference;
    return variance > 0 ? between / variance : 0;
}

Homography asHomography(const AffineFit& fit) {
    return {fit.a, fit.b, fit.c, fit.d, fit.e, fit.f, 0, 0};
}

double dotPitch(const Homography& fit) {
    return distXY(mapHomography(fit, {VisualCodeFormat::kDotPitch, 0}), mapHomography(fit, {0, 0}));
}

ShadeReader::ShadeReader(const GrayImage& gray)
    : gray_(gray),
      blockSide_(std::max(kMinBlockSide, roundToInt(std::min(gray.width, gray.height) * kBlockShare))),
      blockColumns_((gray.width + blockSide_ - 1) / blockSide_) {
    const int rows = (gray.height + blockSide_ - 1) / blockSide_;
    const std::size_t blocks = static_cast<std::size_t>(rows) * static_cast<std::size_t>(blockColumns_);
    // Extremes of the image smoothed over 3 × 3 pixels, so that single noisy pixels do not count.
    const GrayImage smooth = boxMean(gray, 1);
    std::vector<std::uint8_t> high(blocks, 0);
    std::vector<std::uint8_t> low(blocks, 255);
    for (int y = 0; y < gray.height; ++y) {
        const std::uint8_t* row = smooth.pixels.data() + static_cast<std::size_t>(y) * gray.width;
        const std::size_t first = block(0, y);
        for (int bx = 0; bx < blockColumns_; ++bx) {
            const auto from = row + static_cast<std::ptrdiff_t>(bx) * blockSide_;
            const auto to = row + std::min(gray.width, (bx + 1) * blockSide_);
            const auto [darkest, lightest] = std::minmax_element(from, to);
            const std::size_t b = first + static_cast<std::size_t>(bx);
            high[b] = std::max(high[b], *lightest);
            low[b] = std::min(low[b], *darkest);
        }
    }
    paper_.assign(blocks, 0);
    ink_.assign(blocks, 255);
    for (int by = 0; by < rows; ++by) {
        for (int bx = 0; bx < blockColumns_; ++bx) {
            const std::size_t b = static_cast<std::size_t>(by) * static_cast<std::size_t>(blockColumns_) + bx;
            for (int ny = std::max(0, by - 1); ny <= std::min(rows - 1, by + 1); ++ny) {
                for (int nx = std::max(0, bx - 1); nx <= std::min(blockColumns_ - 1, bx + 1); ++nx) {
                    const std::size_t n = static_cast<std::size_t>(ny) * static_cast<std::size_t>(blockColumns_) + nx;
                    paper_[b] = std::max(paper_[b], high[n]);
                    ink_[b] = std::min(ink_[b], low[n]);
                }
            }
        }
    }
}

// Bilinear between the four nearest pixels; the edge pixels repeat beyond the picture (and stand for a point
// that a degenerate fit sends nowhere).
double ShadeReader::shadeAt(Point p) const {
    const auto inside = [](double value, int size) {
        return value == value ? std::clamp(value, 0.0, static_cast<double>(size - 1)) : 0.0;
    };
    const double x = inside(p.x, gray_.width);
    const double y = inside(p.y, gray_.height);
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

// Where the dot's shade lies between the paper (0) and the ink (1000) around it.
int ShadeReader::darknessAt(Point p, double pitch) const {
    const double step = kShadeSpread * pitch;
    const double shade = (shadeAt(p) + shadeAt({p.x - step, p.y}) + shadeAt({p.x + step, p.y}) +
                          shadeAt({p.x, p.y - step}) + shadeAt({p.x, p.y + step})) /
                         5;
    const int x = std::clamp(roundToInt(p.x), 0, gray_.width - 1);
    const int y = std::clamp(roundToInt(p.y), 0, gray_.height - 1);
    const int paper = paperAt(x, y);
    const int range = std::max(kMinContrast, paper - inkAt(x, y));
    return std::clamp(roundToInt((paper - shade) * kDarknessScale / range), 0, kDarknessScale);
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
        const double paper = paperAt(cx, cy);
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
