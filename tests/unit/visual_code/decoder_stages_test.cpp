// The decoder's building blocks: thresholds, marker candidates, triples, crops and fits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>

#include "visual_code/format.h"
#include "visual_code/geometry.h"
#include "visual_code/ink_bits.h"
#include "visual_code/markers.h"
#include "visual_code/normalize.h"
#include "visual_code/pixels.h"
#include "visual_code/threshold.h"
#include "visual_code/triples.h"

namespace zelvio {
namespace {

// The pixel count is computed in std::size_t, because the first factor is widened before the
// multiplication.
GrayImage flat(int width, int height, std::uint8_t value) {
    return {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, value)};
}

// Nothing is clipped, so the rectangle must lie inside the image: a column past the right edge
// would land in the next row, and a row past the bottom would write outside the vector. The
// default value 0 is ink at every threshold.
void paint(GrayImage& image, int left, int top, int width, int height, std::uint8_t value = 0) {
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) image.pixels[static_cast<std::size_t>(y) * image.width + x] = value;
    }
}

// An image with one gray level offers no split, so both a light and a dark page must give the
// default of 127 and not their own level.
TEST(ThresholdTest, OtsuSplitsTwoLevelsAndDefaultsOnFlatImages) {
    EXPECT_EQ(otsu(flat(10, 10, 200).pixels), 127);
    EXPECT_EQ(otsu(flat(10, 10, 0).pixels), 127);
    GrayImage twoLevels = flat(10, 10, 220);
    // 30 pixels have level 30 and 70 have level 220, so every threshold from 30 to 219 splits them
    // equally well. Expecting 30 fixes two rules: the lowest of equal splits wins, and a pixel
    // equal to the threshold counts as dark.
    paint(twoLevels, 0, 0, 10, 3, 30);
    EXPECT_EQ(otsu(twoLevels.pixels), 30);  // the first level that separates them
}

// Covers the three ways a result is forced, which are 120 when all values are equal, a floor of 60
// and a ceiling of 700, and then one split that passes through unchanged.
TEST(ThresholdTest, OtsuSplitDefaultsAndStaysWithinItsBounds) {
    EXPECT_EQ(otsuSplit(std::vector<int>(808, 0)), 120);
    std::vector<int> values(808, 0);
    for (std::size_t i = 0; i < values.size(); i += 2) values[i] = 900;
    EXPECT_EQ(otsuSplit(values), 60);  // the best split, 0, is below the floor
    // The best split between 950 and 1000 is at least 950, so the ceiling of 700 decides the
    // result.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = i % 2 == 0 ? 1000 : 950;
    EXPECT_EQ(otsuSplit(values), 700);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = i % 2 == 0 ? 2000 : 300;  // clamped to 1000
    EXPECT_EQ(otsuSplit(values), 300);
}

// The expected numbers fit a gain of about 1.6 around 128: 100 is 28 below, 28 · 1.6 = 44.8, which
// gives 83, and 150 is 22 above, which gives 163. The ends 0 and 255 would leave the byte range
// and must be clamped, not wrapped.
TEST(ThresholdTest, ContrastBoostStretchesAroundTheMiddle) {
    GrayImage image{5, 1, {0, 100, 128, 150, 255}};
    EXPECT_EQ(contrastBoost(image).pixels, (std::vector<std::uint8_t>{0, 83, 128, 163, 255}));
}

// Eight pixels are compared per step without borrows between bytes: the values around 127/128 and the
// extremes are where such a comparison goes wrong.
TEST(InkBitsTest, EveryThresholdMatchesThePixelByPixelComparison) {
    std::vector<std::uint8_t> pixels;
    // 37 is odd, so any 256 consecutive steps visit each byte value once. The four assignments
    // below then put the critical values at chosen positions.
    for (int i = 0; i < 257; ++i) pixels.push_back(static_cast<std::uint8_t>((i * 37 + 11) % 256));
    pixels[3] = 0;
    pixels[20] = 127;
    pixels[21] = 128;
    pixels[64] = 255;
    // The widths lie on and just beside multiples of 8 and 64, so both full groups and leftover
    // pixels at the end of a row are covered.
    for (const std::size_t width : {1u, 7u, 8u, 9u, 63u, 64u, 65u, 257u}) {
        for (int threshold = 0; threshold <= 255; ++threshold) {
            SCOPED_TRACE(testing::Message() << "width " << width << ", threshold " << threshold);
            // The 0xAA filling makes stale bits visible: a packer that only set ink bits, or left
            // the padding of the last byte alone, would fail.
            std::vector<std::uint8_t> bits((width + 7) / 8, 0xAA);
            packInkRow({pixels.data(), width}, threshold, bits.data());
            // The loop also visits the padding bits, which must be 0. For width 257 there are 33
            // bytes, so x runs to 263, and testing x < width first keeps pixels[x] inside the
            // vector. The lowest bit of a byte is its leftmost pixel.
            for (std::size_t x = 0; x < bits.size() * 8; ++x) {
                const bool ink = x < width && pixels[x] <= threshold;
                ASSERT_EQ((bits[x / 8] >> (x % 8)) & 1, ink ? 1 : 0) << "pixel " << x;
            }
        }
    }
}

// Runs are found 64 pixels at a time: components that cross those boundaries and the image's right edge
// must come out as a pixel-by-pixel flood fill finds them.
TEST(MarkerCandidatesTest, ComponentsMatchAFloodFillOnNoise) {
    // 150 = 2 · 64 + 22, so each row has two inner 64-pixel boundaries and ends in a partly filled
    // group.
    constexpr int kWidth = 150;
    constexpr int kHeight = 40;
    // The standard fixes the output sequence of std::mt19937 for a given seed, and the remainder
    // below avoids library-specific distributions, so the noise is the same on every platform.
    std::mt19937 random(7);
    GrayImage image = flat(kWidth, kHeight, 255);
    for (std::uint8_t& value : image.pixels) value = random() % 100 < 45 ? 0 : 255;

    using Found = std::tuple<std::int64_t, std::int64_t, std::int64_t>;  // count, sum of columns, sum of rows
    std::vector<Found> expected;
    std::vector<bool> seen(image.pixels.size(), false);
    for (std::size_t start = 0; start < image.pixels.size(); ++start) {
        if (seen[start] || image.pixels[start] != 0) continue;
        std::int64_t count = 0, sumX = 0, sumY = 0;
        int minX = kWidth, maxX = 0, minY = kHeight, maxY = 0;
        std::vector<std::size_t> stack{start};
        // A pixel is marked as seen when it is pushed, not when it is popped. Otherwise several
        // neighbours could push the same pixel and it would be counted more than once.
        seen[start] = true;
        while (!stack.empty()) {
            const std::size_t at = stack.back();
            stack.pop_back();
            const int x = static_cast<int>(at % kWidth);
            const int y = static_cast<int>(at / kWidth);
            ++count;
            sumX += x;
            sumY += y;
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
            // All eight neighbours are followed, so ink that touches only at a corner belongs to
            // one component. The center itself is skipped because it is already seen.
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= kWidth || ny >= kHeight) continue;
                    const std::size_t next = static_cast<std::size_t>(ny) * kWidth + nx;
                    if (seen[next] || image.pixels[next] != 0) continue;
                    seen[next] = true;
                    stack.push_back(next);
                }
            }
        }
        // The aspect ratio of the bounding box is still tested by inkComponents, with both limits
        // included, as the limits passed below do not switch it off. The reference has to drop the
        // same components.
        const double aspect = static_cast<double>(maxX - minX + 1) / (maxY - minY + 1);
        if (aspect >= 0.5 && aspect <= 2.0) expected.emplace_back(count, sumX, sumY);
    }

    // These limits let every area and every fill through, so the comparison covers the component
    // search and the aspect test alone.
    const ComponentLimits everything{.minAreaShare = 0, .maxAreaShare = 1, .minArea = 1, .minFill = 0};
    std::vector<Found> found;
    for (const InkComponent& c : inkComponents(image, 127, everything)) found.emplace_back(c.count, c.sumX, c.sumY);
    // Sorting takes the order of discovery out of the comparison. The integer sums still pin down
    // each component's position without any rounding.
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    // Guards against a comparison of two empty or nearly empty lists, which would pass without
    // showing anything.
    EXPECT_GT(expected.size(), 50u);
    EXPECT_EQ(found, expected);
}

// The 6 × 3 case has 18 pixels and an aspect ratio of 2, so it passes only if both limits are
// inclusive. The 30 × 2 line has enough pixels (60) but a ratio of 15, and the 50 × 50 square has
// 2500 pixels, above 2000.
TEST(MarkerCandidatesTest, AppliesTheSizeAndShapeTests) {
    // 200 × 200: minArea = round(18) = 18, maxArea = 2000.
    struct Case {
        const char* name;
        int left, top, width, height;
        bool kept;
    };
    const Case cases[] = {
        {"square of exactly minArea", 10, 10, 6, 3, true},
        {"solid square", 50, 50, 20, 20, true},
        {"square at the border", 0, 0, 10, 10, true},
        {"thin line", 10, 10, 30, 2, false},
        {"too large", 0, 0, 50, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrayImage image = flat(200, 200, 255);
        paint(image, c.left, c.top, c.width, c.height);
        const std::vector<Blob> blobs = markerCandidates(image, 127);
        ASSERT_EQ(blobs.size(), c.kept ? 1u : 0u);
        if (!c.kept) continue;
        EXPECT_EQ(blobs[0].area, c.width * c.height);
        // The position is the mean of pixel indices, hence width - 1: columns 10 to 15 have their
        // center at 12.5, not at 13.
        EXPECT_DOUBLE_EQ(blobs[0].x, c.left + (c.width - 1) / 2.0);
        EXPECT_DOUBLE_EQ(blobs[0].y, c.top + (c.height - 1) / 2.0);
    }
    // 17 pixels of an L shape fail on area, 18 pass.
    GrayImage shape = flat(200, 200, 255);
    paint(shape, 10, 10, 6, 2);
    // 6 · 2 + 5 = 17 pixels in a 6 × 3 box. The pixel painted later at (15, 12) completes the box,
    // so area is the only limit that changes the outcome.
    paint(shape, 10, 12, 5, 1);
    EXPECT_TRUE(markerCandidates(shape, 127).empty());
    paint(shape, 15, 12, 1, 1);
    EXPECT_EQ(markerCandidates(shape, 127).size(), 1u);
}

// The ring's area of 224 and its square box would pass the other tests, so only the fill rejects
// it. The joined squares fill 32 of the 64 pixels in their 8 × 8 box, a share of 0.5, and
// therefore stay.
TEST(MarkerCandidatesTest, RejectsRingsAndJoinsDiagonalNeighbours) {
    GrayImage ring = flat(200, 200, 255);
    paint(ring, 20, 20, 30, 30);
    paint(ring, 22, 22, 26, 26, 255);  // fill 224 / 900 < 0.38
    EXPECT_TRUE(markerCandidates(ring, 127).empty());

    // Two 16-pixel squares that touch at a corner are one 32-pixel component (each alone is too small).
    GrayImage corners = flat(200, 200, 255);
    paint(corners, 10, 10, 4, 4);
    paint(corners, 14, 14, 4, 4);
    const std::vector<Blob> joined = markerCandidates(corners, 127);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].area, 32);
}

TEST(MarkerCandidatesTest, KeepsTheEightLargest) {
    GrayImage image = flat(400, 400, 255);
    // The squares have sides of 10 to 19 pixels and start 38 columns apart, so none touch. The two
    // smallest, 10 and 11, must be dropped, and the rest come back in descending order from 19² =
    // 361 to 12² = 144, although they were painted in ascending order.
    for (int i = 0; i < 10; ++i) paint(image, 10 + i * 38, 10, 10 + i, 10 + i);
    const std::vector<Blob> blobs = markerCandidates(image, 127);
    ASSERT_EQ(blobs.size(), 8u);
    for (std::size_t i = 0; i < blobs.size(); ++i)
        EXPECT_EQ(blobs[i].area, (19 - static_cast<int>(i)) * (19 - static_cast<int>(i)));
}

// A marker seen at two thresholds is listed once, in its larger version.
TEST(MarkerCandidatesTest, RobustSearchMergesTheSameMarkerAcrossThresholds) {
    GrayImage image = flat(200, 200, 255);
    paint(image, 50, 50, 10, 10, 100);
    paint(image, 49, 49, 12, 1, 140);  // a lighter rim, ink from threshold 140 on
    paint(image, 49, 50, 1, 11, 140);
    paint(image, 140, 140, 8, 8, 100);
    // At threshold 100 the first marker has 100 pixels, and from 140 on it has 123. The expected
    // area therefore shows that the search also tried a threshold of at least 140 and kept the
    // larger version at nearly the same center.
    const std::vector<Blob> blobs = markerCandidatesRobust(image, 100);
    ASSERT_EQ(blobs.size(), 2u);
    EXPECT_EQ(blobs[0].area, 100 + 12 + 11);
    EXPECT_EQ(blobs[1].area, 64);
}

// Places the code's marker points in an image. Code coordinates have y pointing up and image rows
// grow downwards, so y is subtracted. The equal areas leave the geometry as the only difference
// between the blobs.
std::vector<Blob> markerBlobs(double scale, double offsetX, double offsetY) {
    std::vector<Blob> blobs;
    for (const Point& p : VisualCodeFormat::codeMarkerPoints())
        blobs.push_back({offsetX + scale * p.x, offsetY - scale * p.y, 100});
    return blobs;
}

TEST(TriplesTest, TheMarkerTriangleHasTheReferenceProfile) {
    const auto markers = VisualCodeFormat::codeMarkerPoints();
    // The sides come back in ascending order, divided by the longest, which makes the last one
    // exactly 1. Coincident points have no longest side to divide by and must give zeros instead
    // of NaN.
    const auto sides = sortedSides(markers[0], markers[1], markers[2]);
    EXPECT_NEAR(sides[0], 0.6491, 1e-4);
    EXPECT_NEAR(sides[1], 0.8564, 1e-4);
    EXPECT_EQ(sides[2], 1.0);
    EXPECT_EQ(sortedSides({1, 1}, {1, 1}, {1, 1}), (std::array<double, 3>{0, 0, 0}));
    const std::vector<Blob> blobs = markerBlobs(200, 300, 300);
    // Scaling, shifting and flipping a triangle leave its side ratios alone, so the placed markers
    // must match the reference up to rounding.
    EXPECT_NEAR(triangleError({blobs[0], blobs[1], blobs[2]}), 0, 1e-12);
}

TEST(TriplesTest, ChoosesAtMostSixTriplesBestFirst) {
    std::vector<Blob> markers = markerBlobs(200, 300, 300);
    EXPECT_EQ(chooseTriples(markers).size(), 1u);
    // Two blobs cannot form a triple, and the result is then an empty list.
    markers.pop_back();
    EXPECT_TRUE(chooseTriples(markers).empty());
    std::vector<Blob> blobs = {{10, 10, 50}, {400, 30, 50}, {20, 500, 50}, {700, 700, 50}, {650, 50, 50}};
    // The true markers are appended after five strays, at positions 5 to 7, so they can come first
    // only through their error and not through their place in the list.
    for (const Blob& marker : markerBlobs(100, 300, 300)) blobs.push_back(marker);
    ASSERT_EQ(blobs.size(), 8u);
    const std::vector<Triple> triples = chooseTriples(blobs);  // 56 candidates
    ASSERT_EQ(triples.size(), 6u);
    EXPECT_NEAR(triangleError(triples[0]), 0, 1e-12);
    EXPECT_EQ(triples[0][0].x, blobs[5].x);  // in blob-list order
    for (std::size_t i = 1; i < triples.size(); ++i)
        EXPECT_LE(triangleError(triples[i - 1]), triangleError(triples[i]));
}

TEST(TriplesTest, NearestBlobSkipsBlobsNextToTheAvoidedOnes) {
    const std::vector<Blob> blobs = {{0, 0, 1}, {10, 0, 1}, {20, 0, 1}, {12, 0, 1}};
    const std::vector<Blob> avoid = {{0, 0, 1}};
    // Reach 30 also sets the avoided radius to 0.33 · 30 = 9.9. The blob at 0 is dropped, while
    // the one at 10 is just outside that radius and remains.
    EXPECT_EQ(nearestBlob(blobs, avoid, {11, 0}, 30)->x, 10);        // 10 and 12 are as near; the first stays
    EXPECT_EQ(nearestBlob(blobs, avoid, {11, 0}, 1), std::nullopt);  // strictly closer than the reach
    const std::vector<Blob> avoidNear = {{10.5, 0, 1}};
    // Seen from 10.5 the distances are 0.5, 9.5 and 1.5 for the blobs at 10, 20 and 12, all below
    // 9.9. Only the blob at 0, at 10.5, remains, and it is 11 from the target, within reach.
    EXPECT_EQ(nearestBlob(blobs, avoidNear, {11, 0}, 30)->x, 0);  // 10, 12 and 20 lie within 0.33 · 30 of it
}

TEST(NormalizeTest, CropsAroundTheTripleOrRefusesSmallOnes) {
    GrayImage image = flat(300, 300, 200);
    paint(image, 140, 140, 20, 20, 10);
    // Three blobs at distance d around (150, 150): the crop needs 1.14 d >= 20 pixels.
    const auto around = [](double d) {
        const double across = d * std::sqrt(3.0) / 2;
        return Triple{Blob{150, 150 - d, 50}, Blob{150 - across, 150 + d / 2, 50}, Blob{150 + across, 150 + d / 2, 50}};
    };
    EXPECT_FALSE(normalizeFromMarkers(image, around(17.5)));
    EXPECT_TRUE(normalizeFromMarkers(image, around(17.6)));
    const std::vector<Blob> large = markerBlobs(100, 150, 150);
    const std::optional<GrayImage> crop = normalizeFromMarkers(image, {large[0], large[1], large[2]});
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->width, 1200);
    EXPECT_EQ(crop->height, 1200);
    // The expected grays come from contrastBoost itself, because the crop is returned after the
    // stretch and no longer holds the painted 200 and 10.
    EXPECT_EQ(crop->at(0, 0), contrastBoost(GrayImage{1, 1, {200}}).pixels[0]);
    const auto centerValue = contrastBoost(GrayImage{1, 1, {10}}).pixels[0];
    long dark = 0;
    for (const std::uint8_t value : crop->pixels) dark += value == centerValue ? 1 : 0;
    EXPECT_GT(dark, 0);
}

TEST(GeometryTest, AffineFitMapsTheMarkersAndRefusesCollinearPoints) {
    const auto code = VisualCodeFormat::codeMarkerPoints();
    const std::array<Point, 3> image{Point{320, 78}, Point{558, 278}, Point{253, 553}};
    // Three point pairs give six equations for the six affine coefficients, so the fit must hit
    // each marker up to rounding. Collinear points leave the system without a unique solution, and
    // the result is then empty.
    const std::optional<AffineFit> fit = solveAffine(code, image);
    ASSERT_TRUE(fit);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(fit->map(code[i]).x, image[i].x, 1e-9);
        EXPECT_NEAR(fit->map(code[i]).y, image[i].y, 1e-9);
    }
    EXPECT_FALSE(solveAffine({Point{0, 0}, Point{1, 1}, Point{2, 2}}, image));
    // Expanding along the first row gives 1 · (50 - 48) - 2 · (40 - 42) + 3 · (32 - 35) = 2 + 4 -
    // 9 = -3.
    EXPECT_EQ(det3({{{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}}), -3);
}

TEST(GeometryTest, HomographyMapsFourPointsAndRefusesDegenerateOnes) {
    const std::array<Point, 4> code{Point{0, 0}, Point{1, 0}, Point{1, 1}, Point{0, 1}};
    const std::array<Point, 4> image{Point{10, 10}, Point{110, 20}, Point{100, 130}, Point{5, 90}};
    // Four pairs give eight equations for the eight free coefficients. The image points do not
    // form a parallelogram, so an affine map could not pass this test.
    const std::optional<Homography> h = solveHomography(code, image);
    ASSERT_TRUE(h);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(mapHomography(*h, code[i]).x, image[i].x, 1e-9);
        EXPECT_NEAR(mapHomography(*h, code[i]).y, image[i].y, 1e-9);
    }
    EXPECT_FALSE(solveHomography({Point{0, 0}, Point{1, 1}, Point{2, 2}, Point{3, 3}}, image));
    // Points on the vanishing line map to (0, 0).
    const Homography vanishing{1, 0, 0, 0, 1, 0, 1, 0};
    EXPECT_EQ(mapHomography(vanishing, {-1, 5}).x, 0);
    EXPECT_EQ(mapHomography(vanishing, {-1, 5}).y, 0);
}

TEST(PictureTest, CropsAndScalesForTheSearch) {
    // The crop is a square with 0.72 of the shorter side, 0.72 · 3000 = 2160, placed in the
    // middle: (3000 - 2160) / 2 = 420 and (4000 - 2160) / 2 = 920.
    const PixelRect center = centerCrop(3000, 4000);
    EXPECT_EQ(center.width, 2160);
    EXPECT_EQ(center.height, 2160);
    EXPECT_EQ(center.left, 420);
    EXPECT_EQ(center.top, 920);
    EXPECT_EQ(searchSize(2160, 2160).width, 1400);
    // The longer side is brought down to 1400 and the other follows in proportion: 3000 · 1400 /
    // 4000 = 1050. A picture whose longer side is already 1400 keeps its size.
    EXPECT_EQ(searchSize(3000, 4000).width, 1050);
    EXPECT_EQ(searchSize(3000, 4000).height, 1400);
    EXPECT_EQ(searchSize(4000, 3000).width, 1400);
    EXPECT_EQ(searchSize(4000, 3000).height, 1050);
    EXPECT_EQ(searchSize(1400, 900).width, 1400);
    // A picture smaller than the smallest centered crop is read whole.
    const PixelRect tiny = centerCrop(50, 40);
    EXPECT_EQ(tiny.left, 0);
    EXPECT_EQ(tiny.width, 50);
    EXPECT_EQ(tiny.height, 40);
}

TEST(PictureTest, GrayValuesWeighTheChannels) {
    // Pixels as 0xAARRGGBB words: red, green, blue, transparent white, near black.
    const std::uint32_t words[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x00FFFFFFu, 0xFF010101u};
    const PixelRows rows{5, 1, reinterpret_cast<const std::uint8_t*>(words), sizeof words, PixelLayout::argb32};
    const GrayImage gray = toGray8(rows, {0, 0, 5, 1}, {5, 1});
    // The results fit weights of 0.299, 0.587 and 0.114, for example 0.299 · 255 = 76.2.
    // Transparent white still gives 255, so alpha is ignored, and gray 1 must not be rounded down
    // to 0.
    EXPECT_EQ(gray.pixels, (std::vector<std::uint8_t>{76, 150, 29, 255, 1}));
    // 16-bit channels must come out on the 8-bit scale: 32896 = 128 · 257 gives 128.
    const std::uint16_t wide[] = {65535, 0, 0, 65535, 32896, 32896, 32896, 65535};
    const PixelRows wideRows{2, 1, reinterpret_cast<const std::uint8_t*>(wide), sizeof wide, PixelLayout::rgba64};
    EXPECT_EQ(toGray8(wideRows, {0, 0, 2, 1}, {2, 1}).pixels, (std::vector<std::uint8_t>{76, 128}));
    // Nearest-neighbour scaling reads the center of each source span.
    const std::uint32_t ramp[] = {0xFF000000u, 0xFF101010u, 0xFF202020u, 0xFF303030u};
    const PixelRows rampRows{4, 1, reinterpret_cast<const std::uint8_t*>(ramp), sizeof ramp, PixelLayout::argb32};
    // Each target pixel covers two source pixels. The span centers fall on indices 1 and 3, hence
    // 0x10 and 0x30 and not 0x00 and 0x20.
    EXPECT_EQ(toGray8(rampRows, {0, 0, 4, 1}, {2, 1}).pixels, (std::vector<std::uint8_t>{0x10, 0x30}));
}

TEST(PictureTest, RotationsTurnClockwise) {
    const GrayImage image{3, 2, {1, 2, 3, 4, 5, 6}};
    // An odd number of turns swaps the sides, so the rows 1 2 3 and 4 5 6 become 4 1, 5 2 and 6 3.
    // Unequal sides make a mix-up of width and height visible.
    EXPECT_EQ(rotateClockwise(image, 1).pixels, (std::vector<std::uint8_t>{4, 1, 5, 2, 6, 3}));
    EXPECT_EQ(rotateClockwise(image, 1).width, 2);
    EXPECT_EQ(rotateClockwise(image, 2).pixels, (std::vector<std::uint8_t>{6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(rotateClockwise(image, 3).pixels, (std::vector<std::uint8_t>{3, 6, 2, 5, 1, 4}));
}

}  // namespace
}  // namespace zelvio
