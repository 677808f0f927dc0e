// The pieces of the search that runs when the first pass misses: local thresholds, marker triples and quads
// told apart by size, dots read by their shade, fits moved onto the dots, and splits among neighbouring dots.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "test_pictures.h"
#include "visual_code/encoder.h"
#include "visual_code/format.h"
#include "visual_code/markers.h"
#include "visual_code/quads.h"
#include "visual_code/raster.h"
#include "visual_code/reed_solomon.h"
#include "visual_code/shade_sampling.h"
#include "visual_code/threshold.h"
#include "visual_code/triples.h"

namespace zelvio {
namespace {

constexpr int kSide = 600;
constexpr double kUnit = kSide * VisualCodeRaster::kUnitShare;

// Where a raster of kSide pixels puts code-plane points (y up in the code, down in the picture).
const AffineFit kRasterFit{kUnit, 0, kSide / 2.0, 0, -kUnit, kSide / 2.0};

std::vector<SlotDirection> slots() {
    return slotDirections(VisualCodeFormat::buildSlots());
}

SecretBytes codewordOf(const Bytes& blob) {
    return ReedSolomon().encode(blob);
}

TEST(LocalThresholdTest, FindsInkWhereOneSplitForThePictureCannot) {
    // Dim paper on the left, a glare band on the right, a dark mark on each.
    GrayImage gray{200, 100, std::vector<std::uint8_t>(200 * 100, 0)};
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            const bool band = x >= 100;
            const bool mark = std::hypot(x - (band ? 150 : 50), y - 50) < 6;
            gray.pixels[static_cast<std::size_t>(y) * 200 + x] = band ? (mark ? 200 : 245) : (mark ? 40 : 120);
        }
    }
    const GrayImage ink = localThreshold(gray, boxMean(gray, localReach(gray)), 0.12);
    EXPECT_EQ(ink.at(50, 50), 0);
    EXPECT_EQ(ink.at(150, 50), 0);
    EXPECT_EQ(ink.at(20, 20), 255);
    EXPECT_EQ(ink.at(180, 80), 255);
    // One split for the whole picture puts the band's mark with the paper, or the dim paper with the ink.
    const int split = otsu(gray.pixels);
    EXPECT_FALSE(gray.at(150, 50) <= split && gray.at(20, 20) > split);

    const GrayImage flat{50, 50, std::vector<std::uint8_t>(50 * 50, 90)};
    const GrayImage none = localThreshold(flat, boxMean(flat, localReach(flat)), 0.12);
    EXPECT_TRUE(std::all_of(none.pixels.begin(), none.pixels.end(), [](std::uint8_t v) { return v == 255; }));
}

std::vector<Blob> markerBlobs(const RgbImage& picture) {
    const GrayImage gray = testing::gray(picture);
    return turnedBlobs(inkComponents(gray, 127), 0, gray.width, gray.height, 4);
}

Point rasterPoint(Point code) {
    return kRasterFit.map(code);
}

TEST(MarkerTriplesTest, PutsTheCodeMarkersInTheirOrderWhateverTheirListOrder) {
    const RgbImage picture = testing::circle(testing::sampleBlob(31), kSide);
    std::vector<Blob> blobs = markerBlobs(picture);
    ASSERT_EQ(blobs.size(), 4u);
    const auto expected = VisualCodeFormat::codeMarkerPoints();
    std::sort(blobs.begin(), blobs.end(), [](const Blob& a, const Blob& b) { return a.x < b.x; });
    do {
        const std::vector<Triple> triples = markerOrderedTriples(blobs);
        ASSERT_FALSE(triples.empty());
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_LT(distXY(triples.front()[i].center(), rasterPoint(expected[i])), 1.5) << "marker " << i;
        }
    } while (std::next_permutation(blobs.begin(), blobs.end(), [](const Blob& a, const Blob& b) { return a.x < b.x; }));
}

TEST(MarkerTriplesTest, LeavesOutTrianglesWhoseBlobsAreNotMarkerSized) {
    std::vector<Blob> blobs = markerBlobs(testing::circle(testing::sampleBlob(32), kSide));
    ASSERT_EQ(blobs.size(), 4u);
    for (Blob& blob : blobs) blob.area *= 20;  // the right places, far too large for that triangle
    EXPECT_TRUE(markerOrderedTriples(blobs).empty());
}

// Blobs where a homography puts the four markers, each as large as the homography makes its disc.
std::vector<Blob> seenThrough(const Homography& view) {
    std::vector<Blob> blobs;
    for (const MarkerDrawSpec& marker : VisualCodeFormat::allMarkerDrawSpecs()) {
        const Point code{marker.radius * std::cos(marker.angle), marker.radius * std::sin(marker.angle)};
        const Point at = mapHomography(view, code);
        const double step = 1e-4;
        const Point dx = mapHomography(view, {code.x + step, code.y});
        const Point dy = mapHomography(view, {code.x, code.y + step});
        const double scale = std::abs((dx.x - at.x) * (dy.y - at.y) - (dx.y - at.y) * (dy.x - at.x)) / (step * step);
        const double radius = VisualCodeRaster::kMarkerDot * marker.sizeFactor;
        blobs.push_back({at.x, at.y, static_cast<int>(std::numbers::pi * radius * radius * scale)});
    }
    return blobs;
}

TEST(MarkerQuadsTest, FindTheHomographyOfFourMarkersInStrongPerspective) {
    // The code seen steeply from below and turned, mirrored in the second case.
    const Homography steep{260, 40, 520, -30, -120, 400, 0.05, 0.45};
    const Homography mirrored{-260, 40, 520, -30, -120, 400, 0.05, 0.45};
    std::mt19937 random(5);
    for (const Homography& view : {steep, mirrored}) {
        std::vector<Blob> blobs = seenThrough(view);
        // Clutter of similar sizes around them.
        for (int i = 0; i < 8; ++i) {
            blobs.push_back({static_cast<double>(random() % 1000), static_cast<double>(random() % 800),
                             static_cast<int>(200 + random() % 2000)});
        }
        std::stable_sort(blobs.begin(), blobs.end(), [](const Blob& a, const Blob& b) { return a.area > b.area; });
        const std::vector<Homography> fits = markerQuads(blobs);
        ASSERT_FALSE(fits.empty());
        for (const Point code : {Point{0, 0}, Point{0.5, 0.3}, Point{-0.9, 0.2}}) {
            EXPECT_LT(distXY(mapHomography(fits.front(), code), mapHomography(view, code)), 1.0);
        }
    }
}

TEST(ShadeReaderTest, ReadsTheDotsAndMovesAnOffsetFitOntoThem) {
    const Bytes blob = testing::sampleBlob(33);
    const GrayImage gray = testing::gray(testing::circle(blob, kSide));
    const ShadeReader shades(gray);
    const std::vector<SlotDirection> dots = slots();
    const Homography right = asHomography(kRasterFit);
    EXPECT_EQ(shades.read(right, dots).codeword, codewordOf(blob));

    // Three pixels off and 2 % too small: the dots of the outer rings fall between the printed ones.
    const Homography off = asHomography({kUnit * 0.98, 0, kSide / 2.0 + 3, 0, -kUnit * 0.98, kSide / 2.0 - 2});
    const DotReading first = shades.read(off, dots);
    EXPECT_NE(first.codeword, codewordOf(blob));
    // Twice, as the search does: each time onto the dots the fit before read as large.
    Homography fit = off;
    DotReading reading = first;
    for (int round = 0; round < 2; ++round) {
        const std::optional<Homography> refined = shades.refine(fit, reading, dots);
        ASSERT_TRUE(refined);
        fit = *refined;
        reading = shades.read(fit, dots);
    }
    for (const Point code : {Point{0, 0}, Point{0.9, 0}, Point{0, -0.9}}) {
        EXPECT_LT(distXY(mapHomography(fit, code), mapHomography(right, code)), 1.0);
    }
    EXPECT_EQ(reading.codeword, codewordOf(blob));
    EXPECT_GT(clarity(shades.read(right, dots)), clarity(first));
}

TEST(ShadeReaderTest, NeighboursSplitTheDotsUnderABand) {
    const Bytes blob = testing::sampleBlob(34);
    const SecretBytes codeword = codewordOf(blob);
    const std::vector<SlotDirection> dots = slots();
    DotReading reading;
    reading.codeword.assign(codeword.size(), 0);
    for (std::size_t i = 0; i < dots.size(); ++i) {
        const bool large = ((codeword[i / 8] >> (7 - i % 8)) & 1) != 0;
        // A band across the code lightens large and small dots alike: its large dots read about as dark as the
        // small ones beside it.
        const bool band = std::abs(dots[i].radius * dots[i].cosAngle) < 0.3;
        reading.darkness.push_back(band ? (large ? 450 : 80) : (large ? 800 : 420));
    }
    reading.split = otsuSplit(reading.darkness);
    for (std::size_t i = 0; i < dots.size(); ++i) {
        if (reading.darkness[i] > reading.split) reading.codeword[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    }
    const ReedSolomon rs;
    EXPECT_FALSE(rs.decode(reading.codeword, ReedSolomon::kParityBytes));
    const DotReading local = splitByNeighbours(reading, slotNeighbours(dots));
    EXPECT_EQ(rs.decode(local.codeword, ReedSolomon::kParityBytes), blob);
}

}  // namespace
}  // namespace zelvio
