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
// The square's half side as a share of the shorter image side: well beyond the largest marker.
constexpr double kLocalReachShare = 1.0 / 14;
constexpr int kMinLocalReach = 8;
// However dim the picture, ink is at least this much darker than its surroundings.
constexpr int kLocalDarkerMin = 6;

// sum / count rounded down, from count's inverse: a multiplication and at most one correction instead of a
// division per pixel.
std::uint32_t quotient(std::uint32_t sum, std::uint32_t count, double inverse) {
    auto q = static_cast<std::uint32_t>(static_cast<double>(sum) * inverse);
    if (static_cast<std::uint64_t>(q) * count > sum) --q;
    if (static_cast<std::uint64_t>(q + 1) * count <= sum) ++q;
    return q;
}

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
    // Four partial counts, so that runs of one value do not wait on their own increments.
    std::array<std::array<std::int64_t, 256>, 4> partial{};
    std::size_t i = 0;
    for (; i + 4 <= gray.size(); i += 4) {
        ++partial[0][gray[i]];
        ++partial[1][gray[i + 1]];
        ++partial[2][gray[i + 2]];
        ++partial[3][gray[i + 3]];
    }
    for (; i < gray.size(); ++i) ++partial[0][gray[i]];
    std::array<std::int64_t, 256> histogram{};
    for (std::size_t v = 0; v < histogram.size(); ++v)
        histogram[v] = partial[0][v] + partial[1][v] + partial[2][v] + partial[3][v];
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

GrayImage boxMean(const GrayImage& image, int reach) {
    const int w = image.width;
    const int h = image.height;
    // Column sums over the rows of the current square, moved down a row at a time, and their running sums
    // along the row: memory for one row instead of a table for the whole image.
    std::vector<std::uint32_t> columns(static_cast<std::size_t>(w), 0);
    std::vector<std::uint32_t> running(static_cast<std::size_t>(w) + 1, 0);
    const auto addRow = [&](int y, bool add) {
        const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * w;
        if (add) {
            for (std::size_t x = 0; x < columns.size(); ++x) columns[x] += row[x];
        } else {
            for (std::size_t x = 0; x < columns.size(); ++x) columns[x] -= row[x];
        }
    };
    int summedTop = 0;
    int summedBottom = 0;  // rows summedTop..summedBottom - 1 are in the column sums
    GrayImage out{w, h, std::vector<std::uint8_t>(image.pixels.size())};
    for (int y = 0; y < h; ++y) {
        const int top = std::max(0, y - reach);
        const int bottom = std::min(h, y + reach + 1);
        for (; summedBottom < bottom; ++summedBottom) addRow(summedBottom, true);
        for (; summedTop < top; ++summedTop) addRow(summedTop, false);
        for (std::size_t x = 0; x < columns.size(); ++x) running[x + 1] = running[x] + columns[x];
        const auto rows = static_cast<std::uint32_t>(bottom - top);
        const std::uint32_t fullCount = rows * static_cast<std::uint32_t>(2 * reach + 1);
        const double fullInverse = 1.0 / fullCount;
        std::uint8_t* means = out.pixels.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const int left = std::max(0, x - reach);
            const int right = std::min(w, x + reach + 1);
            const std::uint32_t sum =
                running[static_cast<std::size_t>(right)] - running[static_cast<std::size_t>(left)];
            const std::uint32_t count = rows * static_cast<std::uint32_t>(right - left);
            means[x] = static_cast<std::uint8_t>(quotient(sum, count, count == fullCount ? fullInverse : 1.0 / count));
        }
    }
    return out;
}

int localReach(const GrayImage& image) {
    return std::max(kMinLocalReach, roundToInt(std::min(image.width, image.height) * kLocalReachShare));
}

GrayImage localThreshold(const GrayImage& image, const GrayImage& means, double darkerShare) {
    // Ink lies below mean - margin; the margin depends on the mean alone.
    std::array<int, 256> below{};
    for (int mean = 0; mean < 256; ++mean)
        below[static_cast<std::size_t>(mean)] = mean - std::max(kLocalDarkerMin, roundToInt(mean * darkerShare));
    GrayImage out{image.width, image.height, std::vector<std::uint8_t>(image.pixels.size())};
    for (std::size_t i = 0; i < out.pixels.size(); ++i)
        out.pixels[i] = image.pixels[i] < below[means.pixels[i]] ? 0 : 255;
    return out;
}

GrayImage contrastBoost(const GrayImage& image) {
    const auto& table = contrastBoostTable();
    GrayImage out{image.width, image.height, image.pixels};
    for (std::uint8_t& value : out.pixels) value = table[value];
    return out;
}

}  // namespace zelvio
