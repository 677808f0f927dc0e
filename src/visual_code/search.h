#pragma once
// One image's search for a circle: marker triples, affine and perspective fits, dot samplings and Reed–Solomon,
// keeping the tally that the diagnostics report.

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "visual_code/decode_trace.h"
#include "visual_code/diagnostics.h"
#include "visual_code/gray_image.h"
#include "visual_code/markers.h"
#include "visual_code/sampling.h"
#include "visual_code/triples.h"

namespace zelvio {

// What reading one fit of the later pass found, worked out apart from any search so that fits can be read side
// by side.
struct FitOutcome {
    std::optional<SecretBytes> payload;
    int attempts = 0;  // Reed–Solomon decodes run
    double clarity = 0;
    std::optional<DotReading> shown;  // the reading a trace shows for it
};

class CodeSearch {
public:
    // Views of the images searched are added to `trace` when there is one. Once `abandoned` says so the search
    // stops at its next fit and reports a miss: its result can no longer matter.
    explicit CodeSearch(DecodeTrace* trace = nullptr, std::function<bool()> abandoned = {});

    // The candidates of an image at its threshold: the neighbourhood of the best triple zoomed in, then the image
    // itself. The image is turned clockwise by quarterTurns first, and only when its pixels are needed.
    std::optional<SecretBytes> readImage(const GrayImage& unturned, int quarterTurns, int threshold,
                                         const std::vector<Blob>& blobs, const std::string& label);
    // The second pass over an image: ink by local thresholds, small markers, triples chosen by size as well.
    std::optional<SecretBytes> readLocally(const GrayImage& gray, const std::string& label);
    // The given triples of one image, whose ink is what lies at or below the threshold.
    std::optional<SecretBytes> readTriples(const GrayImage& gray, int threshold, std::span<const Blob> blobs,
                                           std::span<const Triple> triples, const std::string& label);

    // The stage reached so far, with the threshold of the image searched last.
    const VisualCodeDecodeDiagnostics& diagnostics() const { return diagnostics_; }

private:
    std::optional<SecretBytes> attempt(const DotReading& reading);
    TracedView* startView(const GrayImage& gray, int threshold, std::span<const Blob> blobs, const std::string& label);
    void countBlobs(std::span<const Blob> blobs);
    // Reads `count` fits of the later pass side by side, then counts them in order up to the first that read, as
    // reading them one after the other would; `missed` gets each fit counted without a blob.
    std::optional<SecretBytes> readInOrder(std::size_t count, const std::function<FitOutcome(std::size_t)>& read,
                                           TracedView* view,
                                           const std::function<void(std::size_t, const FitOutcome&)>& missed);
    bool abandoned() const { return abandoned_ && abandoned_(); }

    VisualCodeDecodeDiagnostics diagnostics_;
    DecodeTrace* trace_;
    std::function<bool()> abandoned_;
};

}  // namespace zelvio
