/*
 * Computes where a circle's dots and markers lie. The marker functions derive from one set of
 * angles and one radius, so drawing specs, fit points and the gaps between dots agree. buildSlots
 * walks the rings outwards, and each ring counter-clockwise, leaving out places that nearMarker
 * reports; a slot's index follows from this order, so changing a ring or a marker shifts the slots
 * after it.
 */
#include "visual_code/format.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelvio {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSkipDistance = 0.17453292519943295;
constexpr double kFirstRing = 0.40;
constexpr double kRingStep = 0.05;
// 0.40 to 0.95. Each radius is the one before plus the step, rounding errors and all, so the slots keep
// their exact places.
constexpr int kRingCount = 12;
// Rings from this radius out reach the markers and leave gaps around them.
constexpr double kMarkerRingRadius = 0.74;

double degrees(double value) {
    return value * kPi / 180;
}

Point onMarkerCircle(double angle) {
    return {VisualCodeFormat::kMarkerRadius * std::cos(angle), VisualCodeFormat::kMarkerRadius * std::sin(angle)};
}

}  // namespace

std::array<double, 3> VisualCodeFormat::markerAnglesRad() {
    return {degrees(90), degrees(10), degrees(254)};
}

std::array<MarkerDrawSpec, 4> VisualCodeFormat::allMarkerDrawSpecs() {
    const auto angles = markerAnglesRad();
    return {MarkerDrawSpec{angles[0], kMarkerRadius, 1.34}, MarkerDrawSpec{angles[1], kMarkerRadius, 1.0},
            MarkerDrawSpec{angles[2], kMarkerRadius, 1.0}, MarkerDrawSpec{kFourthMarkerAngle, kMarkerRadius, 0.85}};
}

// In the order of markerAnglesRad. The fits pair points by index, so image points must come in the
// same order.
std::array<Point, 3> VisualCodeFormat::codeMarkerPoints() {
    const auto angles = markerAnglesRad();
    return {onMarkerCircle(angles[0]), onMarkerCircle(angles[1]), onMarkerCircle(angles[2])};
}

Point VisualCodeFormat::fourthMarkerPoint() {
    return onMarkerCircle(kFourthMarkerAngle);
}

bool VisualCodeFormat::nearMarker(double angle) {
    for (const MarkerDrawSpec& marker : allMarkerDrawSpecs()) {
        // The remainder removes full turns and the next line takes the shorter way: 350 degrees
        // against the marker at 10 differs by 340, which becomes 20, so it is not near.
        double distance = std::fmod(std::abs(angle - marker.angle), 2 * kPi);
        if (distance > kPi) distance = 2 * kPi - distance;
        if (distance < kSkipDistance) return true;
    }
    return false;
}

std::vector<VisualCodeSlot> VisualCodeFormat::buildSlots() {
    std::vector<VisualCodeSlot> slots;
    slots.reserve(kSlotCount);
    double radius = kFirstRing;
    for (int ring = 0; ring < kRingCount; ++ring, radius += kRingStep) {
        // The first ring gets 0.40 * 2 * pi / 0.05 = 50.27, so 50 positions, and the last 119.
        // Rounding to a whole number lets the ring close evenly.
        const int positions = std::max(8, static_cast<int>(std::round(radius * 2 * kPi / VisualCodeFormat::kDotPitch)));
        for (int i = 0; i < positions; ++i) {
            const double angle = i * 2 * kPi / positions;
            // Takes effect from the ring at 0.75; the seven rings from 0.40 to 0.70 stay complete.
            if (radius >= kMarkerRingRadius && nearMarker(angle)) continue;
            slots.push_back({radius, angle});
        }
    }
    return slots;
}

}  // namespace zelvio
