#pragma once
// The kinds of picture the decoders are measured on and the corpus holds: each category draws its scenes'
// parameters within its ranges, from each scene's own seed, so that one scene can be drawn again alone.

#include <functional>
#include <random>
#include <vector>

#include "visual_code_scenes.h"

namespace zelvio::scenes {

// Parameters drawn within a category's ranges, from the scene's own seed so that one scene can be redrawn alone.
class Draw {
public:
    explicit Draw(unsigned seed) : engine_(seed) {}
    double between(double from, double to) { return from + (to - from) * (engine_() / 4294967296.0); }
    int integer(int from, int to) { return from + static_cast<int>(engine_() % static_cast<unsigned>(to - from + 1)); }
    bool chance(double share) { return between(0, 1) < share; }

private:
    std::mt19937 engine_;
};

struct SceneCategory {
    const char* name;
    const char* folder;  // in the corpus
    int scenes;
    unsigned firstSeed;
    std::function<void(Scene&, Draw&)> vary;
};

const std::vector<SceneCategory>& sceneCategories();
// Scene `index` of the category (from 0).
Scene sceneAt(const SceneCategory& category, int index);

}  // namespace zelvio::scenes
