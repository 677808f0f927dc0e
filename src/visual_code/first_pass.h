#pragma once
// The first pass over a picture: the centered crop, then the whole picture, each in four quarter turns, searched
// at one global threshold. Its eight images are searched side by side on a few threads, and the first of them
// in that order that reads decides, exactly as one search after the other would.

#include <optional>

#include "visual_code/decode_trace.h"
#include "visual_code/decoder.h"
#include "visual_code/gray_image.h"
#include "visual_code/pixels.h"

namespace zelvio {

struct FirstPassResult {
    VisualCodeDecodeResult result;  // elapsedMs is left for the caller
    std::optional<GrayImage> full;  // after a miss: the whole picture as it was searched, for the later passes
};

// With a trace, the views of every image up to the one that read (all of them after a miss) are added in order.
FirstPassResult runFirstPass(const PixelRows& picture, DecodeTrace* trace);

}  // namespace zelvio
