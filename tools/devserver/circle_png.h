#pragma once
// The circle a page shows: a 77-byte packet drawn with the app's own encoder and raster.

#include <httplib.h>

#include "base/bytes.h"

namespace zelvio::devserver {

// 480 × 480 pixels, which a phone reads from a laptop screen at arm's length.
void answerCircle(httplib::Response& response, ByteView packet);

}  // namespace zelvio::devserver
