#pragma once
// Finds and reads a circle in a picture: crops, quarter turns, marker triples, perspective and affine fits,
// dot sampling and Reed–Solomon, stopping at the first blob that survives.

#include <optional>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "visual_code/diagnostics.h"
#include "visual_code/encoder.h"
#include "visual_code/gray_image.h"
#include "visual_code/markers.h"
#include "visual_code/sampling.h"
#include "visual_code/triples.h"

namespace zelvio {

struct VisualCodeDecodeResult {
    std::optional<Bytes> payload;  // 77 bytes
    VisualCodeDecodeDiagnostics diagnostics;
};

class VisualCodeDecoder {
public:
    VisualCodeDecoder();

    // Any picture format the image library reads; never throws for bad bytes (stage "no_image").
    VisualCodeDecodeResult decodeDetailed(ByteView picture) const;
    // One attempt on one gray image (crop "full", rotation 0, size 0 × 0 in its diagnostics).
    VisualCodeDecodeResult decodeLuminanceDetailed(const GrayImage& gray) const;
    // Tries the triples (its own best ones when none are given) of one gray image; the diagnostics come back
    // with this image's threshold, the attempts so far and the best triangle error so far.
    VisualCodeDecodeResult decodeBitsFromGray(const GrayImage& gray, const VisualCodeDecodeDiagnostics& diagnostics,
                                              std::optional<double> bestError, int attempts,
                                              const std::vector<Triple>* triples = nullptr) const;

private:
    struct Search {
        VisualCodeDecodeDiagnostics diagnostics;
        std::optional<double> bestError;
        int attempts = 0;
    };

    // decodeLuminanceDetailed with the image's threshold and candidates already known. The image is turned
    // clockwise by quarterTurns first, and only when its pixels are needed.
    VisualCodeDecodeResult decodeCandidates(const GrayImage& gray, int quarterTurns, int threshold,
                                            const std::vector<Blob>& blobs) const;
    std::optional<Bytes> tryTriples(const GrayImage& gray, int threshold, std::span<const Blob> blobs,
                                    std::span<const Triple> triples, Search& search) const;
    VisualCodeDecodeResult finish(std::optional<Bytes> payload, const Search& search, int threshold) const;

    VisualCodeEncoder encoder_;
    std::vector<SlotDirection> slots_;
};

}  // namespace zelvio
