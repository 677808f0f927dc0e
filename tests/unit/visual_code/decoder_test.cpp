/*
 * Runs the whole decoder on drawn circles and compares both the payload and the diagnostics with
 * what the scene must produce. Most tests draw a circle from a sample blob, turn it, place it on a
 * larger canvas or wash it out, encode it as a picture file and pass the bytes to decodeDetailed.
 * The washed-out scenes go in as gray values through decodeLuminanceDetailed, without a file
 * format in between. The diagnostics show which crop and rotation ended the search, so a test can
 * tell the expected path from a lucky one. The last tests check the diagnostics type alone, in its
 * text lines and its partial copies.
 */
#include "visual_code/decoder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <cmath>

#include "test_pictures.h"
#include "visual_code/encoder.h"
#include "visual_code/format.h"
#include "visual_code/image_io.h"
#include "visual_code/pixels.h"
#include "visual_code/raster.h"
#include "visual_code/sampling.h"

namespace zelvio {
namespace {

using testing::circle;
using testing::sampleBlob;

Bytes pngOf(const RgbImage& image) {
    return encodePng(image);
}

// A JPEG whose pixels are stored turned a quarter counter-clockwise, with the EXIF tag that turns them upright.
Bytes jpegStoredSideways(const RgbImage& upright) {
    const RgbImage stored = testing::turned(upright, 3);
    // The QImage only wraps the pixels, so stored has to live until the writer is done. The row
    // length is passed explicitly because the rows are packed at three bytes per pixel, while
    // QImage otherwise expects rows aligned to four bytes.
    const QImage image(stored.rgb.data(), stored.width, stored.height, stored.width * 3, QImage::Format_RGB888);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    // EXPECT is needed here, as the ASSERT macros return without a value and cannot be used in a
    // function that returns Bytes.
    EXPECT_TRUE(writer.write(image));
    return Bytes(data.begin(), data.end());
}

// The circle with everything but its four markers washed out, as glare leaves it.
RgbImage markersOnly(const RgbImage& image) {
    RgbImage out = image;
    const double unit = image.width * VisualCodeRaster::kUnitShare;
    const double center = image.width / 2.0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            bool keep = false;
            for (const MarkerDrawSpec& marker : VisualCodeFormat::allMarkerDrawSpecs()) {
                const double dx = x - (center + unit * marker.radius * std::cos(marker.angle));
                // The sine is subtracted because marker angles run counter-clockwise with y up,
                // while rows grow downwards.
                const double dy = y - (center - unit * marker.radius * std::sin(marker.angle));
                // The extra pixel beyond the dot's radius keeps its edge. A pixel survives if it
                // is near any one of the markers.
                keep =
                    keep || std::sqrt(dx * dx + dy * dy) < unit * VisualCodeRaster::kMarkerDot * marker.sizeFactor + 1;
            }
            if (!keep) std::fill_n(&out.rgb[(static_cast<std::size_t>(y) * out.width + x) * 3], 3, 255);
        }
    }
    return out;
}

// Counts the pixels strictly closer than the radius to a center that lies on a pixel. Radius 2
// gives 9: the offset (1, 1) has 2 < 4 and counts, (2, 0) has 4 and does not. It returns text
// because it is compared with a marker summary.
std::string areaOfDisc(int radius) {
    int area = 0;
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) area += dx * dx + dy * dy < radius * radius ? 1 : 0;
    }
    return std::to_string(area);
}

TEST(VisualCodeDecoderTest, ReadsARasterFromTheFullPicture) {
    const Bytes blob = sampleBlob(11);
    const VisualCodeDecodeResult result = VisualCodeDecoder().decodeDetailed(pngOf(circle(blob, 640)));
    ASSERT_EQ(result.payload, blob);
    const VisualCodeDecodeDiagnostics& d = result.diagnostics;
    EXPECT_EQ(d.stage, VisualCodeStage::ok);
    // A centered crop of 0.72 · 640, about 461 pixels, starts near row 90, while the top marker is
    // centered on row 78.
    EXPECT_EQ(d.crop, "full");  // the centered crop cuts the markers off
    EXPECT_EQ(d.rotationIndex, 0);
    EXPECT_EQ(d.imageWidth, 640);
    EXPECT_EQ(d.imageHeight, 640);
    EXPECT_EQ(d.blobCount, 4);
    EXPECT_GE(d.rsAttempts, 1);
    // Largest first: the top marker (radius 28 at 640 pixels), then the two code markers, then the fourth.
    ASSERT_EQ(d.markerSummaries.size(), 4u);
    EXPECT_EQ(d.markerSummaries[0], "a=" + areaOfDisc(28) + " @320,78");
    EXPECT_EQ(d.markerSummaries[3], "a=" + areaOfDisc(18) + " @78,328");
}

// Two mirrorings with four turns each give all eight orientations of a square picture. No turn
// undoes a mirroring, so the decoder has to read reflected circles as well.
TEST(VisualCodeDecoderTest, ReadsTurnedAndMirroredPictures) {
    const Bytes blob = sampleBlob(12, "ZLSI");
    const RgbImage upright = circle(blob, 480);
    const VisualCodeDecoder decoder;
    for (const bool mirror : {false, true}) {
        for (int turns = 0; turns < 4; ++turns) {
            const RgbImage picture = testing::turned(mirror ? testing::mirrored(upright) : upright, turns);
            EXPECT_EQ(decoder.decodeDetailed(pngOf(picture)).payload, blob) << turns << " turns, mirrored " << mirror;
        }
    }
}

TEST(VisualCodeDecoderTest, ReadsASmallCircleFromTheCenteredCrop) {
    const Bytes blob = sampleBlob(13, "ZLLK");
    const VisualCodeDecodeResult result =
        VisualCodeDecoder().decodeDetailed(pngOf(testing::onCanvas(circle(blob, 400), 1000, 800, 300, 200)));
    EXPECT_EQ(result.payload, blob);
    EXPECT_EQ(result.diagnostics.crop, "center");
    EXPECT_EQ(result.diagnostics.imageWidth, 576);
}

TEST(VisualCodeDecoderTest, AppliesTheStoredOrientation) {
    const Bytes blob = sampleBlob(14);
    const VisualCodeDecodeResult result =
        VisualCodeDecoder().decodeDetailed(jpegStoredSideways(testing::onCanvas(circle(blob, 560), 600, 900, 20, 170)));
    EXPECT_EQ(result.payload, blob);
    EXPECT_EQ(result.diagnostics.crop, "full");
    EXPECT_EQ(result.diagnostics.rotationIndex, 0);
    EXPECT_EQ(result.diagnostics.imageWidth, 600);
    EXPECT_EQ(result.diagnostics.imageHeight, 900);
}

TEST(VisualCodeDecoderTest, ScalesLargePhotographsToTheSearchSize) {
    const Bytes blob = sampleBlob(15);
    const VisualCodeDecoder decoder;
    const VisualCodeDecodeResult found =
        decoder.decodeDetailed(pngOf(testing::onCanvas(circle(blob, 1800), 3000, 4000, 600, 1100)));
    EXPECT_EQ(found.payload, blob);
    EXPECT_EQ(found.diagnostics.crop, "center");
    EXPECT_EQ(found.diagnostics.imageWidth, 1400);
    EXPECT_EQ(found.diagnostics.imageHeight, 1400);

    // An empty image copied onto the canvas leaves a blank page. A failed search reports its last
    // attempt, here the full picture in its fourth rotation.
    const VisualCodeDecodeResult blank = decoder.decodeDetailed(pngOf(testing::onCanvas(RgbImage{}, 3000, 4000, 0, 0)));
    EXPECT_FALSE(blank.payload);
    EXPECT_EQ(blank.diagnostics.crop, "full");
    EXPECT_EQ(blank.diagnostics.rotationIndex, 3);
    EXPECT_EQ(blank.diagnostics.imageWidth, 1400);  // 1050 × 1400 turned three times
    EXPECT_EQ(blank.diagnostics.imageHeight, 1050);
}

TEST(VisualCodeDecoderTest, ReportsHowFarTheSearchGot) {
    const VisualCodeDecoder decoder;
    struct Case {
        const char* name;
        Bytes picture;
        VisualCodeStage stage;
    };
    const Case cases[] = {
        {"not a picture", Bytes{'n', 'o', 'p', 'e'}, VisualCodeStage::noImage},
        {"no bytes", Bytes{}, VisualCodeStage::noImage},
        {"blank page", pngOf(testing::onCanvas(RgbImage{}, 300, 200, 0, 0)), VisualCodeStage::blobs},
        {"markers without dots", pngOf(markersOnly(circle(sampleBlob(16), 500))), VisualCodeStage::rsFail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VisualCodeDecodeResult result = decoder.decodeDetailed(c.picture);
        EXPECT_FALSE(result.payload);
        const VisualCodeDecodeDiagnostics& d = result.diagnostics;
        EXPECT_EQ(d.stage, c.stage);
        EXPECT_EQ(d.crop, "full");
        // Bytes that cannot be read as a picture end the search before any attempt, so the
        // counters and sizes stay at zero. The loop continues because the checks below describe a
        // search that ran through all rotations.
        if (d.stage == VisualCodeStage::noImage) {
            EXPECT_EQ(d.rotationIndex, 0);
            EXPECT_EQ(d.imageWidth, 0);
            EXPECT_EQ(d.threshold, 0);
            EXPECT_EQ(d.blobCount, 0);
            EXPECT_EQ(d.rsAttempts, 0);
            continue;
        }
        EXPECT_EQ(d.rotationIndex, 3);
        // Reed–Solomon attempts and a triangle error exist only once a triple of markers was
        // found. The blank page has neither, and the markers without dots have both.
        EXPECT_EQ(d.rsAttempts > 0, d.stage == VisualCodeStage::rsFail);
        EXPECT_EQ(d.bestTripleError.has_value(), d.stage == VisualCodeStage::rsFail);
    }
}

// Where only the markers survive, every sampling reads small dots: the all-zero codeword, which Reed–Solomon
// accepts as 77 zero bytes. That is a miss, not a circle.
TEST(VisualCodeDecoderTest, AWashedOutCircleIsAMissNotAnAllZeroBlob) {
    const RgbImage washedOut = markersOnly(circle(sampleBlob(17), 500));
    const GrayImage gray = testing::gray(washedOut);
    const auto markers = VisualCodeFormat::codeMarkerPoints();
    const auto specs = VisualCodeFormat::allMarkerDrawSpecs();
    std::array<Point, 3> centers;
    for (std::size_t i = 0; i < 3; ++i) {
        // The circle is 500 pixels wide, so its center is at 250 and its unit is 225 pixels. The
        // first three draw specs must be in the same order as the code marker points, since
        // solveAffine pairs them by index.
        centers[i] = {250 + 225 * specs[i].radius * std::cos(specs[i].angle),
                      250 - 225 * specs[i].radius * std::sin(specs[i].angle)};
    }
    const std::optional<AffineFit> fit = solveAffine(markers, centers);
    ASSERT_TRUE(fit);
    const SecretBytes sampled =
        sampleBits(InkRows(gray, 127), *fit, 1.0, 2, slotDirections(VisualCodeFormat::buildSlots())).codeword;
    // These two assertions establish the premise: the samples really are all zero and the code
    // accepts them, 101 bytes in and 77 out. Without them the miss below could have some other
    // cause, such as a bad fit.
    ASSERT_EQ(sampled, Bytes(101, 0));
    ASSERT_EQ(VisualCodeEncoder().decodeCodeword(sampled), Bytes(77, 0));

    const VisualCodeDecodeResult result = VisualCodeDecoder().decodeLuminanceDetailed(gray);
    EXPECT_FALSE(result.payload);
    EXPECT_EQ(result.diagnostics.stage, VisualCodeStage::rsFail);
}

// A washed-out circle tried first must not hide a readable one later in the search.
TEST(VisualCodeDecoderTest, KeepsSearchingPastAWashedOutCircle) {
    const Bytes blob = sampleBlob(18, "ZLSI");
    // The washed-out circle is drawn larger, 640 against 520 pixels, so that its markers lead the
    // list sorted by area. The readable one starts at column 660, to the right of it, and the two
    // do not overlap.
    RgbImage scene = testing::onCanvas(markersOnly(circle(sampleBlob(19), 640)), 1200, 700, 0, 30);
    const RgbImage readable = circle(blob, 520);
    for (int y = 0; y < readable.height; ++y) {
        for (int x = 0; x < readable.width; ++x) testing::copyPixel(readable, x, y, scene, 660 + x, 90 + y);
    }
    const VisualCodeDecodeResult result = VisualCodeDecoder().decodeLuminanceDetailed(testing::gray(scene));
    ASSERT_EQ(result.payload, blob);
    // Four markers from each circle make eight, which is also the most that the candidate search
    // keeps, so no marker of the readable circle is lost.
    EXPECT_EQ(result.diagnostics.blobCount, 8);
    // The larger, washed-out markers come first, so the readable circle needed more than one triple.
    EXPECT_TRUE(result.diagnostics.bestTripleError.has_value());
}

TEST(VisualCodeDiagnosticsTest, WritesItsLines) {
    VisualCodeDecodeDiagnostics d;
    d.stage = VisualCodeStage::rsFail;
    d.crop = "full";
    d.rotationIndex = 3;
    d.imageWidth = 1400;
    d.imageHeight = 1050;
    d.threshold = 97;
    d.blobCount = 5;
    d.tripleCount = 6;
    d.rsAttempts = 288;
    d.elapsedMs = 412;
    // Without a triangle error and marker summaries only two lines are written, with no empty
    // placeholders. The shot number was never set and appears as 0.
    EXPECT_EQ(d.toLines(), (std::vector<std::string>{
                               "Shot #0 \u00b7 412ms \u00b7 full rot3 \u00b7 1400\u00d71050",
                               "Stage: rs_fail \u00b7 Otsu=97 \u00b7 blobs=5 \u00b7 triples=6 \u00b7 RS tries=288"}));
    d.bestTripleError = 0.01249;
    d.markerSummaries = {"a=2449 @320,78", "a=1369 @558,278"};
    const std::vector<std::string> lines = d.toLines();
    ASSERT_EQ(lines.size(), 4u);
    // The error is written with three decimals, so 0.01249 becomes 0.012.
    EXPECT_EQ(lines[2], "Best triangle err: 0.012");
    EXPECT_EQ(lines[3], "Markers: a=2449 @320,78 | a=1369 @558,278");
}

TEST(VisualCodeDiagnosticsTest, CopyWithKeepsTheBlobsFound) {
    VisualCodeDecodeDiagnostics d;
    d.blobCount = 2;
    d.markerSummaries = {"a=1 @0,0", "a=1 @5,5"};
    const VisualCodeDecodeDiagnostics copy =
        d.copyWith({.stage = VisualCodeStage::blobs, .crop = "center", .bestTripleError = 0.5});
    EXPECT_EQ(copy.stage, VisualCodeStage::blobs);
    EXPECT_EQ(copy.crop, "center");
    EXPECT_EQ(copy.bestTripleError, 0.5);
    EXPECT_EQ(copy.blobCount, 2);
    EXPECT_EQ(copy.markerSummaries, d.markerSummaries);
    EXPECT_EQ(copy.copyWith({}), copy);
}

}  // namespace
}  // namespace zelvio
