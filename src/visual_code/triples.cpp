#include "visual_code/triples.h"

#include <algorithm>

#include "visual_code/format.h"

namespace zelvio {
namespace {

constexpr double kAvoidShare = 0.33;

const std::array<double, 3>& referenceSides() {
    static const std::array<double, 3> sides = [] {
        const auto markers = VisualCodeFormat::codeMarkerPoints();
        return sortedSides(markers[0], markers[1], markers[2]);
    }();
    return sides;
}

}  // namespace

std::array<double, 3> sortedSides(Point p0, Point p1, Point p2) {
    std::array<double, 3> sides{distXY(p0, p1), distXY(p1, p2), distXY(p2, p0)};
    const double longest = std::max({sides[0], sides[1], sides[2]});
    if (longest == 0) return {0, 0, 0};
    for (double& side : sides) side /= longest;
    std::sort(sides.begin(), sides.end());
    return sides;
}

double triangleError(const Triple& triple) {
    const auto sides = sortedSides(triple[0].center(), triple[1].center(), triple[2].center());
    const auto& reference = referenceSides();
    double error = 0;
    for (std::size_t i = 0; i < 3; ++i) error += std::abs(sides[i] - reference[i]);
    return error;
}

std::vector<Triple> chooseTriples(std::span<const Blob> blobs) {
    struct Scored {
        Triple triple;
        double error;
    };
    std::vector<Scored> scored;
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        for (std::size_t j = i + 1; j < blobs.size(); ++j) {
            for (std::size_t k = j + 1; k < blobs.size(); ++k) {
                const Triple triple{blobs[i], blobs[j], blobs[k]};
                scored.push_back({triple, triangleError(triple)});
            }
        }
    }
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.error < b.error; });
    std::vector<Triple> triples;
    for (std::size_t i = 0; i < scored.size() && i < kMaxTriples; ++i) triples.push_back(scored[i].triple);
    return triples;
}

std::optional<Blob> nearestBlob(std::span<const Blob> blobs, std::span<const Blob> avoid, Point target,
                                double maxDistance) {
    std::optional<Blob> best;
    double bestDistance = maxDistance;
    for (const Blob& blob : blobs) {
        const bool avoided = std::any_of(avoid.begin(), avoid.end(), [&](const Blob& other) {
            return dist(blob, other) < kAvoidShare * maxDistance;
        });
        if (avoided) continue;
        const double distance = distXY(blob.center(), target);
        if (distance < bestDistance) {
            best = blob;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace zelvio
