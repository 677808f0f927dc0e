/*
 * Pins the slot table and marker geometry of VisualCodeFormat to literal values, so a change in
 * ring sizes, skip rule or marker angles shows up as a failure. Slots are numbered ring by ring
 * from the innermost outwards, and a position skipped near a marker takes no number, so one
 * changed skip shifts every later slot.
 */
#include "visual_code/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zelvio {
namespace {

constexpr double kPi = std::numbers::pi;

double degrees(double angle) {
    return angle * 180 / kPi;
}

TEST(VisualCodeFormatTest, RingsHoldTheSlotNumbersOfTheLayout) {
    struct Ring {
        double radius;
        int first;
        int last;
    };
    const Ring rings[] = {{0.40, 0, 49},    {0.45, 50, 106},  {0.50, 107, 169}, {0.55, 170, 238},
                          {0.60, 239, 313}, {0.65, 314, 395}, {0.70, 396, 483}, {0.75, 484, 555},
                          {0.80, 556, 634}, {0.85, 635, 718}, {0.90, 719, 806}, {0.95, 807, 898}};
    const std::vector<VisualCodeSlot> slots = VisualCodeFormat::buildSlots();
    // Stops the test here on a wrong count, since the loops below index up to slot 898.
    ASSERT_EQ(slots.size(), 899u);
    for (const Ring& ring : rings) {
        SCOPED_TRACE(ring.radius);
        for (int k = ring.first; k <= ring.last; ++k) ASSERT_NEAR(slots[k].radius, ring.radius, 1e-9) << k;
        // Holds on outer rings too, because angle 0 is not skipped.
        EXPECT_EQ(slots[ring.first].angle, 0.0);
    }
    EXPECT_NEAR(degrees(slots[898].angle), 360.0 * 118 / 119, 1e-9);  // the last kept position of 119
}

TEST(VisualCodeFormatTest, OuterRingsSkipPositionsStrictlyWithinTenDegreesOfAMarker) {
    const std::vector<VisualCodeSlot> slots = VisualCodeFormat::buildSlots();
    const auto hasSlot = [&](int first, int last, double angle) {
        for (int k = first; k <= last; ++k) {
            // Neighbours on the 113-position ring are about 0.056 radians apart, so this tolerance
            // absorbs rounding without matching the wrong position.
            if (std::abs(slots[k].angle - angle) < 1e-12) return true;
        }
        return false;
    };
    // On the 0.90 ring (113 positions) position 54 lies about 9.965 degrees from the fourth marker.
    EXPECT_NEAR(degrees(VisualCodeFormat::kFourthMarkerAngle - 54 * 2 * kPi / 113), 9.965, 1e-3);
    EXPECT_FALSE(hasSlot(719, 806, 54 * 2 * kPi / 113));
    // Position 53 is at about 168.85 degrees, some 13.15 from the marker at 182, so it stays.
    EXPECT_TRUE(hasSlot(719, 806, 53 * 2 * kPi / 113));
    // Angle 0 is exactly 10 degrees from marker 1 and stays on every outer ring.
    EXPECT_FALSE(VisualCodeFormat::nearMarker(0));
    EXPECT_TRUE(VisualCodeFormat::nearMarker(0.01));
    EXPECT_FALSE(VisualCodeFormat::nearMarker(357 * kPi / 180));  // 13 degrees the short way round
    // A full turn more than 15 degrees, hence 5 degrees from the marker at 10: angles past one
    // turn must wrap.
    EXPECT_TRUE(VisualCodeFormat::nearMarker(2 * kPi + 15 * kPi / 180));
    EXPECT_FALSE(VisualCodeFormat::nearMarker(kPi / 4));
    // 0.17 radians is about 9.74 degrees, just inside the limit.
    EXPECT_TRUE(VisualCodeFormat::nearMarker(254 * kPi / 180 + 0.17));
    // Inner rings keep every position, also next to a marker angle.
    EXPECT_TRUE(hasSlot(396, 483, 22 * 2 * kPi / 88));  // 90 degrees on the 0.70 ring
}

TEST(VisualCodeFormatTest, MarkersSitOnTheMarkerCircle) {
    const auto specs = VisualCodeFormat::allMarkerDrawSpecs();
    const double factors[] = {1.34, 1.0, 1.0, 0.85};
    const double angles[] = {90, 10, 254, 182};
    for (std::size_t i = 0; i < specs.size(); ++i) {
        EXPECT_EQ(specs[i].radius, 0.84);
        EXPECT_EQ(specs[i].sizeFactor, factors[i]);
        EXPECT_NEAR(degrees(specs[i].angle), angles[i], 1e-9);
    }
    // Compared exactly, unlike the tolerance above, so even a last-bit change in this angle fails.
    EXPECT_EQ(specs[3].angle, 3.1764992386296798);
    const auto points = VisualCodeFormat::codeMarkerPoints();
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i].x, 0.84 * std::cos(specs[i].angle), 1e-15);
        EXPECT_NEAR(points[i].y, 0.84 * std::sin(specs[i].angle), 1e-15);
    }
}

}  // namespace
}  // namespace zelvio
