// Any bytes given as a picture: the decoder never throws or crashes, and what it reports is consistent.
// Pictures of any declared size are given: the reader itself keeps each run's memory within its ceiling.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "visual_code/decoder.h"
#include "visual_code/markers.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zelvio::VisualCodeDecoder decoder;
    const zelvio::VisualCodeDecodeResult result = decoder.decodeDetailed(zelvio::ByteView(data, size));
    const zelvio::VisualCodeDecodeDiagnostics& d = result.diagnostics;
    require(result.payload.has_value() == (d.stage == zelvio::VisualCodeStage::ok));
    if (result.payload) {
        require(result.payload->size() == 77);
        require(std::any_of(result.payload->begin(), result.payload->end(), [](std::uint8_t b) { return b != 0; }));
    }
    require(d.blobCount >= 0 && d.blobCount <= static_cast<int>(zelvio::kMaxLocalBlobs) && d.tripleCount <= 6);
    require(d.markerSummaries.size() == static_cast<std::size_t>(std::min(d.blobCount, 6)));
    require(d.imageWidth <= 1400 && d.imageHeight <= 1400);
    require(!d.toLines().empty());
    return 0;
}
