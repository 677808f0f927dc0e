/*
 * Turns a list of blobs into a payload by trial. readImage chooses marker triples and hands them
 * to readTriples, first on a zoomed picture and then on the image itself. readTriples pairs each
 * triple with the code's markers in the orders of kPermutations, takes fits from markerFits,
 * samples the dots and gives each reading to attempt for decoding. The first payload that
 * validBlob accepts ends the search, and diagnostics_ is updated along the way.
 */
#include "visual_code/search.h"

#include "visual_code/search_tables.h"

#include <algorithm>
#include <array>

#include "visual_code/format.h"
#include "visual_code/normalize.h"
#include "visual_code/reed_solomon.h"
#include "visual_code/rounding.h"
#include "visual_code/threshold.h"

namespace zelvio {
namespace {

constexpr std::size_t kSummaryCount = 6;
constexpr double kSampleRadiusShare = 0.012;
// The nominal size comes first, then growing departures to both sides: at 0.96 a dot at radius 100
// is sampled at 96.
constexpr std::array<double, 7> kScales{1.0, 0.96, 1.04, 0.92, 1.08, 0.88, 1.12};
std::string summary(const Blob& blob) {
    return "a=" + std::to_string(blob.area) + " @" + std::to_string(roundToInt(blob.x)) + "," +
           std::to_string(roundToInt(blob.y));
}

bool allZero(ByteView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

// Same rule as InkRows, so a trace shows what the sampling counts as ink: at threshold 100, a
// pixel of 100 turns 0 and one of 101 turns 255.
GrayImage inkPicture(const GrayImage& gray, int threshold) {
    GrayImage ink{gray.width, gray.height, gray.pixels};
    for (std::uint8_t& value : ink.pixels) value = value <= threshold ? 0 : 255;
    return ink;
}

}  // namespace

const SearchTables& searchTables() {
    static const SearchTables shared;
    return shared;
}

// The first reading of a view stays unless force is set, which readTriples does for a reading that
// decoded.
void traceDots(TracedView* view, const DotReading& reading, bool force) {
    if (view == nullptr || (!view->dots.empty() && !force)) return;
    view->dots.clear();
    for (std::size_t i = 0; i < reading.centers.size(); ++i)
        view->dots.push_back({reading.centers[i], reading.darkness[i] > reading.split});
}

CodeSearch::CodeSearch(DecodeTrace* trace, std::function<bool()> abandoned)
    : trace_(trace), abandoned_(std::move(abandoned)) {
    diagnostics_.crop = "full";
}

// The result points into trace_->views, so adding another view may invalidate it; readTriples is
// done with its view before the next one starts.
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

// The blobs must already be in the turned image's coordinates, since only the pixels are rotated
// here.
std::optional<SecretBytes> CodeSearch::readImage(const GrayImage& unturned, int quarterTurns, int threshold,
                                                 const std::vector<Blob>& blobs, const std::string& label) {
    diagnostics_.threshold = threshold;
    countBlobs(blobs);
    if (blobs.size() <= 2) {
        diagnostics_.stage = VisualCodeStage::blobs;
        if (trace_ != nullptr) startView(rotateClockwise(unturned, quarterTurns), threshold, blobs, label);
        return std::nullopt;
    }
    const std::vector<Triple> triples = chooseTriples(blobs);
    // Set before any decode runs: attempt changes it to ok on success, so a miss from here on
    // leaves rsFail.
    diagnostics_.stage = VisualCodeStage::rsFail;
    diagnostics_.tripleCount = static_cast<int>(triples.size());
    const std::optional<GrayImage> turnedCopy =
        quarterTurns == 0 ? std::nullopt : std::optional(rotateClockwise(unturned, quarterTurns));
    const GrayImage& gray = turnedCopy ? *turnedCopy : unturned;
    if (abandoned()) return std::nullopt;

    // The zoomed picture gets its own threshold and blobs, while blobCount and tripleCount go on
    // describing the image itself.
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

std::optional<SecretBytes> CodeSearch::readTriples(const GrayImage& gray, int threshold, std::span<const Blob> blobs,
                                                   std::span<const Triple> triples, const std::string& label) {
    diagnostics_.threshold = threshold;
    TracedView* view = startView(gray, threshold, blobs, label);
    const InkRows ink(gray, threshold);
    const std::span<const SlotDirection> slots = searchTables().slots;
    const auto tryReading = [&](const DotReading& reading) {
        std::optional<SecretBytes> payload = attempt(reading);
        traceDots(view, reading, payload.has_value());
        return payload;
    };
    for (const Triple& triple : triples) {
        // A mean side of 500 pixels gives 6. Below about 42 the product rounds to 0, and the floor
        // of 1 keeps a 3 × 3 square.
        const int radius = std::max(1, roundToInt(meanSide(triple) * kSampleRadiusShare));
        for (const auto& permutation : kPermutations) {
            if (abandoned()) return std::nullopt;
            const std::optional<MarkerFits> fits = markerFits(triple, permutation, blobs);
            if (!fits) continue;
            if (fits->perspective) {
                if (auto payload = tryReading(sampleBitsHomography(ink, *fits->perspective, radius, slots)))
                    return payload;
            }
            for (const double scale : kScales) {
                if (auto payload = tryReading(sampleBits(ink, fits->affine, scale, radius, slots))) return payload;
            }
        }
        // Reached only when no permutation of this triple gave a payload, so a triple that decodes
        // leaves no error here.
        const double error = triangleError(triple);
        diagnostics_.bestTripleError =
            diagnostics_.bestTripleError ? std::min(*diagnostics_.bestTripleError, error) : error;
    }
    return std::nullopt;
}

// One Reed–Solomon decode per sampling. An all-zero blob is what a blank or washed-out area samples to (the
// all-zero codeword is valid); no packet is all zeros, so it counts as a miss and the search goes on.
std::optional<SecretBytes> CodeSearch::attempt(const DotReading& reading) {
    ++diagnostics_.rsAttempts;
    if (allZero(reading.codeword)) return std::nullopt;
    std::optional<SecretBytes> payload =
        validBlob(searchTables().reedSolomon.decode(reading.codeword, ReedSolomon::kParityBytes));
    if (payload) diagnostics_.stage = VisualCodeStage::ok;
    return payload;
}

std::optional<MarkerFits> markerFits(const Triple& triple, const std::array<std::size_t, 3>& permutation,
                                     std::span<const Blob> blobs) {
    const auto codeMarkers = VisualCodeFormat::codeMarkerPoints();
    const Point fourthMarker = VisualCodeFormat::fourthMarkerPoint();
    // Entry i is the blob taken for codeMarkers[i]: permutation {2, 0, 1} puts triple[2] on the
    // first code marker.
    const std::array<Blob, 3> matched{triple[permutation[0]], triple[permutation[1]], triple[permutation[2]]};
    const std::array<Point, 3> centers{matched[0].center(), matched[1].center(), matched[2].center()};
    const std::optional<AffineFit> affine = solveAffine(codeMarkers, centers);
    if (!affine) return std::nullopt;
    MarkerFits fits{*affine, std::nullopt};
    // Three pairs fix the affine map, which predicts where the fourth marker lies; a blob near
    // there supplies the fourth pair a homography needs. Otherwise perspective stays empty and
    // only the affine fit is sampled.
    if (const std::optional<Blob> fourth =
            nearestBlob(blobs, matched, affine->map(fourthMarker), meanSide(triple) * kFourthMarkerReach)) {
        fits.perspective = solveHomography({codeMarkers[0], codeMarkers[1], codeMarkers[2], fourthMarker},
                                           {centers[0], centers[1], centers[2], fourth->center()});
    }
    return fits;
}

// Zeros are tested again after decoding because a nonzero codeword can be repaired to zeros: 24
// parity bytes correct up to 12 stray bytes.
std::optional<SecretBytes> validBlob(std::optional<SecretBytes> decoded) {
    if (!decoded || decoded->size() != VisualCodeFormat::kBlobBytes || allZero(*decoded)) return std::nullopt;
    return decoded;
}

}  // namespace zelvio
