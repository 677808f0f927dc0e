/*
 * Runs eight searches, two crops in four turns each, and returns the outcome of the one that
 * decides. The race calls search with an image number; search obtains the crop's shared data
 * through ready() and writes its result into that image's own outcome. Once the race is over, run
 * picks the deciding outcome, collects the traces up to it and, after a miss, hands over the full
 * gray image.
 */
#include "visual_code/first_pass.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include "visual_code/in_order_race.h"
#include "visual_code/markers.h"
#include "visual_code/search.h"
#include "visual_code/threshold.h"

namespace zelvio {
namespace {

// The order is shared with crops_: index 0 is the center and index 1 the whole picture.
constexpr std::array<const char*, 2> kCrops{"center", "full"};
constexpr std::size_t kTurns = 4;

// One crop's gray image, threshold and ink components, made by whichever thread needs them first. Quarter turns
// keep the histogram and the ink components, so the four turns share them.
class CropImage {
public:
    CropImage(const PixelRows& picture, bool center) : picture_(picture), center_(center) {}

    const CropImage& ready() {
        // Threads that arrive during the first call wait here until all three fields are filled.
        // The searches then only read them, so the getters need no lock, but they must not be used
        // before ready().
        std::call_once(once_, [this] {
            const PixelRect area = center_ ? centerCrop(picture_.width, picture_.height)
                                           : PixelRect{0, 0, picture_.width, picture_.height};
            gray_ = toGray8(picture_, area, searchSize(area.width, area.height));
            threshold_ = otsu(gray_.pixels);
            markers_.emplace(gray_, threshold_);
        });
        return *this;
    }
    const GrayImage& gray() const { return gray_; }
    // The gray image, for a caller that needs it once the crop's searches are over.
    GrayImage takeGray() {
        // Makes the image if no search has needed it yet. The move takes the pixels away, so no
        // search may still be reading them.
        ready();
        return std::move(gray_);
    }
    int threshold() const { return threshold_; }
    const MarkerSearch& markers() const { return *markers_; }

private:
    // Held by reference: the picture must outlive this object.
    const PixelRows& picture_;
    bool center_;
    std::once_flag once_;
    GrayImage gray_;
    int threshold_ = 0;
    std::optional<MarkerSearch> markers_;
};

struct ImageOutcome {
    VisualCodeDecodeResult result;
    DecodeTrace trace;
};

class FirstPass {
public:
    // A once_flag can be neither copied nor moved, so the crops are constructed directly in the
    // array's elements.
    FirstPass(const PixelRows& picture, bool tracing)
        : crops_{CropImage(picture, true), CropImage(picture, false)}, tracing_(tracing) {}

    FirstPassResult run(DecodeTrace* trace) {
        race_.run([this](std::size_t image) { return search(image); });
        // The clamp keeps the index at 7 or below, so a decided() past the end reports the last
        // image, the whole picture after three turns.
        const std::size_t decided = std::min(race_.decided(), outcomes_.size() - 1);
        if (trace != nullptr) {
            // Views of images after the deciding one are dropped, since how far those got depends
            // on thread timing.
            for (std::size_t image = 0; image <= decided; ++image) {
                for (TracedView& view : outcomes_[image].trace.views) trace->views.push_back(std::move(view));
            }
        }
        FirstPassResult pass{std::move(outcomes_[decided].result), std::nullopt};
        if (!pass.result.payload) pass.full = crops_[1].takeGray();
        return pass;
    }

private:
    bool search(std::size_t image) {
        // Image 6 is crop 6 / 4 = 1, the whole picture, with 6 % 4 = 2 turns.
        const std::size_t crop = image / kTurns;
        const int turns = static_cast<int>(image % kTurns);
        const CropImage& source = crops_[crop].ready();
        CodeSearch search(tracing_ ? &outcomes_[image].trace : nullptr,
                          [this, image] { return race_.overtaken(image); });
        const std::string label = std::string("first-") + kCrops[crop] + "-rot" + std::to_string(turns);
        const GrayImage& gray = source.gray();
        VisualCodeDecodeResult& result = outcomes_[image].result;
        result.payload = search.readImage(gray, turns, source.threshold(), source.markers().candidates(turns), label);
        // The shared gray image stays unturned, so odd turns report its sides swapped: 640 by 480
        // becomes 480 by 640.
        const bool swapped = turns % 2 == 1;
        result.diagnostics = search.diagnostics().copyWith({.crop = kCrops[crop],
                                                            .rotationIndex = turns,
                                                            .imageWidth = swapped ? gray.height : gray.width,
                                                            .imageHeight = swapped ? gray.width : gray.height});
        return result.payload.has_value();
    }

    std::array<CropImage, kCrops.size()> crops_;
    bool tracing_;
    // One slot per image, written only by that image's search, so the threads need no lock here.
    std::array<ImageOutcome, kCrops.size() * kTurns> outcomes_{};
    InOrderRace race_{outcomes_.size()};
};

}  // namespace

FirstPassResult runFirstPass(const PixelRows& picture, DecodeTrace* trace) {
    return FirstPass(picture, trace != nullptr).run(trace);
}

}  // namespace zelvio
