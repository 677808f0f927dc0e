// The circular code's speed: Reed–Solomon on clean and damaged codewords, and whole-picture decodes of a
// raster, of photos with a circle (1500 × 2000 and 3000 × 4000 JPEG) and of photos without one (the common
// case while the user aims; the second one is full of round ink spots that look like markers). Decodes are
// reported as medians over repetitions, with the worst run as "max".

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <stdexcept>

#include "visual_code/decoder.h"
#include "visual_code/encoder.h"
#include "visual_code/format.h"
#include "visual_code/raster.h"
#include "visual_code/reed_solomon.h"
#include "visual_code/sampling.h"
#include "visual_code_scenes.h"

namespace zelvio {
namespace {

Bytes sampleBlob(unsigned seed) {
    return scenes::sampleBlob(seed, "ZLSI");
}

// Damages as many bytes as the argument says, eight apart: 12 touches indices 0, 8 and so on up to
// 88. The XOR value lies between 1 and 255, never 0, so each chosen byte really changes. The fixed
// seeds give the same codeword and damage in every run.
void reedSolomonDecode(benchmark::State& state) {
    const ReedSolomon rs;
    SecretBytes codeword = rs.encode(sampleBlob(1));
    std::mt19937 random(2);
    for (int i = 0; i < state.range(0); ++i)
        codeword[static_cast<std::size_t>(i) * 8] ^= static_cast<std::uint8_t>(1 + random() % 255);
    for (auto _ : state) benchmark::DoNotOptimize(rs.decode(codeword, ReedSolomon::kParityBytes));
}

void renderPng(benchmark::State& state) {
    // Encoded before the loop, so the time covers drawing and PNG compression but not the
    // encoding.
    const std::vector<bool> bits = VisualCodeEncoder().encodeToBits(sampleBlob(3));
    for (auto _ : state) benchmark::DoNotOptimize(VisualCodeRaster::png(bits, static_cast<int>(state.range(0))));
}

// One affine sampling of all 808 dots, as the search runs it hundreds of times per picture.
void sampleDots(benchmark::State& state) {
    const RgbImage raster = VisualCodeRaster::draw(VisualCodeEncoder().encodeToBits(sampleBlob(9)), 900);
    GrayImage gray{raster.width, raster.height, {}};
    // Keeps the first of each pixel's three bytes as its gray value.
    for (std::size_t i = 0; i < raster.rgb.size(); i += 3) gray.pixels.push_back(raster.rgb[i]);
    const InkRows ink(gray, 127);
    // 0.45 of the 900 pixel raster is 405 pixels, and 450 in the fit is the middle of the picture.
    // The position is given rather than searched for, so finding the circle is not part of this
    // time.
    const double unit = 900 * 0.45;
    const AffineFit fit{unit, 0, 450, 0, -unit, 450};
    const std::vector<SlotDirection> slots = slotDirections(VisualCodeFormat::buildSlots());
    for (auto _ : state) benchmark::DoNotOptimize(sampleBits(ink, fit, 1.0, 5, slots));
}

// The values travel through the benchmark arguments as integers and are cast back in
// decodePicture. A new picture needs a case in picture(), an Arg in the registration and, if it
// holds a circle, a place in expectCircle.
enum class Picture { raster640, photo, photoLarge, photoNoCircle, photoNoCircleBusy };

scenes::Scene photoScene(int width, int height, bool withCircle, unsigned seed) {
    scenes::Scene scene;
    scene.width = width;
    scene.height = height;
    // Without a blob the scene is drawn with no code in it.
    if (withCircle) scene.blob = sampleBlob(seed);
    scene.seed = seed;
    scene.circleShare = 0.6;
    scene.rotationDegrees = 12;
    scene.tilt = 0.06;
    // Grows with the width, 1.5 for 1500 pixels and 3 for 3000, so the large photo is blurred by
    // the same share of its size.
    scene.blurRadius = width / 1000.0;
    scene.noise = 4;
    scene.lightFrom = 0.8;
    scene.lightTo = 1.05;
    scene.jpegQuality = 90;
    return scene;
}

// Draws each picture on first use and hands out the stored bytes afterwards, so the repetitions of
// decodePicture decode identical input. An empty entry means not drawn yet. The references stay
// valid when other pictures are added, because a std::map does not move its elements.
const Bytes& picture(Picture which) {
    static std::map<Picture, Bytes> cache;
    auto& bytes = cache[which];
    if (!bytes.empty()) return bytes;
    switch (which) {
        case Picture::raster640:
            bytes = VisualCodeRaster::png(VisualCodeEncoder().encodeToBits(sampleBlob(4)), 640);
            break;
        case Picture::photo:
            bytes = scenes::render(photoScene(1500, 2000, true, 5));
            break;
        case Picture::photoLarge:
            bytes = scenes::render(photoScene(3000, 4000, true, 6));
            break;
        case Picture::photoNoCircle:
            bytes = scenes::render(photoScene(1500, 2000, false, 7));
            break;
        case Picture::photoNoCircleBusy: {
            scenes::Scene scene = photoScene(1500, 2000, false, 8);
            scene.inkSpots = 40;
            bytes = scenes::render(scene);
            break;
        }
    }
    return bytes;
}

void decodePicture(benchmark::State& state) {
    const auto which = static_cast<Picture>(state.range(0));
    const bool expectCircle = which == Picture::raster640 || which == Picture::photo || which == Picture::photoLarge;
    // Fetched before the timed loop; drawing a picture on its first use must not count as
    // decoding.
    const Bytes& bytes = picture(which);
    const VisualCodeDecoder decoder;
    VisualCodeDecodeResult result;
    for (auto _ : state) {
        result = decoder.decodeDetailed(bytes);
        benchmark::DoNotOptimize(result);
    }
    // A circle that is missed, or a payload found where there is none, marks the run as an error,
    // so the time of a failed decode does not pass as a result. It compares whether a payload is
    // present, not its bytes.
    if (result.payload.has_value() != expectCircle) state.SkipWithError("unexpected decode result");
    state.counters["rsAttempts"] = result.diagnostics.rsAttempts;
    state.SetLabel(result.diagnostics.crop + " rot" + std::to_string(result.diagnostics.rotationIndex) + " " +
                   std::string(stageName(result.diagnostics.stage)));
}

// Needs at least one value, since it dereferences the largest element; the nine repetitions below
// supply them.
double worst(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

BENCHMARK(reedSolomonDecode)->Arg(0)->Arg(12)->Unit(benchmark::kMicrosecond);
BENCHMARK(sampleDots)->Unit(benchmark::kMicrosecond);
BENCHMARK(renderPng)->Arg(640)->Unit(benchmark::kMillisecond);
// One iteration per repetition makes each of the nine values the time of a single decode. With
// more iterations each value would be an average, and "max" would hide the slowest decode.
BENCHMARK(decodePicture)
    ->ArgName("picture")
    ->Arg(static_cast<int>(Picture::raster640))
    ->Arg(static_cast<int>(Picture::photo))
    ->Arg(static_cast<int>(Picture::photoLarge))
    ->Arg(static_cast<int>(Picture::photoNoCircle))
    ->Arg(static_cast<int>(Picture::photoNoCircleBusy))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ComputeStatistics("max", worst)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace zelvio
