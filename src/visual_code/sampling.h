#pragma once
// Reading the 808 data dots of a fitted circle: each dot's darkness around its ink-weighted center, split
// into large (1) and small (0) dots.

#include <cstdint>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "visual_code/format.h"
#include "visual_code/geometry.h"
#include "visual_code/gray_image.h"

namespace zelvio {

// A data slot with its direction worked out once: every sampling maps all of them.
struct SlotDirection {
    double radius = 0;
    double cosAngle = 0;
    double sinAngle = 0;
};

std::vector<SlotDirection> slotDirections(std::span<const VisualCodeSlot> slots);

// The ink (value <= threshold) of one image as one bit per pixel, packed the first time a row is read. Small
// enough to stay in the processor's cache while hundreds of samplings read it. The image must outlive it.
class InkRows {
public:
    InkRows(const GrayImage& gray, int threshold);

    int width() const { return gray_.width; }
    int height() const { return gray_.height; }
    // Row y as bits: bit x % 8 of byte x / 8 is pixel x, and eight spare zero bytes follow.
    const std::uint8_t* row(int y) const {
        const std::size_t index = static_cast<std::size_t>(y);
        return ready_[index] ? bits_.data() + index * stride_ : pack(y);
    }

    // The same for tiles of kTile × kTile pixels: bit j of tile row t is set when any pixel of rows
    // kTile·t.. and columns kTile·j.. of the tile is ink. Bare paper is told from its tiles without reading rows.
    static constexpr int kTile = 8;
    const std::uint8_t* tileRow(int t) const {
        const std::size_t index = static_cast<std::size_t>(t);
        return tilesReady_[index] ? tiles_.data() + index * tileStride_ : packTiles(t);
    }

private:
    const std::uint8_t* pack(int y) const;
    const std::uint8_t* packTiles(int t) const;

    const GrayImage& gray_;
    int threshold_;
    std::size_t stride_;
    std::size_t tileStride_;
    mutable std::vector<std::uint8_t> ready_;
    mutable std::vector<std::uint8_t> bits_;
    mutable std::vector<std::uint8_t> tilesReady_;
    mutable std::vector<std::uint8_t> tiles_;
};

// One sampling of the data dots.
struct DotReading {
    SecretBytes codeword;        // the 101 codeword bytes, first dot in the top bit
    std::vector<int> darkness;   // per dot, per mille of ink (kDarknessScale)
    int split = 0;               // dots darker than this read as 1
    std::vector<Point> centers;  // where each dot was read, in the image's pixels
};

// The dots where the affine fit puts the code, its radii scaled by `scale`. `radius` is the half side of each
// dot's darkness square.
DotReading sampleBits(const InkRows& ink, const AffineFit& fit, double scale, int radius,
                      std::span<const SlotDirection> slots);
// The same where the homography puts the code.
DotReading sampleBitsHomography(const InkRows& ink, const Homography& fit, int radius,
                                std::span<const SlotDirection> slots);

}  // namespace zelvio
