// zelvio-corpus-gen OUT_DIR: writes the codec's test corpus: rasters at several sizes, photo-like pictures and,
// under hard/, the first scenes of each benchmark category, each with NAME.expected beside it (the blob as hex,
// or "none").

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scene_categories.h"
#include "visual_code/encoder.h"
#include "visual_code/raster.h"
#include "visual_code_scenes.h"

namespace {

using zelvio::Bytes;
using zelvio::scenes::Scene;

// Per category: enough to hold each kind of picture in the test, few enough to keep the corpus small. The
// 48-megapixel photos are left to the benchmark (and to the reader's own memory test).
constexpr int kHardScenes = 2;
constexpr int kLargestHardSide = 2000;

Bytes blobFor(unsigned seed) {
    static const char* const kMagics[] = {"ZELV", "ZLSI", "ZLLK"};
    return zelvio::scenes::sampleBlob(seed, kMagics[seed % 3]);
}

void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writePicture(const std::filesystem::path& directory, const std::string& name, const std::string& extension,
                  const Bytes& picture, const std::optional<Bytes>& blob) {
    std::filesystem::create_directories(directory);
    write(directory / (name + "." + extension), std::string(picture.begin(), picture.end()));
    write(directory / (name + ".expected"), (blob ? zelvio::toHex(*blob) : std::string("none")) + "\n");
}

struct Photo {
    const char* name;
    Scene scene;
};

std::vector<Photo> photos() {
    const auto with = [](unsigned seed, auto change) {
        Scene scene;
        scene.width = 720;
        scene.height = 960;
        scene.blob = blobFor(seed);
        scene.seed = seed;
        scene.noise = 3;
        scene.blurRadius = 1;
        change(scene);
        return scene;
    };
    // clang-format off
    return {
        {"plain", with(1, [](Scene&) {})},
        {"turned_30", with(2, [](Scene& s) { s.rotationDegrees = 30; })},
        {"turned_135_mirrored", with(3, [](Scene& s) { s.rotationDegrees = 135; s.mirrored = true; })},
        {"upside_down", with(4, [](Scene& s) { s.rotationDegrees = 182; s.tilt = 0.08; })},
        {"perspective", with(5, [](Scene& s) { s.tilt = 0.22; s.skew = 0.1; })},
        {"perspective_turned", with(6, [](Scene& s) { s.tilt = 0.15; s.rotationDegrees = -70; })},
        {"blurred", with(7, [](Scene& s) { s.blurRadius = 2; })},
        {"very_blurred", with(8, [](Scene& s) { s.blurRadius = 4; })},
        {"noisy", with(9, [](Scene& s) { s.noise = 14; })},
        {"uneven_light", with(10, [](Scene& s) { s.lightFrom = 0.35; s.lightTo = 1.15; s.lightAngleDegrees = 30; })},
        {"dim", with(11, [](Scene& s) { s.lightFrom = 0.3; s.lightTo = 0.45; s.noise = 6; })},
        {"glare", with(12, [](Scene& s) { s.glare = 0.35; })},
        {"small_off_centre", with(13, [](Scene& s) { s.circleShare = 0.3; s.centerX = 0.35; s.centerY = 0.6; })},
        {"filling_the_frame", with(14, [](Scene& s) { s.circleShare = 0.92; })},
        {"landscape", with(15, [](Scene& s) { s.width = 960; s.height = 720; s.rotationDegrees = 200; })},
        {"low_quality", with(16, [](Scene& s) { s.jpegQuality = 35; s.noise = 6; })},
        {"exif_turned", with(17, [](Scene& s) { s.exifQuarterTurns = 1; s.rotationDegrees = 10; })},
        {"everything", with(18, [](Scene& s) {
             s.tilt = 0.15; s.rotationDegrees = 250; s.blurRadius = 2; s.noise = 8; s.lightFrom = 0.5;
             s.lightTo = 1.1; s.lightAngleDegrees = 120; s.mirrored = true; })},
        {"no_circle_desk", with(19, [](Scene& s) { s.blob.reset(); s.clutter = 30; })},
        {"no_circle_paper", with(20, [](Scene& s) { s.blob.reset(); s.clutter = 8; s.noise = 8; })},
        {"washed_out_circle", with(21, [](Scene& s) { s.washedOut = true; s.glare = 0.2; })},
    };
    // clang-format on
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zelvio-corpus-gen OUT_DIR\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const zelvio::VisualCodeEncoder encoder;
    unsigned seed = 100;
    for (const int size : {240, 400, 640, 1000, 1600}) {
        const Bytes blob = blobFor(seed++);
        writePicture(out / "raster", "raster_" + std::to_string(size), "png",
                     zelvio::VisualCodeRaster::png(encoder.encodeToBits(blob), size), blob);
    }
    for (const Photo& photo : photos()) {
        writePicture(out / "photos", photo.name, zelvio::scenes::fileExtension(photo.scene),
                     zelvio::scenes::render(photo.scene), photo.scene.washedOut ? std::nullopt : photo.scene.blob);
    }
    for (const zelvio::scenes::SceneCategory& category : zelvio::scenes::sceneCategories()) {
        for (int i = 0; i < kHardScenes; ++i) {
            const Scene scene = zelvio::scenes::sceneAt(category, i);
            if (std::max(scene.width, scene.height) > kLargestHardSide) break;
            writePicture(out / "hard" / category.folder, std::string(category.folder) + "_" + std::to_string(i),
                         zelvio::scenes::fileExtension(scene), zelvio::scenes::render(scene), scene.blob);
        }
    }
    return 0;
}
