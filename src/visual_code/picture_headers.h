#pragma once
// What a picture's own markers say about the work of decoding it, read before the image library decodes
// anything: for the formats whose cost is not bounded by their size alone.

#include <cstdint>
#include <optional>

#include "base/bytes.h"

namespace zelvio {

// A JPEG as libjpeg will read it.
struct JpegScans {
    // The coefficients libjpeg keeps for the whole picture, whatever it is scaled to, when the picture is not one
    // interleaved scan (progressive, or one scan per component); 0 when it decodes row by row.
    std::int64_t coefficientBytes = 0;
    int scans = 0;
    // The 8×8 blocks all scans read together: each scan goes over every block of its components.
    std::int64_t scanBlocks = 0;
};

// Walks the markers as libjpeg does, up to the end of the picture. Nothing counted when the markers end before
// the first scan (libjpeg then fails too).
JpegScans jpegScans(ByteView jpeg);

struct PictureSize {
    int width = 0;
    int height = 0;
};

// A GIF's logical screen, which its first frame is decoded onto whatever the frame's own size; nothing when the
// bytes are not a GIF.
std::optional<PictureSize> gifScreen(ByteView bytes);

// Whether the bytes are a TIFF whose first image (the one read) is compressed as JPEG: libjpeg then reads each
// strip or tile, with as many scans as each one has.
bool isJpegCompressedTiff(ByteView bytes);

}  // namespace zelvio
