#include "visual_code/first_pass.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "visual_code/markers.h"
#include "visual_code/search.h"
#include "visual_code/threshold.h"

namespace zelvio {
namespace {

constexpr std::array<const char*, 2> kCrops{"center", "full"};
constexpr int kTurns = 4;
constexpr int kImages = static_cast<int>(kCrops.size()) * kTurns;
// The first image reads most pictures; more threads than this mostly search images that no longer matter, and
// a phone's camera and interface need cores too.
constexpr unsigned kMaxThreads = 4;

// One crop's gray image, threshold and ink components, made by whichever thread needs them first. Quarter turns
// keep the histogram and the ink components, so the four turns share them.
class CropImage {
public:
    CropImage(const PixelRows& picture, bool center) : picture_(picture), center_(center) {}

    const CropImage& ready() {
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
    int threshold() const { return threshold_; }
    const MarkerSearch& markers() const { return *markers_; }

private:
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

class ParallelFirstPass {
public:
    ParallelFirstPass(const PixelRows& picture, bool tracing)
        : crops_{CropImage(picture, true), CropImage(picture, false)}, tracing_(tracing) {}

    // Takes images in order until none is left that could still decide.
    void work() {
        for (int image = next_.fetch_add(1); image < kImages && image < firstRead_.load(); image = next_.fetch_add(1))
            search(image);
    }

    FirstPassResult finish(DecodeTrace* trace) {
        const int decided = std::min(firstRead_.load(), kImages - 1);
        if (trace != nullptr) {
            for (int image = 0; image <= decided; ++image) {
                for (TracedView& view : outcomes_[image].trace.views) trace->views.push_back(std::move(view));
            }
        }
        FirstPassResult pass{std::move(outcomes_[decided].result), std::nullopt};
        if (!pass.result.payload) pass.full = crops_[1].ready().gray();
        return pass;
    }

private:
    void search(int image) {
        const int crop = image / kTurns;
        const int turns = image % kTurns;
        const CropImage& source = crops_[crop].ready();
        CodeSearch search(tracing_ ? &outcomes_[image].trace : nullptr, &abandoned_[image]);
        const std::string label = std::string("first-") + kCrops[crop] + "-rot" + std::to_string(turns);
        const GrayImage& gray = source.gray();
        VisualCodeDecodeResult& result = outcomes_[image].result;
        result.payload = search.readImage(gray, turns, source.threshold(), source.markers().candidates(turns), label);
        const bool swapped = turns % 2 == 1;
        result.diagnostics = search.diagnostics().copyWith({.crop = kCrops[crop],
                                                            .rotationIndex = turns,
                                                            .imageWidth = swapped ? gray.height : gray.width,
                                                            .imageHeight = swapped ? gray.width : gray.height});
        if (result.payload) settle(image);
    }

    // Images after one that read can no longer decide: those still running give up.
    void settle(int image) {
        int earliest = firstRead_.load();
        while (image < earliest && !firstRead_.compare_exchange_weak(earliest, image)) {
        }
        for (int later = image + 1; later < kImages; ++later) abandoned_[later].store(true);
    }

    std::array<CropImage, kCrops.size()> crops_;
    bool tracing_;
    std::array<ImageOutcome, kImages> outcomes_{};
    std::array<std::atomic<bool>, kImages> abandoned_{};
    std::atomic<int> next_{0};
    std::atomic<int> firstRead_{kImages};
};

}  // namespace

FirstPassResult runFirstPass(const PixelRows& picture, DecodeTrace* trace) {
    ParallelFirstPass pass(picture, trace != nullptr);
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
    {
        std::vector<std::future<void>> helpers;
        for (unsigned i = 1; i < threads; ++i) helpers.push_back(std::async(std::launch::async, [&] { pass.work(); }));
        pass.work();
        for (std::future<void>& helper : helpers) helper.get();
    }
    return pass.finish(trace);
}

}  // namespace zelvio
