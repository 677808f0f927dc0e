#pragma once
// Draws a circle: ink dots for the 808 bits (and small dots for the spare slots), the clear center, the markers.

#include <vector>

#include "base/bytes.h"
#include "visual_code/image_io.h"

namespace zelvio {

class VisualCodeRaster {
public:
    static constexpr int kMaxSize = 16384;
    // One code unit is this share of the image side; markers are discs of this radius times their size factor.
    static constexpr double kUnitShare = 0.45;
    static constexpr double kMarkerDot = 0.072;

    // size × size pixels, ink on paper, pixel-exact: other producers draw the very same pixels. Missing bits
    // read as 0. Raises ArgumentError for a size outside 1..kMaxSize.
    static RgbImage draw(const std::vector<bool>& bits, int size);
    static Bytes png(const std::vector<bool>& bits, int size);
};

}  // namespace zelvio
