#pragma once
// Dark/light splits by Otsu's method: of gray pixels, and of the darkness values of sampled dots.

#include <array>
#include <cstdint>
#include <span>

#include "visual_code/gray_image.h"

namespace zelvio {

// Darkness values of sampled dots are per mille of ink.
constexpr int kDarknessScale = 1000;

// A pixel is ink when its value is at most the threshold; a flat image gives 127.
int otsu(std::span<const std::uint8_t> gray);
// The split between small and large dots over darkness values in 0..1000 (clamped), kept within 60..700.
int otsuSplit(std::span<const int> values);
GrayImage contrastBoost(const GrayImage& image);
// The mean of the square of half side `reach` around each pixel (cut at the image's edges).
GrayImage boxMean(const GrayImage& image, int reach);
// The half side of the squares localThreshold compares each pixel with.
int localReach(const GrayImage& image);
// Ink (0) where a pixel is darker than `mean` (the image's boxMean at localReach) by at least darkerShare of it,
// paper (255) elsewhere: one split for the whole picture fails under uneven light, a glare band or weak contrast.
GrayImage localThreshold(const GrayImage& image, const GrayImage& mean, double darkerShare);
// What contrastBoost makes of each gray value.
const std::array<std::uint8_t, 256>& contrastBoostTable();

}  // namespace zelvio
