#pragma once
// One image's search for a circle: marker triples, affine and perspective fits, dot samplings and Reed–Solomon,
// keeping the tally that the diagnostics report.

#include <atomic>
#include <optional>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "visual_code/decode_trace.h"
#include "visual_code/diagnostics.h"
#include "visual_code/gray_image.h"
#include "visual_code/markers.h"
#include "visual_code/sampling.h"
#include "visual_code/shade_sampling.h"
#include "visual_code/triples.h"

namespace zelvio {

class CodeSearch {
public:
    // Views of the images searched are added to `trace` when there is one. Once `abandoned` is set the search
    // stops at its next fit and reports a miss: its result can no longer matter.
    explicit CodeSearch(DecodeTrace* trace = nullptr, const std::atomic<bool>* abandoned = nullptr);

    // The candidates of an image at its threshold: the neighbourhood of the best triple zoomed in, then the image
    // itself. The image is turned clockwise by quarterTurns first, and only when its pixels are needed.
    std::optional<Bytes> readImage(const GrayImage& unturned, int quarterTurns, int threshold,
                                   const std::vector<Blob>& blobs, const std::string& label);
    // The second pass over an image: ink by local thresholds, small markers, triples chosen by size as well.
    std::optional<Bytes> readLocally(const GrayImage& gray, const std::string& label);
    // The given triples of one image, whose ink is what lies at or below the threshold.
    std::optional<Bytes> readTriples(const GrayImage& gray, int threshold, std::span<const Blob> blobs,
                                     std::span<const Triple> triples, const std::string& label);

    // The stage reached so far, with the threshold of the image searched last.
    const VisualCodeDecodeDiagnostics& diagnostics() const { return diagnostics_; }

private:
    std::optional<Bytes> attempt(const DotReading& reading);
    // The same, then with the least certain bytes as erasures.
    std::optional<Bytes> attemptWithErasures(const DotReading& reading);
    // A shade reading split over all dots, then dot by dot among its neighbours.
    std::optional<Bytes> attemptShades(const DotReading& reading);
    std::optional<Bytes> accept(std::optional<Bytes> decoded);
    // Reads the dots by their shades where the fit puts them, moving the fit onto the dots found each time.
    std::optional<Bytes> readRefined(const ShadeReader& shades, Homography fit, TracedView* view);
    TracedView* startView(const GrayImage& gray, int threshold, std::span<const Blob> blobs, const std::string& label);
    void countBlobs(std::span<const Blob> blobs);
    bool abandoned() const { return abandoned_ != nullptr && abandoned_->load(std::memory_order_relaxed); }

    VisualCodeDecodeDiagnostics diagnostics_;
    DecodeTrace* trace_;
    const std::atomic<bool>* abandoned_;
};

}  // namespace zelvio
