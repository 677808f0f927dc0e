#pragma once
// Finds and reads a circle in a picture. The first pass searches crops and quarter turns at one global
// threshold; further passes run only when it finds nothing.

#include <optional>

#include "base/bytes.h"
#include "visual_code/decode_trace.h"
#include "visual_code/diagnostics.h"
#include "visual_code/gray_image.h"

namespace zelvio {

struct VisualCodeDecodeResult {
    std::optional<SecretBytes> payload;  // 77 bytes, wiped when freed: the blob can carry a key or a token
    VisualCodeDecodeDiagnostics diagnostics;
};

// The first pass alone is what the corpus's recorded results hold.
enum class DecodePasses { all, firstOnly };

class VisualCodeDecoder {
public:
    explicit VisualCodeDecoder(DecodePasses passes = DecodePasses::all) : passes_(passes) {}

    // A picture of any format readPicture takes: bytes that are not a picture give stage "no_image"; a picture
    // that cannot be read raises readPicture's FormatError, and nothing else raises. With a trace, every image
    // searched is recorded in it.
    VisualCodeDecodeResult decodeDetailed(ByteView picture, DecodeTrace* trace = nullptr) const;
    // One attempt on one gray image (crop "full", rotation 0, size 0 × 0 in its diagnostics).
    VisualCodeDecodeResult decodeLuminanceDetailed(const GrayImage& gray) const;

private:
    DecodePasses passes_;
};

}  // namespace zelvio
