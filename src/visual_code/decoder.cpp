#include "visual_code/decoder.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>

#include "visual_code/format.h"
#include "visual_code/image_io.h"
#include "visual_code/normalize.h"
#include "visual_code/pixels.h"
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

std::string summary(const Blob& blob) {
    return "a=" + std::to_string(blob.area) + " @" + std::to_string(roundToInt(blob.x)) + "," +
           std::to_string(roundToInt(blob.y));
}

bool allZero(ByteView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

class Stopwatch {
public:
    std::int64_t elapsedMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

VisualCodeDecoder::VisualCodeDecoder() : slots_(slotDirections(VisualCodeFormat::buildSlots())) {}

VisualCodeDecodeResult VisualCodeDecoder::decodeDetailed(ByteView bytes) const {
    const Stopwatch stopwatch;
    const std::optional<Picture> picture = readPicture(bytes);
    if (!picture) {
        VisualCodeDecodeDiagnostics diagnostics;
        diagnostics.stage = "no_image";
        diagnostics.crop = "full";
        diagnostics.elapsedMs = stopwatch.elapsedMs();
        return {std::nullopt, diagnostics};
    }
    const PixelRows& rows = picture->rows();
    VisualCodeDecodeResult last;
    for (const char* crop : {"center", "full"}) {
        const bool center = std::string_view(crop) == "center";
        const PixelRect area = center ? centerCrop(rows.width, rows.height) : PixelRect{0, 0, rows.width, rows.height};
        const GrayImage gray = toGray8(rows, area, searchSize(area.width, area.height));
        // Quarter turns keep the histogram and the ink components: both are worked out once per crop.
        const int threshold = otsu(gray.pixels);
        const MarkerSearch markers(gray, threshold);
        for (int turns = 0; turns < 4; ++turns) {
            last = decodeCandidates(gray, turns, threshold, markers.candidates(turns));
            const bool swapped = turns % 2 == 1;
            last.diagnostics = last.diagnostics.copyWith({.crop = crop,
                                                          .rotationIndex = turns,
                                                          .imageWidth = swapped ? gray.height : gray.width,
                                                          .imageHeight = swapped ? gray.width : gray.height,
                                                          .elapsedMs = stopwatch.elapsedMs()});
            if (last.payload) return last;
        }
    }
    return last;
}

VisualCodeDecodeResult VisualCodeDecoder::decodeLuminanceDetailed(const GrayImage& gray) const {
    const int threshold = otsu(gray.pixels);
    return decodeCandidates(gray, 0, threshold, markerCandidatesRobust(gray, threshold));
}

VisualCodeDecodeResult VisualCodeDecoder::decodeCandidates(const GrayImage& unturned, int quarterTurns, int threshold,
                                                           const std::vector<Blob>& blobs) const {
    Search search;
    VisualCodeDecodeDiagnostics& diagnostics = search.diagnostics;
    diagnostics.crop = "full";
    diagnostics.threshold = threshold;
    diagnostics.blobCount = static_cast<int>(blobs.size());
    for (std::size_t i = 0; i < blobs.size() && i < kSummaryCount; ++i)
        diagnostics.markerSummaries.push_back(summary(blobs[i]));
    if (blobs.size() <= 2) return {std::nullopt, diagnostics.copyWith({.stage = "blobs"})};

    const std::vector<Triple> triples = chooseTriples(blobs);
    diagnostics = diagnostics.copyWith({.stage = "rs_fail", .tripleCount = static_cast<int>(triples.size())});
    const std::optional<GrayImage> turnedCopy =
        quarterTurns == 0 ? std::nullopt : std::optional(rotateClockwise(unturned, quarterTurns));
    const GrayImage& gray = turnedCopy ? *turnedCopy : unturned;

    if (const std::optional<GrayImage> normalized = normalizeFromMarkers(gray, triples.front())) {
        VisualCodeDecodeResult pass = decodeBitsFromGray(*normalized, diagnostics, std::nullopt, 0);
        if (pass.payload) return {std::move(pass.payload), pass.diagnostics.copyWith({.stage = "ok"})};
        search.bestError = pass.diagnostics.bestTripleError;
        search.attempts = pass.diagnostics.rsAttempts;
    }
    // The direct pass searches the same image at the same threshold: its candidates are the ones above.
    std::optional<Bytes> payload = tryTriples(gray, threshold, blobs, triples, search);
    VisualCodeDecodeResult direct = finish(std::move(payload), search, threshold);
    if (direct.payload) direct.diagnostics = direct.diagnostics.copyWith({.stage = "ok"});
    return direct;
}

VisualCodeDecodeResult VisualCodeDecoder::decodeBitsFromGray(const GrayImage& gray,
                                                             const VisualCodeDecodeDiagnostics& diagnostics,
                                                             std::optional<double> bestError, int attempts,
                                                             const std::vector<Triple>* givenTriples) const {
    const int threshold = otsu(gray.pixels);
    const std::vector<Blob> blobs = markerCandidatesRobust(gray, threshold);
    Search search{diagnostics, bestError, attempts};
    const std::vector<Triple> triples = givenTriples ? *givenTriples : chooseTriples(blobs);
    std::optional<Bytes> payload = tryTriples(gray, threshold, blobs, triples, search);
    return finish(std::move(payload), search, threshold);
}

VisualCodeDecodeResult VisualCodeDecoder::finish(std::optional<Bytes> payload, const Search& search,
                                                 int threshold) const {
    VisualCodeDecodeDiagnostics diagnostics =
        search.diagnostics.copyWith({.threshold = threshold, .rsAttempts = search.attempts});
    diagnostics.bestTripleError = search.bestError;
    return {std::move(payload), std::move(diagnostics)};
}

std::optional<Bytes> VisualCodeDecoder::tryTriples(const GrayImage& gray, int threshold, std::span<const Blob> blobs,
                                                   std::span<const Triple> triples, Search& search) const {
    const InkRows ink(gray, threshold);
    const auto codeMarkers = VisualCodeFormat::codeMarkerPoints();
    const Point fourthMarker = VisualCodeFormat::fourthMarkerPoint();
    // One Reed–Solomon decode per sampling. An all-zero blob is what a blank or washed-out area samples to (the
    // all-zero codeword is valid); no packet is all zeros, so it counts as a miss and the search goes on.
    const auto attempt = [&](const Bytes& codeword) -> std::optional<Bytes> {
        ++search.attempts;
        if (allZero(codeword)) return std::nullopt;
        std::optional<Bytes> decoded = encoder_.decodeCodeword(codeword);
        if (!decoded || decoded->size() != VisualCodeFormat::kBlobBytes || allZero(*decoded)) return std::nullopt;
        return decoded;
    };
    for (const Triple& triple : triples) {
        const double meanSide =
            (dist(triple[0], triple[1]) + dist(triple[1], triple[2]) + dist(triple[2], triple[0])) / 3;
        const int radius = std::max(1, roundToInt(meanSide * kSampleRadiusShare));
        for (const auto& permutation : kPermutations) {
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
                    if (auto payload = attempt(sampleBitsHomography(ink, *homography, radius, slots_))) return payload;
                }
            }
            for (const double scale : kScales) {
                if (auto payload = attempt(sampleBits(ink, *fit, scale, radius, slots_))) return payload;
            }
        }
        const double error = triangleError(triple);
        search.bestError = search.bestError ? std::min(*search.bestError, error) : error;
    }
    return std::nullopt;
}

}  // namespace zelvio
