#pragma once
// The circle's geometry in code units (center 0, angles counter-clockwise from the right): twelve rings of
// dot slots around four solid markers.

#include <array>
#include <cstddef>
#include <vector>

#include "visual_code/point.h"

namespace zelvio {

struct VisualCodeSlot {
    double radius = 0;
    double angle = 0;
};

struct MarkerDrawSpec {
    double angle = 0;
    double radius = 0;
    double sizeFactor = 0;
};

class VisualCodeFormat {
public:
    static constexpr std::size_t kBlobBytes = 77;
    static constexpr std::size_t kCodewordBytes = 101;
    static constexpr std::size_t kDataBits = kCodewordBytes * 8;
    static constexpr std::size_t kSlotCount = 899;
    static constexpr double kMarkerRadius = 0.84;
    // Distance between neighbouring dots on a ring, in code units.
    static constexpr double kDotPitch = 0.05;
    // The fourth marker only anchors the perspective fit; it is not one of the code markers.
    static constexpr double kFourthMarkerAngle = 3.1764992386296798;

    static std::vector<VisualCodeSlot> buildSlots();
    static std::array<double, 3> markerAnglesRad();
    static std::array<MarkerDrawSpec, 4> allMarkerDrawSpecs();
    static std::array<Point, 3> codeMarkerPoints();
    static Point fourthMarkerPoint();
    // Strictly within 10 degrees of any of the four markers, measured the shorter way round.
    static bool nearMarker(double angle);
};

}  // namespace zelvio
