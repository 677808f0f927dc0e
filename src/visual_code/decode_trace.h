#pragma once
// What one decode looked at, for understanding a miss by eye: per searched image, its gray pixels, the ink it
// split them into, the marker candidates and the dots of the sampling that came closest.

#include <string>
#include <vector>

#include "visual_code/gray_image.h"
#include "visual_code/point.h"

namespace zelvio {

struct TracedMarker {
    Point center;
    int area = 0;
};

struct TracedDot {
    Point at;
    bool large = false;  // read as a 1
};

struct TracedView {
    std::string label;  // which pass, crop and turn, e.g. "first-center-rot0"
    GrayImage gray;
    GrayImage ink;  // 0 where a pixel counts as ink, 255 elsewhere
    std::vector<TracedMarker> markers;
    std::vector<TracedDot> dots;  // empty when no sampling ran
};

struct DecodeTrace {
    std::vector<TracedView> views;
};

}  // namespace zelvio
