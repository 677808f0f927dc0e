/*
 * Paints a code as black dots on a white RGB square. Positions arrive as radius and angle in code
 * units and are turned into pixels round the image centre. The order of painting matters because
 * later shapes overwrite earlier ones: first a dot for each slot, then paper over the middle, and
 * the markers last so that nothing covers them.
 */
#include "visual_code/raster.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/errors.h"
#include "visual_code/format.h"
#include "visual_code/rounding.h"

namespace zelvio {
namespace {

constexpr std::uint8_t kInk = 0;
constexpr std::uint8_t kPaper = 255;
// Dot radii and half sizes in code units; draw multiplies them by unit to get pixels.
constexpr double kSmallDot = 0.006;
constexpr double kLargeDot = 0.019;
constexpr double kPillHalfHeight = 0.085;
constexpr double kPillHalfWidth = 0.34;

// An RGB image that starts as all paper. The fill methods clip their loops to the image, so shapes
// may hang over the edge; set relies on that and checks nothing itself. take moves the image out,
// so it must be the last call.
class Canvas {
public:
    explicit Canvas(int size)
        : image_{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 3, kPaper)} {}

    // Every pixel strictly inside the circle, no anti-aliasing.
    void fillDot(int cx, int cy, int radius, std::uint8_t value) {
        for (int y = std::max(0, cy - radius); y <= std::min(image_.height - 1, cy + radius); ++y) {
            for (int x = std::max(0, cx - radius); x <= std::min(image_.width - 1, cx + radius); ++x) {
                const std::int64_t dx = x - cx;
                const std::int64_t dy = y - cy;
                if (dx * dx + dy * dy < static_cast<std::int64_t>(radius) * radius) set(x, y, value);
            }
        }
    }

    // Both corners inclusive.
    void fillRect(int left, int top, int right, int bottom, std::uint8_t value) {
        for (int y = std::max(0, top); y <= std::min(image_.height - 1, bottom); ++y) {
            for (int x = std::max(0, left); x <= std::min(image_.width - 1, right); ++x) set(x, y, value);
        }
    }

    RgbImage take() { return std::move(image_); }

private:
    void set(int x, int y, std::uint8_t value) {
        std::uint8_t* pixel = &image_.rgb[(static_cast<std::size_t>(y) * image_.width + x) * 3];
        pixel[0] = pixel[1] = pixel[2] = value;
    }

    RgbImage image_;
};

}  // namespace

RgbImage VisualCodeRaster::draw(const std::vector<bool>& bits, int size) {
    if (size < 1 || size > kMaxSize) {
        throw ArgumentError("Size must be between 1 and " + std::to_string(kMaxSize) + ", got " + std::to_string(size));
    }
    Canvas canvas(size);
    const double unit = size * VisualCodeRaster::kUnitShare;
    const double center = size / 2.0;
    // The lower bounds keep dots visible and the two kinds distinct in small images. At size 1000,
    // unit is 450 and the radii are 3 and 9; at size 100 they would round to 0 and 1 and are
    // raised to 1 and 2.
    const int small = std::max(1, roundToInt(unit * kSmallDot));
    const int large = std::max(2, roundToInt(unit * kLargeDot));
    const auto at = [&](double radius, double angle) {
        // Sine is subtracted below because rows grow downwards while the code plane's y points up.
        return std::pair{roundToInt(center + unit * radius * std::cos(angle)),
                         roundToInt(center - unit * radius * std::sin(angle))};
    };

    const std::vector<VisualCodeSlot> slots = VisualCodeFormat::buildSlots();
    for (std::size_t k = 0; k < slots.size(); ++k) {
        // Both bounds are tested before bits[k] is read; bits beyond kDataBits have no effect.
        const bool one = k < VisualCodeFormat::kDataBits && k < bits.size() && bits[k];
        const auto [x, y] = at(slots[k].radius, slots[k].angle);
        canvas.fillDot(x, y, one ? large : small, kInk);
    }

    // The clear zone in the middle: a pill of paper over the innermost area.
    const double halfHeight = unit * kPillHalfHeight;
    const double halfWidth = unit * kPillHalfWidth;
    canvas.fillRect(roundToInt(center - halfWidth), roundToInt(center - halfHeight), roundToInt(center + halfWidth),
                    roundToInt(center + halfHeight), kPaper);
    canvas.fillDot(roundToInt(center - halfWidth + halfHeight), roundToInt(center), roundToInt(halfHeight), kPaper);
    canvas.fillDot(roundToInt(center + halfWidth - halfHeight), roundToInt(center), roundToInt(halfHeight), kPaper);

    for (const MarkerDrawSpec& marker : VisualCodeFormat::allMarkerDrawSpecs()) {
        const auto [x, y] = at(marker.radius, marker.angle);
        canvas.fillDot(x, y, std::max(6, roundToInt(unit * VisualCodeRaster::kMarkerDot * marker.sizeFactor)), kInk);
    }
    return canvas.take();
}

Bytes VisualCodeRaster::png(const std::vector<bool>& bits, int size) {
    return encodePng(draw(bits, size));
}

}  // namespace zelvio
