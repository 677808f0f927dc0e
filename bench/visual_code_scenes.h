#pragma once
// Photo-like pictures of circles for the corpus and the benchmarks: a circle on a sheet of paper on a
// cluttered desk, seen at an angle, blurred, noisy and unevenly lit. The same scene can carry a QR code with
// the same bytes instead, for comparing readers on equal pictures.

#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace zelvio::scenes {

struct Scene {
    enum class Code { circle, qr };
    Code code = Code::circle;
    int width = 1200;
    int height = 1600;
    std::optional<Bytes> blob;  // no code when empty
    bool washedOut = false;     // only the markers of the circle survive
    double circleShare = 0.55;  // code side over the picture's shorter side (QR: symbol and quiet zone)
    double centerX = 0.5;       // code center, as shares of width and height
    double centerY = 0.5;
    double rotationDegrees = 0;  // in the picture plane
    double tilt = 0;             // keystone: the far edge shrinks by this share, the near one grows
    double skew = 0;             // sideways lean of the sheet
    // The sheet turned out of the picture plane about its horizontal (pitch, top edge away) and vertical (yaw,
    // right edge away) axes, seen by a pinhole camera this many code sides away from the code's center.
    double pitchDegrees = 0;
    double yawDegrees = 0;
    double cameraDistance = 2.5;
    double blurRadius = 0;  // pixels (three box passes)
    double noise = 0;       // standard deviation in gray levels
    double lightFrom = 1;   // brightness across the picture, as gains
    double lightTo = 1;
    double lightAngleDegrees = 0;
    double glare = 0;  // strength of a bright spot over the circle (0..1)
    // A bright stripe through the code's center (0..1), its direction, and its width in code sides.
    double glareBand = 0;
    double glareBandAngleDegrees = 0;
    double glareBandWidth = 0.15;
    int inkGray = 0;  // gray level of the printed code's ink: 0 is black, higher is lower contrast
    bool mirrored = false;
    int clutter = 12;  // objects on the desk
    int inkSpots = 0;  // round ink spots printed on the sheet (marker look-alikes)
    unsigned seed = 1;
    int jpegQuality = 85;      // 0 writes PNG
    int exifQuarterTurns = 0;  // pixels stored turned back, with the EXIF tag that turns them upright
};

// A 77-byte blob that starts with `magic`, the rest from the seed.
Bytes sampleBlob(unsigned seed, std::string_view magic);
// The encoded picture (JPEG or PNG).
Bytes render(const Scene& scene);
std::string fileExtension(const Scene& scene);
// The parameters, one "name = value" line each, for looking at a picture that went wrong.
std::string describe(const Scene& scene);

}  // namespace zelvio::scenes
