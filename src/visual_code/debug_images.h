#pragma once
// Pictures of a decode trace, for seeing by eye why a circle was or was not read: per searched image its ink,
// its marker candidates and the dots of the closest sampling.

#include <string>
#include <vector>

#include "base/bytes.h"
#include "visual_code/decode_trace.h"

namespace zelvio {

struct DebugImage {
    std::string name;  // "NN-LABEL-KIND.png"
    Bytes png;
};

// Three per view, in view order: NN-LABEL-threshold.png (ink black on white), NN-LABEL-markers.png (the gray
// image with a red ring and index per candidate) and NN-LABEL-dots.png (the gray image with a green disc per dot
// read as 1 and a magenta disc per 0; plain gray when no sampling ran). NN is the view's index, two digits.
// A picture whose image is empty is left out. Characters of the label other than letters, digits, '-' and '_'
// become '_', so a name never leaves the directory it is written to.
std::vector<DebugImage> debugImages(const DecodeTrace& trace);

}  // namespace zelvio
