// Any bytes given as a picture: the decoder raises nothing but the picture decoder's FormatError, never crashes,
// and what it reports is consistent. Only small pictures are searched: under the sanitizers the search of a
// picture costs seconds, while the reader's bounds for large pictures are its unit tests' business.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/errors.h"
#include "visual_code/decoder.h"
#include "visual_code/image_io.h"
#include "visual_code/markers.h"
#include "visual_code/triples.h"

namespace {

constexpr int kMaxSide = 160;

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zelvio::ByteView bytes(data, size);
    if (const auto declared = zelvio::declaredPictureSize(bytes);
        declared && std::max(declared->width, declared->height) > kMaxSide)
        return -1;  // kept out of the corpus
    static const zelvio::VisualCodeDecoder decoder;
    zelvio::VisualCodeDecodeResult result;
    try {
        result = decoder.decodeDetailed(bytes);
    } catch (const zelvio::FormatError& error) {
        require(!error.message().empty());
        return 0;
    }
    const zelvio::VisualCodeDecodeDiagnostics& d = result.diagnostics;
    require(result.payload.has_value() == (d.stage == zelvio::VisualCodeStage::ok));
    if (result.payload) {
        require(result.payload->size() == 77);
        require(std::any_of(result.payload->begin(), result.payload->end(), [](std::uint8_t b) { return b != 0; }));
    }
    // A miss reports the first pass after all eight of its attempts; a read may come from the later pass, which
    // looks at more candidates.
    const bool read = d.stage == zelvio::VisualCodeStage::ok;
    if (d.stage == zelvio::VisualCodeStage::blobs || d.stage == zelvio::VisualCodeStage::rsFail)
        require(d.crop == "full" && d.rotationIndex == 3);
    require(d.blobCount >= 0 && d.blobCount <= static_cast<int>(read ? zelvio::kMaxLocalBlobs : zelvio::kMaxBlobs));
    require(d.tripleCount >= 0 &&
            d.tripleCount <= static_cast<int>(read ? zelvio::kMaxOrderedTriples : zelvio::kMaxTriples));
    require(d.markerSummaries.size() == static_cast<std::size_t>(std::min(d.blobCount, 6)));
    require(d.imageWidth <= 1400 && d.imageHeight <= 1400);
    require(!d.toLines().empty());
    return 0;
}
