// Any bytes given as a picture: the decoder never throws or crashes, and what it reports is consistent.
// Pictures that declare more than a megapixel are left out: they only make each run slow (the image
// library refuses what it cannot allocate, and the search works on at most 1400 × 1400 pixels anyway).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "visual_code/decoder.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zelvio::VisualCodeDecoder decoder;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize declared = QImageReader(&buffer).size();
    if (static_cast<long long>(declared.width()) * declared.height() > 1'000'000) return 0;
    const zelvio::VisualCodeDecodeResult result = decoder.decodeDetailed(zelvio::ByteView(data, size));
    const zelvio::VisualCodeDecodeDiagnostics& d = result.diagnostics;
    require(d.stage == "no_image" || d.stage == "blobs" || d.stage == "rs_fail" || d.stage == "ok");
    require(result.payload.has_value() == (d.stage == "ok"));
    if (result.payload) {
        require(result.payload->size() == 77);
        require(std::any_of(result.payload->begin(), result.payload->end(), [](std::uint8_t b) { return b != 0; }));
    }
    require(d.blobCount >= 0 && d.blobCount <= 8 && d.tripleCount <= 6);
    require(d.markerSummaries.size() == static_cast<std::size_t>(std::min(d.blobCount, 6)));
    require(d.imageWidth <= 1400 && d.imageHeight <= 1400);
    require(!d.toLines().empty());
    return 0;
}
