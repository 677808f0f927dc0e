#include "visual_code/decoder.h"

#include <chrono>
#include <string_view>

#include "visual_code/image_io.h"
#include "visual_code/markers.h"
#include "visual_code/pixels.h"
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
    const PixelRows& rows = picture->rows();
    VisualCodeDecodeResult last;
    GrayImage full;
    for (const char* crop : {"center", "full"}) {
        const bool center = std::string_view(crop) == "center";
        const PixelRect area = center ? centerCrop(rows.width, rows.height) : PixelRect{0, 0, rows.width, rows.height};
        const GrayImage gray = toGray8(rows, area, searchSize(area.width, area.height));
        // Quarter turns keep the histogram and the ink components: both are worked out once per crop.
        const int threshold = otsu(gray.pixels);
        const MarkerSearch markers(gray, threshold);
        for (int turns = 0; turns < 4; ++turns) {
            CodeSearch search(trace);
            const std::string label = std::string("first-") + crop + "-rot" + std::to_string(turns);
            last.payload = search.readImage(gray, turns, threshold, markers.candidates(turns), label);
            const bool swapped = turns % 2 == 1;
            last.diagnostics = search.diagnostics().copyWith({.crop = crop,
                                                              .rotationIndex = turns,
                                                              .imageWidth = swapped ? gray.height : gray.width,
                                                              .imageHeight = swapped ? gray.width : gray.height,
                                                              .elapsedMs = stopwatch.elapsedMs()});
            if (last.payload) return last;
        }
        if (!center) full = gray;
    }
    if (passes_ == DecodePasses::firstOnly) return last;
    // A miss of every pass reports the first pass's search, which says most about the picture.
    CodeSearch search(trace);
    if (std::optional<Bytes> payload = search.readLocally(full, "local-full")) {
        return {std::move(payload), search.diagnostics().copyWith({.crop = "full",
                                                                   .rotationIndex = 0,
                                                                   .imageWidth = full.width,
                                                                   .imageHeight = full.height,
                                                                   .elapsedMs = stopwatch.elapsedMs()})};
    }
    last.diagnostics.elapsedMs = stopwatch.elapsedMs();
    return last;
}

VisualCodeDecodeResult VisualCodeDecoder::decodeLuminanceDetailed(const GrayImage& gray) const {
    const int threshold = otsu(gray.pixels);
    CodeSearch search;
    std::optional<Bytes> payload = search.readImage(gray, 0, threshold, markerCandidatesRobust(gray, threshold), "");
    return {std::move(payload), search.diagnostics()};
}

}  // namespace zelvio
