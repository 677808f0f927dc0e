#pragma once
// Four blobs as the four markers seen in perspective. Under strong perspective three markers no longer keep the
// triangle's proportions, but four always fix a homography: the one that also gives each blob its marker's
// size is the code's.

#include <span>
#include <vector>

#include "visual_code/geometry.h"
#include "visual_code/markers.h"

namespace zelvio {

constexpr std::size_t kMaxQuadBlobs = 14;
constexpr std::size_t kMaxQuads = 6;

// Homographies from the code plane, best first: of the kMaxQuadBlobs largest blobs (given largest first), each
// four that make a convex quadrilateral, assigned to the markers in their order round the circle.
std::vector<Homography> markerQuads(std::span<const Blob> blobs);

}  // namespace zelvio
