/*
 * Encodes the packet, draws it as a square PNG and sends that as the answer, marked no-store so
 * that caches keep no copy.
 */
#include "circle_png.h"

#include <string>

#include "visual_code/encoder.h"
#include "visual_code/raster.h"

namespace zelvio::devserver {

void answerCircle(httplib::Response& response, ByteView packet) {
    constexpr int kSide = 480;
    const Bytes png = VisualCodeRaster::png(VisualCodeEncoder().encodeToBits(packet), kSide);
    response.set_header("Cache-Control", "no-store");
    response.set_content(std::string(png.begin(), png.end()), "image/png");
}

}  // namespace zelvio::devserver
