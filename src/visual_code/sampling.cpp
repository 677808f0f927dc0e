#include "visual_code/sampling.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "visual_code/ink_bits.h"
#include "visual_code/rounding.h"
#include "visual_code/threshold.h"

namespace zelvio {
namespace {

constexpr double kSearchShare = 0.45;
constexpr int kMaxSearchFactor = 4;

// Per byte value: how many bits are set (low byte) and the sum of their positions (high byte).
constexpr std::array<std::uint16_t, 256> kBitTable = [] {
    std::array<std::uint16_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned positions = 0;
        for (unsigned bit = 0; bit < 8; ++bit) positions += (v >> bit) & 1 ? bit : 0;
        table[v] = static_cast<std::uint16_t>(std::popcount(v) | positions << 8);
    }
    return table;
}();

struct Span {
    std::int64_t count = 0;      // ink pixels
    std::int64_t columnSum = 0;  // sum of their columns
};

// The ink in columns first..last (inside the image, first <= last) of a packed row.
Span inkSpan(const std::uint8_t* row, int first, int last) {
    Span span;
    // 57 columns at a time: a 64-bit load shifted by up to 7 still holds them.
    for (int from = first; from <= last; from += 57) {
        const int length = std::min(57, last - from + 1);
        const std::uint64_t mask = (std::uint64_t{1} << length) - 1;
        std::uint64_t word = 0;
        std::memcpy(&word, row + (from >> 3), sizeof word);
        word = (littleEndian(word) >> (from & 7)) & mask;
        // Paper and the inside of large marks give uniform rows: no lookups for those.
        if (word == mask) {
            span.count += length;
            span.columnSum += (2 * static_cast<std::int64_t>(from) + length - 1) * length / 2;
            continue;
        }
        for (int offset = from; word != 0; offset += 8, word >>= 8) {
            const std::uint16_t entry = kBitTable[word & 0xFF];
            const int count = entry & 0xFF;
            span.count += count;
            span.columnSum += (entry >> 8) + static_cast<std::int64_t>(offset) * count;
        }
    }
    return span;
}

// Whether columns first..last (inside the image, first <= last) of a packed row hold any ink.
bool anyInk(const std::uint8_t* row, int first, int last) {
    for (int from = first; from <= last; from += 57) {
        const int length = std::min(57, last - from + 1);
        std::uint64_t word = 0;
        std::memcpy(&word, row + (from >> 3), sizeof word);
        if ((littleEndian(word) >> (from & 7) & ((std::uint64_t{1} << length) - 1)) != 0) return true;
    }
    return false;
}

// The ink in columns first..last (inside the image, first <= last) of a packed row, counted without a branch
// on the bits: around a dot's edge they are as good as random.
std::int64_t inkCount(const std::uint8_t* row, int first, int last) {
    std::int64_t count = 0;
    for (int from = first; from <= last; from += 57) {
        const int length = std::min(57, last - from + 1);
        std::uint64_t word = 0;
        std::memcpy(&word, row + (from >> 3), sizeof word);
        word = littleEndian(word) >> (from & 7) & ((std::uint64_t{1} << length) - 1);
        word -= (word >> 1) & 0x5555555555555555;
        word = (word & 0x3333333333333333) + ((word >> 2) & 0x3333333333333333);
        word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0F;
        count += static_cast<std::int64_t>((word * 0x0101010101010101) >> 56);
    }
    return count;
}

struct Pixel {
    int x = 0;
    int y = 0;
};

Pixel toPixel(Point p) {
    return {roundToInt(p.x), roundToInt(p.y)};
}

// halfWidths[d]: the largest k with k² + d² <= radius², so that row d of the disc spans -k..k.
std::vector<int> discHalfWidths(int radius) {
    std::vector<int> halfWidths(static_cast<std::size_t>(radius) + 1);
    for (int d = 0; d <= radius; ++d) {
        int k = 0;
        while ((k + 1) * (k + 1) + d * d <= radius * radius) ++k;
        halfWidths[static_cast<std::size_t>(d)] = k;
    }
    return halfWidths;
}

// Moves the dot to the mean of the ink pixels within the search disc, when there are at least two.
Pixel inkCenter(const InkRows& ink, Pixel p, std::span<const int> halfWidths) {
    const int reach = static_cast<int>(halfWidths.size()) - 1;
    std::int64_t count = 0;
    std::int64_t sumX = 0;
    std::int64_t sumY = 0;
    for (int y = std::max(0, p.y - reach); y <= std::min(ink.height() - 1, p.y + reach); ++y) {
        const int half = halfWidths[static_cast<std::size_t>(std::abs(y - p.y))];
        const int first = std::max(0, p.x - half);
        const int last = std::min(ink.width() - 1, p.x + half);
        if (first > last) continue;
        const Span span = inkSpan(ink.row(y), first, last);
        count += span.count;
        sumX += span.columnSum;
        sumY += span.count * y;
    }
    if (count < 2) return p;
    return {roundToInt(static_cast<double>(sumX) / static_cast<double>(count)),
            roundToInt(static_cast<double>(sumY) / static_cast<double>(count))};
}

// Per mille of ink in the square of half side `radius` (pixels outside the picture do not count).
int darkness(const InkRows& ink, Pixel center, int radius) {
    const int first = std::max(0, center.x - radius);
    const int last = std::min(ink.width() - 1, center.x + radius);
    if (first > last) return 0;
    std::int64_t inside = 0;
    std::int64_t dark = 0;
    for (int y = std::max(0, center.y - radius); y <= std::min(ink.height() - 1, center.y + radius); ++y) {
        inside += last - first + 1;
        dark += inkCount(ink.row(y), first, last);
    }
    return inside == 0 ? 0 : roundToInt(static_cast<double>(dark * kDarknessScale) / static_cast<double>(inside));
}

// Whether the square of half side `reach` around the pixel holds no ink. Most dots of a picture without a code
// land on bare paper, and this one pass over the rows settles both their centring and their darkness.
bool inkFree(const InkRows& ink, Pixel p, int reach) {
    const int first = std::max(0, p.x - reach);
    const int last = std::min(ink.width() - 1, p.x + reach);
    const int top = std::max(0, p.y - reach);
    const int bottom = std::min(ink.height() - 1, p.y + reach);
    if (first > last || top > bottom) return true;
    // The tiles cover the square and a little more: when they hold no ink, neither does the square.
    bool tilesFree = true;
    for (int t = top / InkRows::kTile; t <= bottom / InkRows::kTile && tilesFree; ++t) {
        tilesFree = !anyInk(ink.tileRow(t), first / InkRows::kTile, last / InkRows::kTile);
    }
    if (tilesFree) return true;
    for (int y = top; y <= bottom; ++y) {
        if (anyInk(ink.row(y), first, last)) return false;
    }
    return true;
}

int clampedSearchRadius(double length, int radius) {
    return std::clamp(roundToInt(length * kSearchShare), radius, kMaxSearchFactor * radius);
}

DotReading readDots(const InkRows& ink, std::span<const Pixel> dots, int searchRadius, int radius) {
    const std::vector<int> halfWidths = discHalfWidths(searchRadius);
    DotReading reading;
    reading.darkness.reserve(dots.size());
    reading.centers.reserve(dots.size());
    // The search disc and the darkness square around an unmoved dot both lie within this square: with no ink
    // in it the dot stays put and reads 0.
    const int reach = std::max(searchRadius, radius);
    for (const Pixel dot : dots) {
        const bool bare = inkFree(ink, dot, reach);
        const Pixel center = bare ? dot : inkCenter(ink, dot, halfWidths);
        reading.darkness.push_back(bare ? 0 : darkness(ink, center, radius));
        reading.centers.push_back({static_cast<double>(center.x), static_cast<double>(center.y)});
    }
    reading.split = otsuSplit(reading.darkness);
    reading.codeword.assign((dots.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < reading.darkness.size(); ++i) {
        if (reading.darkness[i] > reading.split) reading.codeword[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    }
    return reading;
}

}  // namespace

InkRows::InkRows(const GrayImage& gray, int threshold)
    : gray_(gray),
      threshold_(threshold),
      // Eight spare bytes per row let a span be read with whole 64-bit loads.
      stride_(static_cast<std::size_t>(gray.width) / 8 + 9),
      tileStride_(static_cast<std::size_t>(gray.width) / (8 * std::size_t{kTile}) + 9),
      ready_(static_cast<std::size_t>(gray.height), 0),
      bits_(stride_ * static_cast<std::size_t>(gray.height)),
      tilesReady_(static_cast<std::size_t>((gray.height + kTile - 1) / kTile), 0),
      tiles_(tileStride_ * tilesReady_.size()) {}

const std::uint8_t* InkRows::pack(int y) const {
    std::uint8_t* bits = bits_.data() + static_cast<std::size_t>(y) * stride_;
    ready_[static_cast<std::size_t>(y)] = 1;
    packInkRow({gray_.pixels.data() + static_cast<std::size_t>(y) * gray_.width, static_cast<std::size_t>(gray_.width)},
               threshold_, bits);
    return bits;
}

const std::uint8_t* InkRows::packTiles(int t) const {
    static_assert(kTile == 8, "a tile's columns are one byte of a packed row");
    std::uint8_t* tiles = tiles_.data() + static_cast<std::size_t>(t) * tileStride_;
    tilesReady_[static_cast<std::size_t>(t)] = 1;
    const std::size_t columns = (static_cast<std::size_t>(gray_.width) + 7) / 8;
    for (int y = t * kTile; y < std::min(gray_.height, (t + 1) * kTile); ++y) {
        const std::uint8_t* bits = row(y);
        for (std::size_t j = 0; j < columns; ++j) {
            if (bits[j] != 0) tiles[j >> 3] |= static_cast<std::uint8_t>(1u << (j & 7));
        }
    }
    return tiles;
}

std::vector<SlotDirection> slotDirections(std::span<const VisualCodeSlot> slots) {
    std::vector<SlotDirection> directions;
    const std::size_t count = std::min(slots.size(), VisualCodeFormat::kDataBits);
    for (std::size_t i = 0; i < count; ++i) {
        directions.push_back({slots[i].radius, std::cos(slots[i].angle), std::sin(slots[i].angle)});
    }
    return directions;
}

DotReading sampleBits(const InkRows& ink, const AffineFit& fit, double scale, int radius,
                      std::span<const SlotDirection> slots) {
    const double pitch = (std::sqrt(fit.a * fit.a + fit.d * fit.d) + std::sqrt(fit.b * fit.b + fit.e * fit.e)) *
                         VisualCodeFormat::kDotPitch / 2;
    std::vector<Pixel> dots;
    dots.reserve(slots.size());
    for (const SlotDirection& slot : slots) {
        dots.push_back(toPixel(fit.map({scale * slot.radius * slot.cosAngle, scale * slot.radius * slot.sinAngle})));
    }
    return readDots(ink, dots, clampedSearchRadius(pitch, radius), radius);
}

DotReading sampleBitsHomography(const InkRows& ink, const Homography& fit, int radius,
                                std::span<const SlotDirection> slots) {
    const double pitch = distXY(mapHomography(fit, {VisualCodeFormat::kDotPitch, 0}), mapHomography(fit, {0, 0}));
    std::vector<Pixel> dots;
    dots.reserve(slots.size());
    for (const SlotDirection& slot : slots) {
        dots.push_back(toPixel(mapHomography(fit, {slot.radius * slot.cosAngle, slot.radius * slot.sinAngle})));
    }
    return readDots(ink, dots, clampedSearchRadius(pitch, radius), radius);
}

}  // namespace zelvio
