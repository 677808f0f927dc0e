#pragma once
// What the search's passes share: the tables every search reads and the marks they leave in a trace.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "visual_code/decode_trace.h"
#include "visual_code/geometry.h"
#include "visual_code/markers.h"
#include "visual_code/reed_solomon.h"
#include "visual_code/sampling.h"
#include "visual_code/shade_sampling.h"
#include "visual_code/triples.h"

namespace zelvio {

// Each blob of a triple in each of the three marker roles.
inline constexpr std::array<std::array<std::size_t, 3>, 6> kPermutations{
    {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};
// How far from where a triple puts the fourth marker a blob may lie, as a share of the triple's mean side.
inline constexpr double kFourthMarkerReach = 0.3;

// Built once: every search maps the same slots and decodes with the same code.
struct SearchTables {
    ReedSolomon reedSolomon;
    std::vector<SlotDirection> slots = slotDirections(VisualCodeFormat::buildSlots());
    SlotNeighbours neighbours = slotNeighbours(slots);
};

const SearchTables& searchTables();
// One assignment of a triple's blobs to the code markers: its affine fit, and the perspective fit through the
// fourth marker when a blob lies within reach of where the affine fit puts it.
struct MarkerFits {
    AffineFit affine;
    std::optional<Homography> perspective;
};
std::optional<MarkerFits> markerFits(const Triple& triple, const std::array<std::size_t, 3>& permutation,
                                     std::span<const Blob> blobs);

// The blob of a decoded codeword: 77 bytes, not all zeros (what a blank area repairs to).
std::optional<SecretBytes> validBlob(std::optional<SecretBytes> decoded);
// The reading's dots into the view (when there is one): the first reading, or one that succeeded.
void traceDots(TracedView* view, const DotReading& reading, bool succeeded);

}  // namespace zelvio
