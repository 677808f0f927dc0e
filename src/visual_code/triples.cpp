/*
 * Finds sets of three blobs that could be a code's markers, by comparing the triangle between
 * their centers with that of the code's own marker points. One search ranks triples by side
 * proportions alone and leaves open which blob is which marker; the other also gives each blob its
 * role, then weighs areas and the blobs around it. Both go through every combination, so work
 * grows with the cube of the blob count: 20 blobs make 1140 triples. The reference shapes are
 * computed on first use and shared by later calls.
 */
#include "visual_code/triples.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "visual_code/format.h"
#include "visual_code/geometry.h"
#include "visual_code/raster.h"

namespace zelvio {
namespace {

// A share of nearestBlob's search distance, not of a side: searching within 50 pixels passes over
// blobs less than 16.5 pixels from one to avoid.
constexpr double kAvoidShare = 0.33;
// Bounds the summed differences of the sides once the longest is scaled to 1; the longest then
// adds nothing, so the two shorter ones share this allowance.
constexpr double kMaxOrderedError = 0.3;
// Blur and thresholds change a marker's area: up to this factor either way still counts.
constexpr double kMaxAreaFactor = 4;
constexpr double kAreaWeight = 0.1;
// Markers are the largest marks of a code; clumps of dots are many and small. Per place down the blob list.
constexpr double kRankWeight = 0.003;
// A fourth marker where the triple puts it is strong evidence; a blob inside the code much larger than its
// markers rules the triple out (dots run together into clumps that mimic a small code's markers).
constexpr double kFourthMarkerBonus = 0.3;
// As a share of the triple's mean side; wider than the 0.3 of the same name in search_tables.h.
constexpr double kFourthMarkerReach = 0.5;
constexpr double kOutsizedFactor = 2;
constexpr double kCodeRadius = 1.0;

// Vertex indices sorted by the length of the side each one faces, shortest first.
std::array<std::size_t, 3> byFacingSide(Point p0, Point p1, Point p2) {
    // Entry i is the side opposite vertex i. For (0, 0), (4, 0), (0, 3) these are 5, 3, 4, giving
    // the order 1, 2, 0. Rotation and scale do not change this order, which is what lets image
    // blobs be paired with code markers.
    const std::array<double, 3> facing{distXY(p1, p2), distXY(p2, p0), distXY(p0, p1)};
    std::array<std::size_t, 3> order{0, 1, 2};
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return facing[a] < facing[b]; });
    return order;
}

struct MarkerShape {
    std::array<std::size_t, 3> order;  // code markers sorted by the side they face
    double perimeter = 0;              // in code units
    std::array<double, 3> areas{};     // per code marker, in square code units
};

const MarkerShape& markerShape() {
    static const MarkerShape shape = [] {
        const auto points = VisualCodeFormat::codeMarkerPoints();
        const auto specs = VisualCodeFormat::allMarkerDrawSpecs();
        MarkerShape s{byFacingSide(points[0], points[1], points[2]),
                      distXY(points[0], points[1]) + distXY(points[1], points[2]) + distXY(points[2], points[0]),
                      {}};
        for (std::size_t i = 0; i < 3; ++i) {
            const double radius = VisualCodeRaster::kMarkerDot * specs[i].sizeFactor;
            s.areas[i] = std::numbers::pi * radius * radius;
        }
        return s;
    }();
    return shape;
}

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
    // Coinciding points would divide by zero. The zeros returned instead lie at least 1 from the
    // reference, whose longest side is 1, so markerOrderedTriples drops such a triple before
    // dividing by its scale.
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

double meanSide(const Triple& triple) {
    return (dist(triple[0], triple[1]) + dist(triple[1], triple[2]) + dist(triple[2], triple[0])) / 3;
}

// Nothing is rejected for a poor fit, only cut off after kMaxTriples. Blobs keep their list order
// within a triple, so its positions say nothing about marker roles.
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

namespace {

// What the other blobs say about a triple in marker order: a bonus for a fourth marker where it belongs, nothing
// when a blob within the code is far larger than the triple's markers.
std::optional<double> layoutEvidence(const Triple& ordered, std::span<const Blob> blobs) {
    const auto points = VisualCodeFormat::codeMarkerPoints();
    const std::optional<AffineFit> fit =
        solveAffine(points, {ordered[0].center(), ordered[1].center(), ordered[2].center()});
    if (!fit) return std::nullopt;
    const Point center = fit->map({0, 0});
    const double radius = kCodeRadius * distXY(center, fit->map({1, 0}));
    const int largest = std::max({ordered[0].area, ordered[1].area, ordered[2].area});
    for (const Blob& blob : blobs) {
        // The triple's own blobs are in this list too, but none can exceed twice the largest of
        // them.
        if (blob.area > kOutsizedFactor * largest && distXY(blob.center(), center) < radius) return std::nullopt;
    }
    const std::optional<Blob> fourth = nearestBlob(blobs, ordered, fit->map(VisualCodeFormat::fourthMarkerPoint()),
                                                   meanSide(ordered) * kFourthMarkerReach);
    // Areas of 100 and 120 give about 79.5, so a fourth blob counts between roughly 19.9 and 318.
    // Failing this only forfeits the bonus; it does not reject the triple.
    const double expected = (ordered[1].area + ordered[2].area) / 2.0 * 0.85 * 0.85;
    const bool fits = fourth && fourth->area > expected / kMaxAreaFactor && fourth->area < expected * kMaxAreaFactor;
    return fits ? kFourthMarkerBonus : 0;
}

}  // namespace

std::vector<Triple> markerOrderedTriples(std::span<const Blob> blobs) {
    struct Scored {
        Triple triple;
        double score;
    };
    const MarkerShape& shape = markerShape();
    std::vector<Scored> scored;
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        for (std::size_t j = i + 1; j < blobs.size(); ++j) {
            for (std::size_t k = j + 1; k < blobs.size(); ++k) {
                const Triple found{blobs[i], blobs[j], blobs[k]};
                const double error = triangleError(found);
                if (error > kMaxOrderedError) continue;
                const auto order = byFacingSide(found[0].center(), found[1].center(), found[2].center());
                Triple ordered;
                // Pairs equal ranks: the blob facing the shortest side takes the place of the
                // marker facing the shortest side, and so on. Both orders are permutations, so
                // each place is filled once.
                for (std::size_t r = 0; r < 3; ++r) ordered[shape.order[r]] = found[order[r]];
                // Pixels per code unit: a perimeter of 500 pixels against 5 units would give 100,
                // and areas scale by its square.
                const double unit =
                    (dist(found[0], found[1]) + dist(found[1], found[2]) + dist(found[2], found[0])) / shape.perimeter;
                double sizeError = 0;
                for (std::size_t m = 0; m < 3; ++m) {
                    // The logarithm makes four times too large cost the same as four times too
                    // small.
                    sizeError += std::abs(std::log(ordered[m].area / (shape.areas[m] * unit * unit)));
                }
                // The limit is on the sum, so one blob may be further off than kMaxAreaFactor when
                // the others match well.
                if (sizeError > 3 * std::log(kMaxAreaFactor)) continue;
                // Comes last because it scans all blobs again for each triple that gets this far.
                const std::optional<double> evidence = layoutEvidence(ordered, blobs);
                if (!evidence) continue;
                const double rank = kRankWeight * static_cast<double>(i + j + k);
                // Lower is better and may be negative: error 0.1, size error 1 and blobs 0, 1, 2
                // with a fourth marker give 0.1 + 0.1 + 0.009 - 0.3 = -0.091.
                scored.push_back({ordered, error + kAreaWeight * sizeError + rank - *evidence});
            }
        }
    }
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score < b.score; });
    std::vector<Triple> triples;
    for (std::size_t i = 0; i < scored.size() && i < kMaxOrderedTriples; ++i) triples.push_back(scored[i].triple);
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
        // Strict, so a blob exactly at maxDistance is not taken and the earlier of two equally
        // near blobs stays.
        if (distance < bestDistance) {
            best = blob;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace zelvio
