/*
 * Turns a gray image into a short list of ink blobs that may be markers. inkComponents packs a row
 * into bits, cuts it into runs, joins runs that touch across rows, and keeps the components whose
 * area, fill and aspect pass the limits. turnedBlobs derives blob centers for a quarter turn from
 * sums alone, so the pixels are scanned once per threshold however many turns are asked for.
 * MarkerSearch fills its levels in the constructor, and candidates only reads them, merging the
 * levels' blobs into one list.
 */
#include "visual_code/markers.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "visual_code/ink_bits.h"
#include "visual_code/rounding.h"

namespace zelvio {
namespace {

constexpr double kMinAspect = 0.5;
constexpr double kMaxAspect = 2.0;
constexpr int kThresholdStep = 25;
// Merge distance as a share of the square root of the pixel count: 20 pixels in a 1000 × 1000
// image.
constexpr double kMergeShare = 0.02;

// A horizontal run of ink pixels, columns first..last inclusive.
struct Run {
    int y;
    int first;
    int last;
};

struct Extent {
    std::int64_t count = 0;
    std::int64_t sumX = 0;
    std::int64_t sumY = 0;
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    // Extreme pixels in the four scan orders (see InkComponent::firstPixel), as (x, y).
    std::array<int, 2> topLeft{}, leftBottom{}, bottomRight{}, rightTop{};

    void add(const Run& run) {
        const std::int64_t length = run.last - run.first + 1;
        // The first run sets the extremes; otherwise the zeros they start with would count as a
        // pixel at (0, 0).
        if (count == 0) {
            minX = run.first;
            maxX = run.last;
            minY = maxY = run.y;
            topLeft = leftBottom = {run.first, run.y};
            bottomRight = rightTop = {run.last, run.y};
        }
        count += length;
        // Sum of consecutive columns: 3..6 gives (3 + 6) * 4 / 2 = 18. The halving is exact, since
        // an odd length makes first + last even.
        sumX += (static_cast<std::int64_t>(run.first) + run.last) * length / 2;
        sumY += static_cast<std::int64_t>(run.y) * length;
        minX = std::min(minX, run.first);
        maxX = std::max(maxX, run.last);
        minY = std::min(minY, run.y);
        maxY = std::max(maxY, run.y);
        if (run.y < topLeft[1] || (run.y == topLeft[1] && run.first < topLeft[0])) topLeft = {run.first, run.y};
        if (run.first < leftBottom[0] || (run.first == leftBottom[0] && run.y > leftBottom[1]))
            leftBottom = {run.first, run.y};
        if (run.y > bottomRight[1] || (run.y == bottomRight[1] && run.last > bottomRight[0]))
            bottomRight = {run.last, run.y};
        if (run.last > rightTop[0] || (run.last == rightTop[0] && run.y < rightTop[1])) rightTop = {run.last, run.y};
    }

    // The area test comes first and both its bounds are inclusive. Fill is the inked share of the
    // bounding box, so thin or hollow shapes fail it.
    bool plausible(std::int64_t minArea, std::int64_t maxArea, double minFill) const {
        if (count < minArea || count > maxArea) return false;
        const double boxWidth = maxX - minX + 1;
        const double boxHeight = maxY - minY + 1;
        const double fill = static_cast<double>(count) / (boxWidth * boxHeight);
        const double aspect = boxWidth / boxHeight;
        return fill >= minFill && aspect >= kMinAspect && aspect <= kMaxAspect;
    }
};

// Union-find over run indices. A parent is never larger than its child, so a set's root is its
// earliest run; the numbering of extents in inkComponents relies on that.
class DisjointSets {
public:
    std::size_t add() {
        parent_.push_back(parent_.size());
        return parent_.size() - 1;
    }
    std::size_t find(std::size_t i) {
        while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
        return i;
    }
    void join(std::size_t a, std::size_t b) {
        a = find(a);
        b = find(b);
        if (a != b) parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<std::size_t> parent_;
};

// The first pixel at or after `from` whose bit is `ink`, or `width` when there is none. The bits past the
// row's end are 0, and one spare zero word follows.
int nextPixel(std::span<const std::uint64_t> words, int from, int width, bool ink) {
    // Looking for a non-ink pixel inverts the word, which turns the zero bits past the row's end
    // into ones: a run reaching the edge of a 100-pixel row ends at bit 36 of word 1, which is
    // 100.
    const auto word = [&](std::size_t i) { return ink ? littleEndian(words[i]) : ~littleEndian(words[i]); };
    std::size_t index = static_cast<std::size_t>(from) / 64;
    // Masks off the pixels before `from` in its word; later words are taken whole.
    std::uint64_t bits = word(index) & (~std::uint64_t{0} << (from % 64));
    while (bits == 0) {
        if (++index * 64 >= static_cast<std::size_t>(width)) return width;
        bits = word(index);
    }
    return std::min(width, static_cast<int>(index * 64) + std::countr_zero(bits));
}

}  // namespace

// Runs of ink joined row by row: two runs touch when they overlap or meet diagonally.
std::vector<InkComponent> inkComponents(const GrayImage& gray, int threshold, const ComponentLimits& limits) {
    const int w = gray.width;
    const int h = gray.height;
    std::vector<Run> runs;
    DisjointSets sets;
    std::size_t previousRow = 0;
    // Rounded up past the row, so that a search starting at x = w still reads a valid word: with w
    // = 128 it reads word 2. packInkRow never writes that word, so it stays 0.
    std::vector<std::uint64_t> rowBits(static_cast<std::size_t>(w) / 64 + 2, 0);
    for (int y = 0; y < h; ++y) {
        packInkRow({gray.pixels.data() + static_cast<std::size_t>(y) * w, static_cast<std::size_t>(w)}, threshold,
                   reinterpret_cast<std::uint8_t*>(rowBits.data()));
        const std::size_t rowStart = runs.size();
        // Runs from previousRow up to rowStart are those of the row directly above. Both rows are
        // sorted by column, so `above` only moves forward.
        std::size_t above = previousRow;
        for (int x = nextPixel(rowBits, 0, w, true); x < w; x = nextPixel(rowBits, x, w, true)) {
            const int first = x;
            x = nextPixel(rowBits, x, w, false);
            const Run run{y, first, x - 1};
            const std::size_t index = sets.add();
            runs.push_back(run);
            while (above < rowStart && runs[above].last < run.first - 1) ++above;
            // Uses its own index k because the last run joined here may also touch the next run of
            // this row. The + 1 admits diagonal contact: a run ending at column 5 meets one
            // starting at 6.
            for (std::size_t k = above; k < rowStart && runs[k].first <= run.last + 1; ++k) sets.join(index, k);
        }
        // Set even when the row had no ink; the range above is then empty for the next row, and
        // ink across a blank row is not joined.
        previousRow = rowStart;
    }

    // One extent per component, in the order of their first runs.
    std::vector<std::size_t> extentOf(runs.size());
    std::vector<Extent> extents;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::size_t root = sets.find(i);
        // The root is the first run of its set to come up, so its extent exists before any other
        // member looks it up.
        if (root == i) {
            extentOf[i] = extents.size();
            extents.emplace_back();
        }
        extents[extentOf[root]].add(runs[i]);
    }
    const double pixels = static_cast<double>(w) * h;
    // The fixed minimum takes over in small images, where the share comes to only a few pixels.
    const std::int64_t minArea = std::max<std::int64_t>(limits.minArea, roundToInt(pixels * limits.minAreaShare));
    const std::int64_t maxArea = roundToInt(pixels * limits.maxAreaShare);
    std::vector<InkComponent> components;
    for (const Extent& e : extents) {
        if (!e.plausible(minArea, maxArea, limits.minFill)) continue;
        // Each turn's first pixel, written as (row, column) of the turned image.
        components.push_back({e.count,
                              e.sumX,
                              e.sumY,
                              {{{e.topLeft[1], e.topLeft[0]},
                                {e.leftBottom[0], h - 1 - e.leftBottom[1]},
                                {h - 1 - e.bottomRight[1], w - 1 - e.bottomRight[0]},
                                {w - 1 - e.rightTop[0], e.rightTop[1]}}}});
    }
    return components;
}

void sortLargestFirst(std::vector<Blob>& blobs, std::size_t count) {
    std::stable_sort(blobs.begin(), blobs.end(), [](const Blob& a, const Blob& b) { return a.area > b.area; });
    if (blobs.size() > count) blobs.resize(count);
}

std::vector<Blob> turnedBlobs(std::span<const InkComponent> components, int quarterTurns, int width, int height,
                              std::size_t count) {
    // Brings any turn count into 0..3, negative ones included: -1 becomes 3.
    const int turns = ((quarterTurns % 4) + 4) % 4;
    std::vector<const InkComponent*> ordered;
    for (const InkComponent& c : components) ordered.push_back(&c);
    // Components share no pixels, so first pixels differ and the order is fully determined. It
    // settles ties in area, because sortLargestFirst is stable.
    std::sort(ordered.begin(), ordered.end(), [turns](const InkComponent* a, const InkComponent* b) {
        return a->firstPixel[turns] < b->firstPixel[turns];
    });
    std::vector<Blob> blobs;
    for (const InkComponent* c : ordered) {
        // Pixel sums in the turned image, exactly as a search of that image would add them up.
        std::int64_t sumX = c->sumX;
        std::int64_t sumY = c->sumY;
        switch (turns) {
            // One clockwise turn moves pixel (x, y) to (height - 1 - y, x), summed here over the
            // component: 3 pixels with sumY 12 in a height of 10 give 3 * 9 - 12 = 15, so mean row
            // 4 becomes mean column 5.
            case 1:
                sumX = c->count * (height - 1) - c->sumY;
                sumY = c->sumX;
                break;
            case 2:
                sumX = c->count * (width - 1) - c->sumX;
                sumY = c->count * (height - 1) - c->sumY;
                break;
            case 3:
                sumX = c->sumY;
                sumY = c->count * (width - 1) - c->sumX;
                break;
            default:
                break;
        }
        const double pixels = static_cast<double>(c->count);
        blobs.push_back(
            {static_cast<double>(sumX) / pixels, static_cast<double>(sumY) / pixels, static_cast<int>(c->count)});
    }
    sortLargestFirst(blobs, count);
    return blobs;
}

MarkerSearch::MarkerSearch(const GrayImage& gray, int threshold) : width_(gray.width), height_(gray.height) {
    int previous = -1;
    for (int step = 0; step < 3; ++step) {
        // Capped at the largest pixel value, and a repeated level is skipped: 240 gives 240 and
        // 255 only.
        const int t = std::min(threshold + step * kThresholdStep, 255);
        if (t == previous) continue;
        previous = t;
        levels_.push_back(inkComponents(gray, t));
    }
}

// Each level contributes at most kMaxBlobs blobs, darkest threshold first. A blob is compared with
// the first listed one within the merge distance and replaces it only when larger, so on equal
// area the lower threshold's version stays.
std::vector<Blob> MarkerSearch::candidates(int quarterTurns) const {
    const double merge = kMergeShare * std::sqrt(static_cast<double>(width_) * height_);
    std::vector<Blob> merged;
    for (const std::vector<InkComponent>& level : levels_) {
        for (const Blob& blob : turnedBlobs(level, quarterTurns, width_, height_)) {
            const auto near = std::find_if(merged.begin(), merged.end(), [&](const Blob& listed) {
                const double dx = listed.x - blob.x;
                const double dy = listed.y - blob.y;
                return dx * dx + dy * dy < merge * merge;
            });
            if (near == merged.end()) {
                merged.push_back(blob);
            } else if (blob.area > near->area) {
                *near = blob;
            }
        }
    }
    // Sorted again because replacements and additions from later levels break the order by size.
    sortLargestFirst(merged, kMaxBlobs);
    return merged;
}

std::vector<Blob> markerCandidates(const GrayImage& gray, int threshold) {
    return turnedBlobs(inkComponents(gray, threshold), 0, gray.width, gray.height);
}

// Scans the image at up to three thresholds for a single orientation; for several turns, one
// MarkerSearch kept by the caller avoids repeating those scans.
std::vector<Blob> markerCandidatesRobust(const GrayImage& gray, int threshold) {
    return MarkerSearch(gray, threshold).candidates(0);
}

}  // namespace zelvio
