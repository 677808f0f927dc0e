#pragma once

#include <cmath>

namespace zelvio {

// Nearest integer with halves away from zero. Values beyond any picture saturate (and NaN reads as 0), so a
// degenerate fit can never overflow a cast; such points fall outside every image either way.
inline int roundToInt(double value) {
    constexpr double kLimit = 1e9;
    if (!(value == value)) return 0;
    if (value > kLimit) return static_cast<int>(kLimit);
    if (value < -kLimit) return static_cast<int>(-kLimit);
    // Truncation is exact in this range, and so is the remaining fraction: the same as std::round, without
    // a library call that the samplings would make millions of times per picture, nor a branch on the
    // fraction, which is as good as random there.
    const auto whole = static_cast<long long>(value);
    const double fraction = value - static_cast<double>(whole);
    return static_cast<int>(whole + static_cast<long long>(fraction >= 0.5) - static_cast<long long>(fraction <= -0.5));
}

}  // namespace zelvio
