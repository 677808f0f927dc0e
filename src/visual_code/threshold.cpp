#include "visual_code/threshold.h"

#include <algorithm>
#include <array>
#include <vector>

#include "visual_code/rounding.h"

namespace zelvio {
namespace {

constexpr int kGrayDefault = 127;
constexpr int kSplitDefault = 120;
constexpr int kSplitMin = 60;
constexpr int kSplitMax = 700;
constexpr double kBoostGain = 1.6;

// The bin that best separates the histogram into two classes; `initial` when none does.
int otsuOnHistogram(std::span<const std::int64_t> histogram, int initial) {
    double total = 0;
    double totalSum = 0;
    for (std::size_t v = 0; v < histogram.size(); ++v) {
        total += static_cast<double>(histogram[v]);
        totalSum += static_cast<double>(v) * static_cast<double>(histogram[v]);
    }
    double count = 0;
    double sum = 0;
    double best = -1;
    int result = initial;
    for (std::size_t t = 0; t < histogram.size(); ++t) {
        // An empty bin repeats the previous score, which never beats itself.
        if (histogram[t] == 0) continue;
        count += static_cast<double>(histogram[t]);
        sum += static_cast<double>(t) * static_cast<double>(histogram[t]);
        if (count == 0) continue;
        if (count == total) break;
        const double difference = sum / count - (totalSum - sum) / (total - count);
        const double score = count * (total - count) * (difference * difference);
        if (score > best) {
            best = score;
            result = static_cast<int>(t);
        }
    }
    return result;
}

}  // namespace

int otsu(std::span<const std::uint8_t> gray) {
    std::array<std::int64_t, 256> histogram{};
    for (const std::uint8_t value : gray) ++histogram[value];
    return otsuOnHistogram(histogram, kGrayDefault);
}

int otsuSplit(std::span<const int> values) {
    std::vector<std::int64_t> histogram(kDarknessScale + 1, 0);
    for (const int value : values) ++histogram[static_cast<std::size_t>(std::clamp(value, 0, kDarknessScale))];
    return std::clamp(otsuOnHistogram(histogram, kSplitDefault), kSplitMin, kSplitMax);
}

const std::array<std::uint8_t, 256>& contrastBoostTable() {
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> values{};
        for (int v = 0; v < 256; ++v) {
            values[static_cast<std::size_t>(v)] =
                static_cast<std::uint8_t>(std::clamp(roundToInt((v - 128) * kBoostGain + 128), 0, 255));
        }
        return values;
    }();
    return table;
}

GrayImage contrastBoost(const GrayImage& image) {
    const auto& table = contrastBoostTable();
    GrayImage out{image.width, image.height, image.pixels};
    for (std::uint8_t& value : out.pixels) value = table[value];
    return out;
}

}  // namespace zelvio
