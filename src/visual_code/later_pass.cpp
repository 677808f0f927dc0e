// The search's later pass, for pictures the first one cannot read: CodeSearch::readLocally and what it uses.

#include <algorithm>
#include <array>
#include <cmath>
#include <future>
#include <numbers>

#include "visual_code/in_order_race.h"
#include "visual_code/quads.h"
#include "visual_code/search.h"
#include "visual_code/search_tables.h"
#include "visual_code/threshold.h"

namespace zelvio {
namespace {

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
    sortLargestFirst(blobs, blobs.size());
    return blobs;
}

// The fits each triple suggests, in every assignment to the markers (the sides tell the markers apart, but
// perspective can swap two similar ones): by the fourth marker where there is one, and affine.
void appendTripleFits(std::span<const Triple> triples, std::span<const Blob> blobs, std::vector<Homography>& fits) {
    for (const Triple& triple : triples) {
        for (const auto& permutation : kPermutations) {
            const std::optional<MarkerFits> found = markerFits(triple, permutation, blobs);
            if (!found) continue;
            if (found->perspective) fits.push_back(*found->perspective);
            fits.push_back(asHomography(found->affine));
        }
    }
}

// The Reed–Solomon decodes of one fit's readings, counted.
class Repairs {
public:
    int attempts() const { return attempts_; }

    // A plain decode, then one with the least certain bytes as erasures.
    std::optional<SecretBytes> withErasures(const DotReading& reading) {
        ++attempts_;
        if (auto payload = validBlob(searchTables().reedSolomon.decode(reading.codeword, ReedSolomon::kParityBytes)))
            return payload;
        // A byte is as doubtful as its dot nearest to the split.
        std::vector<int> doubt(reading.codeword.size(), kDarknessScale);
        for (std::size_t i = 0; i < reading.darkness.size(); ++i)
            doubt[i / 8] = std::min(doubt[i / 8], std::abs(reading.darkness[i] - reading.split));
        std::vector<std::size_t> order(doubt.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return doubt[a] < doubt[b]; });
        std::vector<std::size_t> erasures(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kErasures));
        std::sort(erasures.begin(), erasures.end());

        ++attempts_;
        std::optional<SecretBytes> decoded =
            searchTables().reedSolomon.decode(reading.codeword, ReedSolomon::kParityBytes, erasures);
        if (!decoded) return std::nullopt;
        // The errors it repaired besides the erasures: the message bytes it changed outside them, and the parity
        // bytes it would change, found by encoding the repaired message again.
        const SecretBytes repaired = searchTables().reedSolomon.encode(*decoded);
        std::size_t errors = 0;
        for (std::size_t i = 0; i < repaired.size(); ++i) {
            if (repaired[i] != reading.codeword[i] && !std::binary_search(erasures.begin(), erasures.end(), i))
                ++errors;
        }
        if (2 * errors + kErasures + kSpareParity > ReedSolomon::kParityBytes) return std::nullopt;
        return validBlob(std::move(decoded));
    }

    // Split over all dots, then dot by dot among their neighbours.
    std::optional<SecretBytes> withShades(const DotReading& reading) {
        if (auto payload = withErasures(reading)) return payload;
        return withErasures(splitByNeighbours(reading, searchTables().neighbours));
    }

private:
    int attempts_ = 0;
};

// One reading where the fit puts the dots.
FitOutcome readFit(const ShadeReader& shades, const Homography& fit, bool shown) {
    DotReading reading = shades.read(fit, searchTables().slots);
    Repairs repairs;
    FitOutcome outcome{repairs.withErasures(reading), 0, clarity(reading), std::nullopt};
    outcome.attempts = repairs.attempts();
    if (shown) outcome.shown = std::move(reading);
    return outcome;
}

// Reads the dots by their shades where the fit puts them, moving the fit onto the dots found each time.
FitOutcome readRefined(const ShadeReader& shades, Homography fit) {
    const std::span<const SlotDirection> slots = searchTables().slots;
    Repairs repairs;
    FitOutcome outcome;
    DotReading reading = shades.read(fit, slots);
    // The split among neighbours costs a sort per dot: only the clearest readings get it.
    outcome.payload = repairs.withErasures(splitByNeighbours(reading, searchTables().neighbours));
    for (int round = 0; round < kRefinements && !outcome.payload; ++round) {
        const std::optional<Homography> refined = shades.refine(fit, reading, slots);
        if (!refined) break;
        fit = *refined;
        reading = shades.read(fit, slots);
        outcome.payload = repairs.withShades(reading);
        if (outcome.payload) outcome.shown = reading;
    }
    outcome.attempts = repairs.attempts();
    return outcome;
}

}  // namespace

std::optional<SecretBytes> CodeSearch::readLocally(const GrayImage& gray, const std::string& label) {
    const int threshold = 127;
    diagnostics_.threshold = threshold;
    // The shades are worked out beside the marker search: both read the whole image.
    std::future<ShadeReader> shadesReady = std::async(std::launch::async, [&gray] { return ShadeReader(gray); });
    const GrayImage means = boxMean(gray, localReach(gray));
    std::array<std::vector<Blob>, kLocalDarkerShares.size()> levels;
    std::optional<GrayImage> ink;
    InOrderRace(levels.size()).run([&](std::size_t i) {
        GrayImage level = localThreshold(gray, means, kLocalDarkerShares[i]);
        levels[i] = turnedBlobs(inkComponents(level, threshold, kLocalMarkerLimits), 0, level.width, level.height,
                                kMaxLocalBlobs);
        if (i == 0 && trace_ != nullptr) ink = std::move(level);
        return false;
    });
    std::vector<Blob> blobs;
    for (const std::vector<Blob>& level : levels) addDistinct(blobs, level);
    sortLargestFirst(blobs, kMaxLocalBlobs);
    countBlobs(blobs);
    const std::vector<Triple> triples = markerOrderedTriples(blobs);
    diagnostics_.tripleCount = static_cast<int>(triples.size());
    diagnostics_.stage = triples.empty() ? VisualCodeStage::blobs : VisualCodeStage::rsFail;
    TracedView* view = startView(gray, threshold, blobs, label);
    if (view != nullptr) view->ink = std::move(*ink);
    const ShadeReader shades = shadesReady.get();

    // Every fit the blobs suggest is read once; the clearest readings are then moved onto their dots.
    std::vector<Homography> fits = markerQuads(blobsOf(triples));
    appendTripleFits(triples, blobs, fits);
    struct Candidate {
        Homography fit;
        double clarity;
    };
    std::vector<Candidate> candidates;
    if (auto payload = readInOrder(
            fits.size(), [&](std::size_t i) { return readFit(shades, fits[i], view != nullptr); }, view,
            [&](std::size_t i, const FitOutcome& outcome) {
                candidates.push_back({fits[i], outcome.clarity});
            }))
        return payload;
    for (const Triple& triple : triples) {
        const double error = triangleError(triple);
        diagnostics_.bestTripleError =
            diagnostics_.bestTripleError ? std::min(*diagnostics_.bestTripleError, error) : error;
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.clarity > b.clarity; });
    return readInOrder(
        std::min(candidates.size(), kRefinedFits),
        [&](std::size_t i) { return readRefined(shades, candidates[i].fit); }, view,
        [](std::size_t, const FitOutcome&) {});
}

std::optional<SecretBytes> CodeSearch::readInOrder(std::size_t count,
                                                   const std::function<FitOutcome(std::size_t)>& read, TracedView* view,
                                                   const std::function<void(std::size_t, const FitOutcome&)>& missed) {
    std::vector<FitOutcome> outcomes(count);
    InOrderRace race(count);
    race.run([&](std::size_t i) {
        outcomes[i] = read(i);
        return outcomes[i].payload.has_value();
    });
    for (std::size_t i = 0; i < count && i <= race.decided(); ++i) {
        FitOutcome& outcome = outcomes[i];
        diagnostics_.rsAttempts += outcome.attempts;
        if (outcome.shown) traceDots(view, *outcome.shown, outcome.payload.has_value());
        if (outcome.payload) {
            diagnostics_.stage = VisualCodeStage::ok;
            return std::move(outcome.payload);
        }
        missed(i, outcome);
    }
    return std::nullopt;
}

}  // namespace zelvio
