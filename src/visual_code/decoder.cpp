#include "visual_code/decoder.h"

#include <chrono>

#include "visual_code/first_pass.h"
#include "visual_code/image_io.h"
#include "visual_code/markers.h"
#include "visual_code/search.h"
#include "visual_code/threshold.h"

namespace zelvio {
namespace {

class Stopwatch {
public:
    std::int64_t elapsedMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

VisualCodeDecodeResult VisualCodeDecoder::decodeDetailed(ByteView bytes, DecodeTrace* trace) const {
    const Stopwatch stopwatch;
    const std::optional<Picture> picture = readPicture(bytes);
    if (!picture) {
        VisualCodeDecodeDiagnostics diagnostics;
        diagnostics.stage = VisualCodeStage::noImage;
        diagnostics.crop = "full";
        diagnostics.elapsedMs = stopwatch.elapsedMs();
        return {std::nullopt, diagnostics};
    }
    FirstPassResult first = runFirstPass(picture->rows(), trace);
    first.result.diagnostics.elapsedMs = stopwatch.elapsedMs();
    if (first.result.payload || passes_ == DecodePasses::firstOnly) return std::move(first.result);
    // A miss of every pass reports the first pass's search, which says most about the picture.
    const GrayImage& full = *first.full;
    CodeSearch search(trace);
    if (std::optional<SecretBytes> payload = search.readLocally(full, "local-full")) {
        return {std::move(payload), search.diagnostics().copyWith({.crop = "full",
                                                                   .rotationIndex = 0,
                                                                   .imageWidth = full.width,
                                                                   .imageHeight = full.height,
                                                                   .elapsedMs = stopwatch.elapsedMs()})};
    }
    first.result.diagnostics.elapsedMs = stopwatch.elapsedMs();
    return std::move(first.result);
}

VisualCodeDecodeResult VisualCodeDecoder::decodeLuminanceDetailed(const GrayImage& gray) const {
    const int threshold = otsu(gray.pixels);
    CodeSearch search;
    std::optional<SecretBytes> payload =
        search.readImage(gray, 0, threshold, markerCandidatesRobust(gray, threshold), "");
    return {std::move(payload), search.diagnostics()};
}

}  // namespace zelvio
