#pragma once
// Reading the data dots from their shade rather than from a threshold's ink, and moving a fit onto the dots it
// finds: small, blurred and tilted codes keep their dots' shades where a split into ink and paper loses them.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "visual_code/geometry.h"
#include "visual_code/gray_image.h"
#include "visual_code/sampling.h"

namespace zelvio {

class ShadeReader {
public:
    // The image must outlive the reader.
    explicit ShadeReader(const GrayImage& gray);

    // Each dot's darkness against the paper around it, split into large and small dots.
    DotReading read(const Homography& fit, std::span<const SlotDirection> slots) const;
    // The fit that best maps the dots read as large onto the centers of their shades (least squares); nothing
    // when too few of them lie inside the picture.
    std::optional<Homography> refine(const Homography& fit, const DotReading& reading,
                                     std::span<const SlotDirection> slots) const;

private:
    double shadeAt(Point p) const;
    int darknessAt(Point p, double pitch) const;
    // The lightest and darkest shades around a pixel: paper and ink there, however the light falls.
    std::uint8_t paperAt(int x, int y) const { return paper_[block(x, y)]; }
    std::uint8_t inkAt(int x, int y) const { return ink_[block(x, y)]; }
    std::size_t block(int x, int y) const {
        return static_cast<std::size_t>(y / blockSide_) * static_cast<std::size_t>(blockColumns_) +
               static_cast<std::size_t>(x / blockSide_);
    }

    const GrayImage& gray_;
    int blockSide_;
    int blockColumns_;
    std::vector<std::uint8_t> paper_;
    std::vector<std::uint8_t> ink_;
};

// Each slot's nearest slots in the code plane (itself not among them).
using SlotNeighbours = std::vector<std::vector<std::uint16_t>>;
SlotNeighbours slotNeighbours(std::span<const SlotDirection> slots);
// The reading with each dot split by its neighbours rather than by all dots: a glare band or a shadow across the
// code lightens its dots there, large and small alike. Darkness is given as 500 plus the distance to that split.
DotReading splitByNeighbours(const DotReading& reading, const SlotNeighbours& neighbours);
// How clearly the darkness values split into two classes: the share of their variance between the classes
// (0 to 1). A fit on a code reads large and small dots; a fit beside one reads a blur of values.
double clarity(const DotReading& reading);
// The affine fit as a homography.
Homography asHomography(const AffineFit& fit);
// Distance between neighbouring dots where the fit puts the code's center.
double dotPitch(const Homography& fit);

}  // namespace zelvio
