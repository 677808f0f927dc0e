/*
 * Builds reproducible parameter sets for synthetic photos of a code, one set per category and
 * index. sceneAt seeds a single Draw, baseScene takes the ordinary phone-shot values from it, and
 * the category's function then overwrites some of them using the same random stream. Because both
 * share that stream, adding, removing or reordering a draw shifts the values after it for every
 * seed that passes through.
 */
#include "scene_categories.h"

namespace zelvio::scenes {
namespace {

// A phone shot of a sheet on a desk: the code near the middle, any turn, a little lean, blur, noise and light.
Scene baseScene(unsigned seed, Draw& draw) {
    Scene scene;
    scene.seed = seed;
    scene.blob = sampleBlob(seed, "ZLSI");
    scene.circleShare = draw.between(0.45, 0.65);
    scene.centerX = draw.between(0.42, 0.58);
    scene.centerY = draw.between(0.42, 0.58);
    scene.rotationDegrees = draw.between(0, 360);
    scene.tilt = draw.between(0, 0.05);
    scene.skew = draw.between(-0.03, 0.03);
    scene.blurRadius = draw.between(0, 1);
    scene.noise = draw.between(1, 4);
    scene.lightFrom = draw.between(0.85, 1);
    scene.lightTo = draw.between(1, 1.1);
    scene.lightAngleDegrees = draw.between(0, 360);
    scene.clutter = draw.integer(6, 20);
    scene.jpegQuality = draw.integer(80, 95);
    return scene;
}

}  // namespace

const std::vector<SceneCategory>& sceneCategories() {
    // Built on the first call and kept until the program ends, so references to its rows stay
    // valid. The first seeds lie 1000 apart, and with at most 30 scenes per row no two categories
    // share a seed.
    static const std::vector<SceneCategory> table{
        {"clean", "clean", 30, 1000, [](Scene&, Draw&) {}},
        {"perspective", "perspective", 30, 2000,
         [](Scene& s, Draw& d) {
             // Out of plane about one axis, 25..60 degrees either way.
             const double angle = d.between(25, 60);
             // The sign is drawn apart from the size, so angles between -25 and 25 degrees do not
             // occur here.
             const double sign = d.chance(0.5) ? 1 : -1;
             (d.chance(0.5) ? s.pitchDegrees : s.yawDegrees) = sign * angle;
             s.cameraDistance = d.between(2, 4);
         }},
        {"mirrored", "mirrored", 30, 3000,
         [](Scene& s, Draw& d) {
             s.mirrored = true;
             // Both ends are included, so this gives 0, 1, 2 or 3 quarter turns.
             s.exifQuarterTurns = d.integer(0, 3);
         }},
        {"small", "small", 30, 4000,
         [](Scene& s, Draw& d) {
             s.circleShare = d.between(0.15, 0.25);
             s.centerX = d.between(0.3, 0.7);
             s.centerY = d.between(0.3, 0.7);
         }},
        {"blur+noise+JPEG", "blur_noise_jpeg", 30, 5000,
         [](Scene& s, Draw& d) {
             s.blurRadius = d.between(1.5, 3);
             s.noise = d.between(6, 12);
             s.jpegQuality = d.integer(30, 60);
         }},
        {"uneven light", "uneven_light", 30, 6000,
         [](Scene& s, Draw& d) {
             s.lightFrom = d.between(0.3, 0.55);
             s.lightTo = d.between(1, 1.2);
             s.glare = d.between(0, 0.2);
         }},
        {"glare band", "glare_band", 30, 7000,
         [](Scene& s, Draw& d) {
             s.glareBand = d.between(0.5, 0.85);
             s.glareBandAngleDegrees = d.between(0, 180);
             s.glareBandWidth = d.between(0.08, 0.2);
         }},
        {"low contrast", "low_contrast", 30, 8000, [](Scene& s, Draw& d) { s.inkGray = d.integer(110, 170); }},
        {"48 MP", "48mp", 4, 9000,
         [](Scene& s, Draw& d) {
             s.width = 8000;
             s.height = 6000;
             s.blurRadius = d.between(2, 5);
             s.noise = d.between(2, 5);
             s.jpegQuality = d.integer(85, 92);
         }},
        {"no code", "no_code", 30, 10000,
         [](Scene& s, Draw& d) {
             // An empty blob is what marks a scene without a code; the benchmarks then expect a
             // reader to find nothing.
             s.blob.reset();
             s.clutter = d.integer(10, 30);
             s.inkSpots = d.integer(0, 40);
         }},
    };
    return table;
}

Scene sceneAt(const SceneCategory& category, int index) {
    // Index 3 of "small" gives seed 4003, whichever scenes were drawn before it.
    const unsigned seed = category.firstSeed + static_cast<unsigned>(index);
    Draw draw(seed);
    Scene scene = baseScene(seed, draw);
    category.vary(scene, draw);
    return scene;
}

}  // namespace zelvio::scenes
