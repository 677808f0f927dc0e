#pragma once
// A fixed-size, contrast-boosted view of the neighbourhood of a marker triple.

#include <optional>

#include "visual_code/gray_image.h"
#include "visual_code/triples.h"

namespace zelvio {

constexpr int kNormalizedSide = 1200;

// The square around the triple's center (1.14 times its farthest marker) resampled to kNormalizedSide pixels;
// nothing when the triple is too small to be a code.
std::optional<GrayImage> normalizeFromMarkers(const GrayImage& gray, const Triple& triple);

}  // namespace zelvio
