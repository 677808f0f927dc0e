#pragma once
// Reading the data dots from their shade rather than from a threshold's ink, and moving a fit onto the dots it
// finds: small, blurred and tilted codes keep their dots' shades where a split into ink and paper loses them.

#include <optional>
#include <span>
#include <vector>

#include "visual_code/geometry.h"
#include "visual_code/gray_image.h"
#include "visual_code/sampling.h"

namespace zelvio {

class ShadeReader {
public:
    // `paper` is the image's boxMean at localReach. Both must outlive the reader.
    ShadeReader(const GrayImage& gray, const GrayImage& paper);

    // Each dot's darkness against the paper around it, split into large and small dots.
    DotReading read(const Homography& fit, std::span<const SlotDirection> slots) const;
    // The fit that best maps the dots read as large onto the centers of their shades (least squares); nothing
    // when too few of them lie inside the picture.
    std::optional<Homography> refine(const Homography& fit, const DotReading& reading,
                                     std::span<const SlotDirection> slots) const;

private:
    double shadeAt(Point p) const;
    int darknessAt(Point p, double pitch) const;

    const GrayImage& gray_;
    const GrayImage& background_;
};

// The affine fit as a homography.
Homography asHomography(const AffineFit& fit);
// Distance between neighbouring dots where the fit puts the code's center.
double dotPitch(const Homography& fit);

}  // namespace zelvio
