#pragma once
// Which three candidates look most like the three code markers, and the search for the fourth marker.

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "visual_code/markers.h"
#include "visual_code/point.h"

namespace zelvio {

using Triple = std::array<Blob, 3>;

constexpr std::size_t kMaxTriples = 6;
constexpr std::size_t kMaxOrderedTriples = 20;

// The three side lengths divided by the longest, ascending; all 0 when the points coincide.
std::array<double, 3> sortedSides(Point p0, Point p1, Point p2);
// How far the triangle of the triple is from the code markers' triangle (sum of side-profile differences).
double triangleError(const Triple& triple);
// The mean length of the triangle's sides: the scale of the code the triple stands for.
double meanSide(const Triple& triple);
// At most kMaxTriples triples, smallest triangle error first, each in blob-list order.
std::vector<Triple> chooseTriples(std::span<const Blob> blobs);
// At most kMaxOrderedTriples triples of blobs given largest first, each in the order of the code markers (told
// apart by the sides they face), best first by the triangle, by how well each blob's area fits a marker of that
// triangle's size, by their places in the list and by a fourth marker where the triple puts it.
std::vector<Triple> markerOrderedTriples(std::span<const Blob> blobs);
// The blob nearest to `target` and strictly within `maxDistance`, leaving out blobs that lie within a third
// of that distance of any blob in `avoid`.
std::optional<Blob> nearestBlob(std::span<const Blob> blobs, std::span<const Blob> avoid, Point target,
                                double maxDistance);

}  // namespace zelvio
