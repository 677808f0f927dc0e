#pragma once

#include <cmath>

namespace zelvio {

// A point in the code plane or in a picture (x to the right; y up in the code plane, down in pictures).
struct Point {
    double x = 0;
    double y = 0;
};

inline double distXY(Point p, Point q) {
    const double dx = p.x - q.x;
    const double dy = p.y - q.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace zelvio
