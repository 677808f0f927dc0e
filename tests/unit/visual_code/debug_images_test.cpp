// The pictures of a decode trace: names, sizes, and that the ink, the marker rings with their indexes and the
// read bits of the dots come out where and in the colours they should, also for marks past the picture's edges.

#include "visual_code/debug_images.h"

#include <gtest/gtest.h>

#include <QImage>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace zelvio {
namespace {

constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kGreen = qRgb(0, 200, 0);
constexpr QRgb kMagenta = qRgb(255, 0, 255);

GrayImage flat(int width, int height, std::uint8_t value) {
    return {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, value)};
}

QImage decoded(const DebugImage& image) {
    return QImage::fromData(reinterpret_cast<const uchar*>(image.png.data()), static_cast<int>(image.png.size()),
                            "PNG");
}

std::vector<std::string> namesOf(const std::vector<DebugImage>& images) {
    std::vector<std::string> names;
    for (const DebugImage& image : images) names.push_back(image.name);
    return names;
}

// 64 × 48: ink on the left half; two marker candidates of area 50 (ring radius about 5 at this size), one dot of
// each bit.
TracedView sampleView() {
    TracedView view;
    view.label = "first-center-rot0";
    view.gray = flat(64, 48, 128);
    view.ink = flat(64, 48, 255);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 32; ++x) view.ink.pixels[static_cast<std::size_t>(y) * 64 + x] = 0;
    }
    view.ink.pixels[10] = 100;  // inside the ink half, but neither 0 nor 255: paper
    view.markers = {{{20, 20}, 50}, {{44, 30}, 50}};
    view.dots = {{{10, 40}, true}, {{30, 40}, false}};
    return view;
}

TEST(DebugImagesTest, NamesThreePicturesPerViewOfTheViewsSize) {
    DecodeTrace trace;
    trace.views.push_back(sampleView());
    TracedView second;
    second.label = "local-full-rot2";
    second.gray = flat(30, 20, 90);
    second.ink = flat(30, 20, 255);
    trace.views.push_back(second);
    TracedView strange = second;
    strange.label = "../odd label";
    trace.views.push_back(strange);

    const std::vector<DebugImage> images = debugImages(trace);
    EXPECT_EQ(
        namesOf(images),
        (std::vector<std::string>{
            "00-first-center-rot0-threshold.png", "00-first-center-rot0-markers.png", "00-first-center-rot0-dots.png",
            "01-local-full-rot2-threshold.png", "01-local-full-rot2-markers.png", "01-local-full-rot2-dots.png",
            "02-___odd_label-threshold.png", "02-___odd_label-markers.png", "02-___odd_label-dots.png"}));
    for (std::size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(images[i].name);
        const QImage picture = decoded(images[i]);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), i < 3 ? QSize(64, 48) : QSize(30, 20));
    }
    // A view where no sampling ran still gets its dots picture: the gray image alone.
    const QImage plain = decoded(images[5]);
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) ASSERT_EQ(plain.pixel(x, y), qRgb(90, 90, 90)) << x << "," << y;
    }
}

TEST(DebugImagesTest, ViewsWithoutPixelsGetNoPictures) {
    DecodeTrace trace;
    TracedView empty;
    empty.label = "first-full-rot1";
    empty.markers = {{{1, 1}, 10}};
    empty.dots = {{{1, 1}, true}};
    trace.views.push_back(empty);
    TracedView noInk = sampleView();
    noInk.ink = GrayImage{64, 48, {}};  // pixels missing for its size
    trace.views.push_back(noInk);
    EXPECT_EQ(namesOf(debugImages(trace)),
              (std::vector<std::string>{"01-first-center-rot0-markers.png", "01-first-center-rot0-dots.png"}));
    EXPECT_TRUE(debugImages(DecodeTrace{}).empty());
}

TEST(DebugImagesTest, DrawsInkRingsIndexesAndDots) {
    DecodeTrace trace;
    trace.views.push_back(sampleView());
    const std::vector<DebugImage> images = debugImages(trace);
    ASSERT_EQ(images.size(), 3u);
    const QImage threshold = decoded(images[0]);
    const QImage markers = decoded(images[1]);
    const QImage dots = decoded(images[2]);

    EXPECT_EQ(threshold.pixel(5, 5), qRgb(0, 0, 0));
    EXPECT_EQ(threshold.pixel(60, 5), qRgb(255, 255, 255));
    EXPECT_EQ(threshold.pixel(10, 0), qRgb(255, 255, 255));  // the 100 pixel

    const QRgb gray = qRgb(128, 128, 128);
    struct Probe {
        int x;
        int y;
        QRgb color;
        const char* what;
    };
    const std::vector<Probe> markerProbes = {
        {25, 20, kRed, "ring of 0, right"},
        {20, 15, kRed, "ring of 0, top"},
        {20, 20, gray, "center of 0 keeps its pixel"},
        {23, 20, gray, "inside the ring of 0"},
        {28, 20, gray, "outside the ring of 0"},
        {44, 25, kRed, "ring of 1, top"},
        // The index right of and above each ring, 3 × 5 glyphs at scale 1: "0" is hollow in its middle row,
        // "1" has only its middle column there.
        {27, 12, kRed, "left column of the 0"},
        {28, 12, gray, "hole of the 0"},
        {51, 22, gray, "left of the stem of the 1"},
        {52, 22, kRed, "stem of the 1"},
        {5, 40, gray, "far from every mark"},
    };
    for (const Probe& probe : markerProbes) EXPECT_EQ(markers.pixel(probe.x, probe.y), probe.color) << probe.what;

    const std::vector<Probe> dotProbes = {
        {10, 40, kGreen, "1 dot, center"},   {12, 40, kGreen, "1 dot, edge"},   {13, 40, gray, "past the 1 dot"},
        {30, 40, kMagenta, "0 dot, center"}, {30, 38, kMagenta, "0 dot, edge"}, {25, 20, gray, "no rings here"},
    };
    for (const Probe& probe : dotProbes) EXPECT_EQ(dots.pixel(probe.x, probe.y), probe.color) << probe.what;
}

TEST(DebugImagesTest, ClipsMarksAtAndPastTheEdges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double huge = 1e300;
    TracedView view;
    view.label = "edge";
    view.gray = flat(16, 16, 200);
    view.ink = flat(16, 16, 255);
    view.markers = {{{0, 0}, 30},   {{-5, -5}, 1000},  {{15, 15}, 0},     {{1e12, -1e12}, 50},
                    {{nan, 3}, 10}, {{8, 8}, INT_MAX}, {{huge, huge}, 5}, {{14, 2}, -7}};
    view.dots = {{{0, 0}, true}, {{15, 15}, false}, {{-1, 8}, true}, {{huge, nan}, false}, {{-huge, 3}, true}};
    DecodeTrace trace;
    trace.views.push_back(view);
    const std::vector<DebugImage> images = debugImages(trace);
    ASSERT_EQ(images.size(), 3u);
    const QImage markers = decoded(images[1]);
    const QImage dots = decoded(images[2]);
    ASSERT_EQ(markers.size(), QSize(16, 16));
    EXPECT_EQ(markers.pixel(5, 0), kRed);  // the corner candidate's ring, its other three quarters cut off
    EXPECT_EQ(dots.pixel(0, 0), kGreen);
    EXPECT_EQ(dots.pixel(15, 15), kMagenta);
    EXPECT_EQ(dots.pixel(0, 8), kGreen);  // a dot just outside still shows its part inside
    EXPECT_EQ(dots.pixel(8, 8), qRgb(200, 200, 200));
}

}  // namespace
}  // namespace zelvio
