/*
 * Cuts a square out of a gray picture round the mean of three marker centres and resamples it by
 * nearest neighbour to a fixed side. Source columns are worked out once up front; each output row
 * then picks one source row, and every pixel copied goes through the contrast table. Where the
 * square hangs over the picture's edge, the border pixels repeat.
 */
#include "visual_code/normalize.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "visual_code/rounding.h"
#include "visual_code/threshold.h"

namespace zelvio {
namespace {

constexpr double kReachFactor = 1.14;
constexpr double kMinReach = 20;

// Source index for output index i, clamped into 0..limit - 1.
int sourceIndex(int start, int side, int i, int limit) {
    // Takes the middle of each output pixel, in 64-bit integers: with side 600, i = 0 gives 600 /
    // 2400 = 0 and i = 1199 gives 1439400 / 2400 = 599.
    const std::int64_t offset = (2 * static_cast<std::int64_t>(i) + 1) * side / (2 * std::int64_t{kNormalizedSide});
    return static_cast<int>(std::clamp<std::int64_t>(start + offset, 0, limit - 1));
}

}  // namespace

std::optional<GrayImage> normalizeFromMarkers(const GrayImage& gray, const Triple& triple) {
    const Point center{(triple[0].x + triple[1].x + triple[2].x) / 3, (triple[0].y + triple[1].y + triple[2].y) / 3};
    double farthest = 0;
    for (const Blob& blob : triple) farthest = std::max(farthest, distXY(center, blob.center()));
    const double reach = kReachFactor * farthest;
    if (reach < kMinReach) return std::nullopt;
    const int side = roundToInt(2 * reach);
    const int left = roundToInt(center.x - reach);
    const int top = roundToInt(center.y - reach);

    std::vector<int> columns(kNormalizedSide);
    for (int j = 0; j < kNormalizedSide; ++j)
        columns[static_cast<std::size_t>(j)] = sourceIndex(left, side, j, gray.width);
    GrayImage out{kNormalizedSide, kNormalizedSide,
                  std::vector<std::uint8_t>(std::size_t{kNormalizedSide} * kNormalizedSide)};
    // Boosted while copying: the same values as contrastBoost of the copy, in one pass.
    const auto& boost = contrastBoostTable();
    std::uint8_t* target = out.pixels.data();
    for (int i = 0; i < kNormalizedSide; ++i) {
        const int row = sourceIndex(top, side, i, gray.height);
        for (const int column : columns) *target++ = boost[gray.at(column, row)];
    }
    return out;
}

}  // namespace zelvio
