#include "visual_code/search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "visual_code/format.h"
#include "visual_code/normalize.h"
#include "visual_code/quads.h"
#include "visual_code/reed_solomon.h"
#include "visual_code/rounding.h"
#include "visual_code/threshold.h"

namespace zelvio {
namespace {

constexpr std::size_t kSummaryCount = 6;
constexpr double kSampleRadiusShare = 0.012;
constexpr double kFourthMarkerReach = 0.3;
constexpr std::array<double, 7> kScales{1.0, 0.96, 1.04, 0.92, 1.08, 0.88, 1.12};
constexpr std::array<std::array<std::size_t, 3>, 6> kPermutations{
    {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};
// Markers of small codes are a few pixels across; the largest of what passes are the likeliest.
constexpr ComponentLimits kLocalMarkerLimits{.minAreaShare = 0, .maxAreaShare = 0.05, .minArea = 12, .minFill = 0.5};
// Ink by several margins below the local mean: blur runs a marker into its neighbouring dots at the mildest,
// while faint markers only show at it. Each level's blobs are candidates.
constexpr std::array<double, 3> kLocalDarkerShares{0.12, 0.25, 0.4};
constexpr double kSameMarkShare = 0.2;
constexpr double kSameMarkAreaRatio = 1.5;
// Each refinement moves the fit onto the dots that the one before read; only the clearest first readings get them.
constexpr int kRefinements = 2;
constexpr std::size_t kRefinedFits = 12;
// Erasures double the repair of doubtful bytes, and lower what is left to notice a wrong repair: a repair of
// e errors besides the erasures is kept only while 2e + erasures leaves this much parity unused.
constexpr std::size_t kErasures = 8;
constexpr std::size_t kSpareParity = 4;

// Built once: every search maps the same slots and decodes with the same code.
struct SearchTables {
    ReedSolomon reedSolomon;
    std::vector<SlotDirection> slots = slotDirections(VisualCodeFormat::buildSlots());
    SlotNeighbours neighbours = slotNeighbours(slots);
};

const SearchTables& tables() {
    static const SearchTables shared;
    return shared;
}

std::string summary(const Blob& blob) {
    return "a=" + std::to_string(blob.area) + " @" + std::to_string(roundToInt(blob.x)) + "," +
           std::to_string(roundToInt(blob.y));
}

bool allZero(ByteView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

GrayImage inkPicture(const GrayImage& gray, int threshold) {
    GrayImage ink{gray.width, gray.height, gray.pixels};
    for (std::uint8_t& value : ink.pixels) value = value <= threshold ? 0 : 255;
    return ink;
}

void traceDots(TracedView* view, const DotReading& reading, bool force) {
    if (view == nullptr || (!view->dots.empty() && !force)) return;
    view->dots.clear();
    for (std::size_t i = 0; i < reading.centers.size(); ++i)
        view->dots.push_back({reading.centers[i], reading.darkness[i] > reading.split});
}

// A mark that two levels see alike (the same center within a fifth of its radius, areas within half of each
// other) counts once, as its larger version.
void addDistinct(std::vector<Blob>& blobs, const std::vector<Blob>& level) {
    for (const Blob& blob : level) {
        const auto same = std::find_if(blobs.begin(), blobs.end(), [&](const Blob& other) {
            const double radius = std::sqrt(std::max(blob.area, other.area) / std::numbers::pi);
            const double ratio = static_cast<double>(std::max(blob.area, other.area)) / std::min(blob.area, other.area);
            return dist(blob, other) < kSameMarkShare * radius && ratio < kSameMarkAreaRatio;
        });
        if (same == blobs.end()) {
            blobs.push_back(blob);
        } else if (blob.area > same->area) {
            *same = blob;
        }
    }
}

// The blobs of the triples, each once, largest first: any blob a marker triple could use, and markers are a
// code's largest marks.
std::vector<Blob> blobsOf(std::span<const Triple> triples) {
    std::vector<Blob> blobs;
    for (const Triple& triple : triples) {
        for (const Blob& blob : triple) {
            const bool listed = std::any_of(blobs.begin(), blobs.end(), [&](const Blob& other) {
                return other.x == blob.x && other.y == blob.y && other.area == blob.area;
            });
            if (!listed) blobs.push_back(blob);
        }
    }
    std::stable_sort(blobs.begin(), blobs.end(), [](const Blob& a, const Blob& b) { return a.area > b.area; });
    return blobs;
}

// The fits each triple suggests, in every assignment to the markers (the sides tell the markers apart, but
// perspective can swap two similar ones): by the fourth marker where there is one, and affine.
void appendTripleFits(std::span<const Triple> triples, std::span<const Blob> blobs, std::vector<Homography>& fits) {
    const auto codeMarkers = VisualCodeFormat::codeMarkerPoints();
    const Point fourthMarker = VisualCodeFormat::fourthMarkerPoint();
    for (const Triple& triple : triples) {
        const double meanSide =
            (dist(triple[0], triple[1]) + dist(triple[1], triple[2]) + dist(triple[2], triple[0])) / 3;
        for (const auto& permutation : kPermutations) {
            const std::array<Blob, 3> matched{triple[permutation[0]], triple[permutation[1]], triple[permutation[2]]};
            const std::array<Point, 3> centers{matched[0].center(), matched[1].center(), matched[2].center()};
            const std::optional<AffineFit> fit = solveAffine(codeMarkers, centers);
            if (!fit) continue;
            if (const std::optional<Blob> fourth =
                    nearestBlob(blobs, matched, fit->map(fourthMarker), meanSide * kFourthMarkerReach)) {
                const std::optional<Homography> homography =
                    solveHomography({codeMarkers[0], codeMarkers[1], codeMarkers[2], fourthMarker},
                                    {centers[0], centers[1], centers[2], fourth->center()});
                if (homography) fits.push_back(*homography);
            }
            fits.push_back(asHomography(*fit));
        }
    }
}

}  // namespace

CodeSearch::CodeSearch(DecodeTrace* trace) : trace_(trace) {
    diagnostics_.crop = "full";
}

TracedView* CodeSearch::startView(const GrayImage& gray, int threshold, std::span<const Blob> blobs,
                                  const std::string& label) {
    if (trace_ == nullptr) return nullptr;
    TracedView view{label, gray, inkPicture(gray, threshold), {}, {}};
    for (const Blob& blob : blobs) view.markers.push_back({blob.center(), blob.area});
    trace_->views.push_back(std::move(view));
    return &trace_->views.back();
}

void CodeSearch::countBlobs(std::span<const Blob> blobs) {
    diagnostics_.blobCount = static_cast<int>(blobs.size());
    diagnostics_.markerSummaries.clear();
    for (std::size_t i = 0; i < blobs.size() && i < kSummaryCount; ++i)
        diagnostics_.markerSummaries.push_back(summary(blobs[i]));
}

std::optional<Bytes> CodeSearch::readLocally(const GrayImage& gray, const std::string& label) {
    const int threshold = 127;
    diagnostics_.threshold = threshold;
    const GrayImage means = boxMean(gray, localReach(gray));
    std::vector<Blob> found;
    std::optional<GrayImage> ink;
    for (const double share : kLocalDarkerShares) {
        const GrayImage level = localThreshold(gray, means, share);
        addDistinct(found, largestBlobs(inkComponents(level, threshold, kLocalMarkerLimits), kMaxLocalBlobs));
        if (!ink) ink = level;
    }
    std::stable_sort(found.begin(), found.end(), [](const Blob& a, const Blob& b) { return a.area > b.area; });
    const std::vector<Blob> blobs(found.begin(),
                                  found.begin() + static_cast<std::ptrdiff_t>(std::min(found.size(), kMaxLocalBlobs)));
    countBlobs(blobs);
    const std::vector<Triple> triples = markerOrderedTriples(blobs);
    diagnostics_.tripleCount = static_cast<int>(triples.size());
    diagnostics_.stage = triples.empty() ? VisualCodeStage::blobs : VisualCodeStage::rsFail;
    TracedView* view = startView(gray, threshold, blobs, label);
    if (view != nullptr) view->ink = *ink;
    const ShadeReader shades(gray);
    const std::span<const SlotDirection> slots = tables().slots;
    // Every fit the blobs suggest is read once; the clearest readings are then moved onto their dots.
    struct Candidate {
        Homography fit;
        double clarity;
    };
    std::vector<Candidate> candidates;
    std::vector<Homography> fits = markerQuads(blobsOf(triples));
    appendTripleFits(triples, blobs, fits);
    for (const Homography& fit : fits) {
        const DotReading reading = shades.read(fit, slots);
        std::optional<Bytes> payload = attemptWithErasures(reading);
        traceDots(view, reading, payload.has_value());
        if (payload) return payload;
        candidates.push_back({fit, clarity(reading)});
    }
    for (const Triple& triple : triples) {
        const double error = triangleError(triple);
        diagnostics_.bestTripleError =
            diagnostics_.bestTripleError ? std::min(*diagnostics_.bestTripleError, error) : error;
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.clarity > b.clarity; });
    for (std::size_t i = 0; i < candidates.size() && i < kRefinedFits; ++i) {
        if (auto payload = readRefined(shades, candidates[i].fit, view)) return payload;
    }
    return std::nullopt;
}

std::optional<Bytes> CodeSearch::readRefined(const ShadeReader& shades, Homography fit, TracedView* view) {
    const std::span<const SlotDirection> slots = tables().slots;
    DotReading reading = shades.read(fit, slots);
    // The split among neighbours costs a sort per dot: only the clearest readings get it.
    if (auto payload = attemptWithErasures(splitByNeighbours(reading, tables().neighbours))) return payload;
    for (int round = 0; round < kRefinements; ++round) {
        const std::optional<Homography> refined = shades.refine(fit, reading, slots);
        if (!refined) return std::nullopt;
        fit = *refined;
        reading = shades.read(fit, slots);
        std::optional<Bytes> payload = attemptShades(reading);
        traceDots(view, reading, payload.has_value());
        if (payload) return payload;
    }
    return std::nullopt;
}

std::optional<Bytes> CodeSearch::readImage(const GrayImage& unturned, int quarterTurns, int threshold,
                                           const std::vector<Blob>& blobs, const std::string& label) {
    diagnostics_.threshold = threshold;
    countBlobs(blobs);
    if (blobs.size() <= 2) {
        diagnostics_.stage = VisualCodeStage::blobs;
        if (trace_ != nullptr) startView(rotateClockwise(unturned, quarterTurns), threshold, blobs, label);
        return std::nullopt;
    }
    const std::vector<Triple> triples = chooseTriples(blobs);
    diagnostics_.stage = VisualCodeStage::rsFail;
    diagnostics_.tripleCount = static_cast<int>(triples.size());
    const std::optional<GrayImage> turnedCopy =
        quarterTurns == 0 ? std::nullopt : std::optional(rotateClockwise(unturned, quarterTurns));
    const GrayImage& gray = turnedCopy ? *turnedCopy : unturned;

    if (const std::optional<GrayImage> normalized = normalizeFromMarkers(gray, triples.front())) {
        const int zoomThreshold = otsu(normalized->pixels);
        const std::vector<Blob> zoomBlobs = markerCandidatesRobust(*normalized, zoomThreshold);
        if (auto payload =
                readTriples(*normalized, zoomThreshold, zoomBlobs, chooseTriples(zoomBlobs), label + "-zoom"))
            return payload;
    }
    // The image itself at the same threshold: its candidates are the ones above.
    return readTriples(gray, threshold, blobs, triples, label);
}

std::optional<Bytes> CodeSearch::readTriples(const GrayImage& gray, int threshold, std::span<const Blob> blobs,
                                             std::span<const Triple> triples, const std::string& label,
                                             TripleOrder order) {
    diagnostics_.threshold = threshold;
    TracedView* view = startView(gray, threshold, blobs, label);
    const InkRows ink(gray, threshold);
    const auto codeMarkers = VisualCodeFormat::codeMarkerPoints();
    const Point fourthMarker = VisualCodeFormat::fourthMarkerPoint();
    const std::span<const SlotDirection> slots = tables().slots;
    const auto tryReading = [&](const DotReading& reading) {
        std::optional<Bytes> payload = attempt(reading);
        traceDots(view, reading, payload.has_value());
        return payload;
    };
    for (const Triple& triple : triples) {
        const double meanSide =
            (dist(triple[0], triple[1]) + dist(triple[1], triple[2]) + dist(triple[2], triple[0])) / 3;
        const int radius = std::max(1, roundToInt(meanSide * kSampleRadiusShare));
        const std::span<const std::array<std::size_t, 3>> permutations =
            order == TripleOrder::markers ? std::span(kPermutations).first(1) : std::span(kPermutations);
        for (const auto& permutation : permutations) {
            const std::array<Blob, 3> matched{triple[permutation[0]], triple[permutation[1]], triple[permutation[2]]};
            const std::array<Point, 3> centers{matched[0].center(), matched[1].center(), matched[2].center()};
            const std::optional<AffineFit> fit = solveAffine(codeMarkers, centers);
            if (!fit) continue;
            const std::optional<Blob> fourth =
                nearestBlob(blobs, matched, fit->map(fourthMarker), meanSide * kFourthMarkerReach);
            if (fourth) {
                const std::optional<Homography> homography =
                    solveHomography({codeMarkers[0], codeMarkers[1], codeMarkers[2], fourthMarker},
                                    {centers[0], centers[1], centers[2], fourth->center()});
                if (homography) {
                    if (auto payload = tryReading(sampleBitsHomography(ink, *homography, radius, slots)))
                        return payload;
                }
            }
            for (const double scale : kScales) {
                if (auto payload = tryReading(sampleBits(ink, *fit, scale, radius, slots))) return payload;
            }
        }
        const double error = triangleError(triple);
        diagnostics_.bestTripleError =
            diagnostics_.bestTripleError ? std::min(*diagnostics_.bestTripleError, error) : error;
    }
    return std::nullopt;
}

// One Reed–Solomon decode per sampling. An all-zero blob is what a blank or washed-out area samples to (the
// all-zero codeword is valid); no packet is all zeros, so it counts as a miss and the search goes on.
std::optional<Bytes> CodeSearch::attempt(const DotReading& reading) {
    ++diagnostics_.rsAttempts;
    if (allZero(reading.codeword)) return std::nullopt;
    return accept(tables().reedSolomon.decode(reading.codeword, ReedSolomon::kParityBytes));
}

std::optional<Bytes> CodeSearch::accept(std::optional<Bytes> decoded) {
    if (!decoded || decoded->size() != VisualCodeFormat::kBlobBytes || allZero(*decoded)) return std::nullopt;
    diagnostics_.stage = VisualCodeStage::ok;
    return decoded;
}

std::optional<Bytes> CodeSearch::attemptShades(const DotReading& reading) {
    if (auto payload = attemptWithErasures(reading)) return payload;
    return attemptWithErasures(splitByNeighbours(reading, tables().neighbours));
}

std::optional<Bytes> CodeSearch::attemptWithErasures(const DotReading& reading) {
    if (auto payload = attempt(reading)) return payload;
    if (allZero(reading.codeword)) return std::nullopt;
    // A byte is as doubtful as its dot nearest to the split.
    std::vector<int> doubt(reading.codeword.size(), kDarknessScale);
    for (std::size_t i = 0; i < reading.darkness.size(); ++i)
        doubt[i / 8] = std::min(doubt[i / 8], std::abs(reading.darkness[i] - reading.split));
    std::vector<std::size_t> order(doubt.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return doubt[a] < doubt[b]; });
    std::vector<std::size_t> erasures(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kErasures));
    std::sort(erasures.begin(), erasures.end());

    ++diagnostics_.rsAttempts;
    std::optional<Bytes> decoded = tables().reedSolomon.decode(reading.codeword, ReedSolomon::kParityBytes, erasures);
    if (!decoded) return std::nullopt;
    // The errors it repaired besides the erasures: the message bytes it changed outside them, and the parity
    // bytes it would change, found by encoding the repaired message again.
    const Bytes repaired = tables().reedSolomon.encode(*decoded);
    std::size_t errors = 0;
    for (std::size_t i = 0; i < repaired.size(); ++i) {
        if (repaired[i] != reading.codeword[i] && !std::binary_search(erasures.begin(), erasures.end(), i)) ++errors;
    }
    if (2 * errors + kErasures + kSpareParity > ReedSolomon::kParityBytes) return std::nullopt;
    return accept(std::move(decoded));
}

}  // namespace zelvio
