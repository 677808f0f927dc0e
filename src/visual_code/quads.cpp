#include "visual_code/quads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

#include "visual_code/format.h"
#include "visual_code/raster.h"

namespace zelvio {
namespace {

// A blob may be up to this factor larger or smaller than its marker seen through the homography.
constexpr double kMaxAreaFactor = 3;
// Per place down the blob list, as for triples: markers are a code's largest marks.
constexpr double kRankWeight = 0.02;

struct QuadMarker {
    Point at;     // in the code plane
    double area;  // in square code units
};

// The four markers in their order round the circle (counter-clockwise in the code plane).
const std::array<QuadMarker, 4>& markersRoundTheCircle() {
    static const std::array<QuadMarker, 4> markers = [] {
        std::array<MarkerDrawSpec, 4> specs = VisualCodeFormat::allMarkerDrawSpecs();
        std::sort(specs.begin(), specs.end(),
                  [](const MarkerDrawSpec& a, const MarkerDrawSpec& b) { return a.angle < b.angle; });
        std::array<QuadMarker, 4> out{};
        for (std::size_t i = 0; i < 4; ++i) {
            const double radius = VisualCodeRaster::kMarkerDot * specs[i].sizeFactor;
            out[i] = {{specs[i].radius * std::cos(specs[i].angle), specs[i].radius * std::sin(specs[i].angle)},
                      std::numbers::pi * radius * radius};
        }
        return out;
    }();
    return markers;
}

// How much the homography scales areas at p.
double areaScale(const Homography& h, Point p) {
    const double w = h[6] * p.x + h[7] * p.y + 1;
    if (w == 0) return 0;
    const Point q = mapHomography(h, p);
    const double dxdx = (h[0] - q.x * h[6]) / w;
    const double dxdy = (h[1] - q.x * h[7]) / w;
    const double dydx = (h[3] - q.y * h[6]) / w;
    const double dydy = (h[4] - q.y * h[7]) / w;
    return std::abs(dxdx * dydy - dxdy * dydx);
}

double cross(Point o, Point a, Point b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The four blobs in their order round their centre; nothing unless they make a convex quadrilateral.
std::optional<std::array<Blob, 4>> convexOrder(std::array<Blob, 4> quad) {
    Point middle{};
    for (const Blob& blob : quad) {
        middle.x += blob.x / 4;
        middle.y += blob.y / 4;
    }
    std::sort(quad.begin(), quad.end(), [&](const Blob& a, const Blob& b) {
        return std::atan2(a.y - middle.y, a.x - middle.x) < std::atan2(b.y - middle.y, b.x - middle.x);
    });
    for (std::size_t i = 0; i < 4; ++i) {
        if (cross(quad[i].center(), quad[(i + 1) % 4].center(), quad[(i + 2) % 4].center()) <= 0) return std::nullopt;
    }
    return quad;
}

}  // namespace

std::vector<Homography> markerQuads(std::span<const Blob> blobs) {
    struct Scored {
        Homography fit;
        double score;
    };
    const auto& markers = markersRoundTheCircle();
    const std::array<Point, 4> code{markers[0].at, markers[1].at, markers[2].at, markers[3].at};
    const std::size_t n = std::min(blobs.size(), kMaxQuadBlobs);
    const double limit = 4 * std::log(kMaxAreaFactor);
    std::vector<Scored> scored;
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = a + 1; b < n; ++b) {
            for (std::size_t c = b + 1; c < n; ++c) {
                for (std::size_t d = c + 1; d < n; ++d) {
                    const std::optional<std::array<Blob, 4>> quad =
                        convexOrder({blobs[a], blobs[b], blobs[c], blobs[d]});
                    if (!quad) continue;
                    // Each start round the quadrilateral, both ways round (a mirrored code runs the other way).
                    for (std::size_t start = 0; start < 4; ++start) {
                        for (const std::size_t step : {std::size_t{1}, std::size_t{3}}) {
                            std::array<Point, 4> image{};
                            std::array<int, 4> areas{};
                            for (std::size_t k = 0; k < 4; ++k) {
                                const Blob& blob = (*quad)[(start + step * k) % 4];
                                image[k] = blob.center();
                                areas[k] = blob.area;
                            }
                            const std::optional<Homography> fit = solveHomography(code, image);
                            if (!fit) continue;
                            double error = 0;
                            for (std::size_t k = 0; k < 4 && error <= limit; ++k) {
                                const double expected = markers[k].area * areaScale(*fit, code[k]);
                                error += expected > 0 ? std::abs(std::log(areas[k] / expected)) : limit + 1;
                            }
                            if (error > limit) continue;
                            scored.push_back({*fit, error + kRankWeight * static_cast<double>(a + b + c + d)});
                        }
                    }
                }
            }
        }
    }
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& x, const Scored& y) { return x.score < y.score; });
    std::vector<Homography> fits;
    for (std::size_t i = 0; i < scored.size() && i < kMaxQuads; ++i) fits.push_back(scored[i].fit);
    return fits;
}

}  // namespace zelvio
