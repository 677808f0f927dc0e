/*
 * Checks drawn codes pixel by pixel against geometry worked out here. Marker and slot positions
 * come from VisualCodeFormat as radius and angle, pixelOf turns them into pixels, and the tests
 * probe ink and paper around those pixels or compare whole components. The expected radii are
 * written out for each picture size, so a change of scale or rounding fails a case. The PNG test
 * compares the decoded file with a picture drawn separately from the same blob.
 */
#include "visual_code/raster.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/errors.h"
#include "test_pictures.h"
#include "visual_code/format.h"
#include "visual_code/markers.h"

namespace zelvio {
namespace {

using testing::isInk;

// Pixels with dx² + dy² < ρ², the disc test of the raster.
int discArea(int radius) {
    // The loops reach dx = ±radius, but the strict comparison leaves those pixels out: radius 2
    // counts the centre, 4 side and 4 diagonal neighbours, 9 in all.
    int area = 0;
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) area += dx * dx + dy * dy < radius * radius ? 1 : 0;
    }
    return area;
}

// A code unit is 45 % of the side, 288 pixels at size 640. Angles assume y grows upwards while
// pixel rows grow downwards, hence the minus before the sine.
std::pair<int, int> pixelOf(int size, double radius, double angle) {
    const double unit = size * 0.45;
    return {static_cast<int>(std::round(size / 2.0 + unit * radius * std::cos(angle))),
            static_cast<int>(std::round(size / 2.0 - unit * radius * std::sin(angle)))};
}

// Radius of the disc centered at (x, y), measured straight up: the first paper pixel's distance.
int radiusUpwards(const RgbImage& image, int x, int y) {
    int radius = 0;
    while (y - radius >= 0 && isInk(image, x, y - radius)) ++radius;
    return radius;
}

TEST(VisualCodeRasterTest, DrawsFourMarkerDiscsOfTheExpectedRadii) {
    struct Case {
        int size;
        int radii[4];
    };
    // Below 84 pixels per code unit the markers stop shrinking at radius 6.
    const Case cases[] = {{640, {28, 21, 21, 18}}, {1600, {69, 52, 52, 44}}, {100, {6, 6, 6, 6}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const RgbImage image = testing::circle(testing::sampleBlob(3), c.size);
        ASSERT_EQ(image.width, c.size);
        ASSERT_EQ(image.height, c.size);
        const auto specs = VisualCodeFormat::allMarkerDrawSpecs();
        // The top marker, measured upwards where no dot is near.
        const auto [topX, topY] = pixelOf(c.size, specs[0].radius, specs[0].angle);
        EXPECT_EQ(radiusUpwards(image, topX, topY), c.radii[0]);
        // The 100-pixel case ends here, with just its top marker measured.
        if (c.size < 640) continue;
        // Exactly four components are large enough to be marker candidates: the four markers, whole.
        const std::vector<Blob> blobs = markerCandidates(testing::gray(image), 127);
        ASSERT_EQ(blobs.size(), 4u);
        for (std::size_t i = 0; i < specs.size(); ++i) {
            const auto [x, y] = pixelOf(c.size, specs[i].radius, specs[i].angle);
            // Structured bindings can't be captured by name before C++20, so x and y are copied by
            // init captures. The tolerance covers floating-point rounding only; a centre one pixel
            // off fails.
            const auto found = std::find_if(blobs.begin(), blobs.end(), [x = x, y = y](const Blob& blob) {
                return std::abs(blob.x - x) < 1e-9 && std::abs(blob.y - y) < 1e-9;
            });
            ASSERT_NE(found, blobs.end()) << "marker " << i;
            EXPECT_EQ(found->area, discArea(c.radii[i])) << "marker " << i;
        }
    }
}

TEST(VisualCodeRasterTest, DrawsLargeDotsForOnesAndSmallDotsElsewhere) {
    struct Case {
        int size;
        int small;
        int large;
    };
    const Case cases[] = {{640, 2, 5}, {1600, 4, 14}, {200, 1, 2}};
    const Bytes blob = testing::sampleBlob(4);
    const std::vector<bool> bits = VisualCodeEncoder().encodeToBits(blob);
    const std::vector<VisualCodeSlot> slots = VisualCodeFormat::buildSlots();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const RgbImage image = VisualCodeRaster::draw(bits, c.size);
        int ones = 0;
        for (std::size_t k = 0; k < slots.size(); ++k) {
            const auto [x, y] = pixelOf(c.size, slots[k].radius, slots[k].angle);
            const bool one = k < bits.size() && bits[k];
            // Counted before the ring filter below, so the total covers all slots.
            ones += one ? 1 : 0;
            // Looking outwards from the outermost ring nothing else is drawn.
            if (slots[k].radius < 0.94) continue;
            const int radius = one ? c.large : c.small;
            const int dx = x > c.size / 2 ? 1 : -1;
            // With radius 5 the pixel at offset 4 is ink (16 < 25) and the one at offset 5 is
            // paper (25 < 25 fails).
            EXPECT_TRUE(isInk(image, x + dx * (radius - 1), y)) << k;
            EXPECT_FALSE(isInk(image, x + dx * radius, y)) << k;
            if (k >= VisualCodeFormat::kDataBits) {
                EXPECT_FALSE(one);
            }
        }
        // Guards against a bit pattern with so few ones that large dots would hardly be tested.
        EXPECT_GT(ones, 300);
    }
}

TEST(VisualCodeRasterTest, EncodesAPngThatReadsBackPixelForPixel) {
    const RgbImage image = testing::circle(testing::sampleBlob(5), 320);
    const Bytes png = VisualCodeRaster::png(VisualCodeEncoder().encodeToBits(testing::sampleBlob(5)), 320);
    // Keeps begin() + 4 on the next line inside the buffer.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 4), (Bytes{0x89, 'P', 'N', 'G'}));
    const std::optional<Picture> picture = readPicture(png);
    ASSERT_TRUE(picture);
    const PixelRows& rows = picture->rows();
    ASSERT_EQ(rows.width, 320);
    // Source area and target size are both 320 × 320, so no scaling blurs the comparison.
    const GrayImage gray = toGray8(rows, {0, 0, 320, 320}, {320, 320});
    EXPECT_EQ(gray.pixels, testing::gray(image).pixels);
}

TEST(VisualCodeRasterTest, RefusesSizesOutsideTheRange) {
    const std::vector<bool> bits(808, false);
    EXPECT_THROW(VisualCodeRaster::draw(bits, 0), ArgumentError);
    EXPECT_THROW(VisualCodeRaster::draw(bits, VisualCodeRaster::kMaxSize + 1), ArgumentError);
    // The smallest accepted size: one pixel of three bytes.
    EXPECT_EQ(VisualCodeRaster::draw(bits, 1).rgb.size(), 3u);
}

}  // namespace
}  // namespace zelvio
