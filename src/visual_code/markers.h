#pragma once
// Marker candidates: round, solid ink components of plausible size.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "visual_code/gray_image.h"
#include "visual_code/point.h"

namespace zelvio {

struct Blob {
    double x = 0;  // mean column of its pixels
    double y = 0;  // mean row
    int area = 0;  // pixel count

    Point center() const { return {x, y}; }
};

inline double dist(const Blob& a, const Blob& b) {
    return distXY(a.center(), b.center());
}

constexpr std::size_t kMaxBlobs = 8;
// The later passes look further down the list: markers of small codes are among many blobs of their size.
constexpr std::size_t kMaxLocalBlobs = 40;

// A component of ink that passed the size and shape tests (both unchanged by quarter turns), kept so that
// it can be listed as a blob of the image in any quarter turn without searching the turned image again.
struct InkComponent {
    std::int64_t count = 0;
    std::int64_t sumX = 0;
    std::int64_t sumY = 0;
    // Per quarter turn, (row, column) of the component's first pixel in row-major order of the turned image:
    // the order in which a scan of that image finds components.
    std::array<std::array<int, 2>, 4> firstPixel{};
};

// Which components may be markers: their area as shares of the image (and at least minArea pixels), how much
// of their bounding box they fill, and the box's aspect ratio.
struct ComponentLimits {
    double minAreaShare = 0.00045;
    double maxAreaShare = 0.05;
    int minArea = 0;
    double minFill = 0.38;
};

// The plausible components of ink (value <= threshold, 8-connected) of the image.
std::vector<InkComponent> inkComponents(const GrayImage& gray, int threshold, const ComponentLimits& limits = {});
// Largest first (ties keep their order), at most `count`.
void sortLargestFirst(std::vector<Blob>& blobs, std::size_t count);
// The components of a width × height image as blobs of that image turned clockwise by quarterTurns, largest
// first (ties in scan order), at most `count`.
std::vector<Blob> turnedBlobs(std::span<const InkComponent> components, int quarterTurns, int width, int height,
                              std::size_t count = kMaxBlobs);

// The candidates of one image at threshold, threshold + 25 and threshold + 50, one entry per marker (the
// largest of its versions), for the image as it is or turned by quarter turns.
class MarkerSearch {
public:
    MarkerSearch(const GrayImage& gray, int threshold);
    std::vector<Blob> candidates(int quarterTurns) const;

private:
    int width_;
    int height_;
    std::vector<std::vector<InkComponent>> levels_;
};

std::vector<Blob> markerCandidates(const GrayImage& gray, int threshold);
std::vector<Blob> markerCandidatesRobust(const GrayImage& gray, int threshold);

}  // namespace zelvio
