#include "visual_code/debug_images.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

#include "visual_code/image_io.h"

namespace zelvio {
namespace {

using Color = std::array<std::uint8_t, 3>;

constexpr Color kMarker = {255, 0, 0};
constexpr Color kOne = {0, 200, 0};
constexpr Color kZero = {255, 0, 255};

// 3 × 5 digits, one row per byte from the top, bit 2 the left column.
constexpr std::array<std::array<std::uint8_t, 5>, 10> kDigits = {{
    {7, 5, 5, 5, 7},
    {2, 6, 2, 2, 7},
    {7, 1, 7, 4, 7},
    {7, 1, 7, 1, 7},
    {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7},
    {7, 1, 1, 1, 1},
    {7, 5, 7, 5, 7},
    {7, 5, 7, 1, 7},
}};

bool drawable(const GrayImage& image) {
    return image.width > 0 && image.height > 0 &&
           image.pixels.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
}

RgbImage toRgb(const GrayImage& gray) {
    RgbImage out{gray.width, gray.height, std::vector<std::uint8_t>(gray.pixels.size() * 3)};
    for (std::size_t i = 0; i < gray.pixels.size(); ++i) std::fill_n(&out.rgb[i * 3], 3, gray.pixels[i]);
    return out;
}

void put(RgbImage& image, int x, int y, Color color) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    std::copy(color.begin(), color.end(), &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3]);
}

// The pixel columns (or rows) from c - reach to c + reach that lie inside [0, size), as [first, end). Clamped as
// doubles first: a point far outside the picture must not overflow the conversion.
std::pair<int, int> span(double c, double reach, int size) {
    const double first = std::clamp(std::floor(c - reach), 0.0, static_cast<double>(size));
    const double end = std::clamp(std::ceil(c + reach) + 1, 0.0, static_cast<double>(size));
    return {static_cast<int>(first), static_cast<int>(end)};
}

// Every pixel whose distance from `center` lies in [inner, outer].
void band(RgbImage& image, Point center, double inner, double outer, Color color) {
    if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(outer)) return;
    const auto [x0, x1] = span(center.x, outer, image.width);
    const auto [y0, y1] = span(center.y, outer, image.height);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const double d = distXY({static_cast<double>(x), static_cast<double>(y)}, center);
            if (d >= inner && d <= outer) put(image, x, y, color);
        }
    }
}

void ring(RgbImage& image, Point center, double radius, int stroke, Color color) {
    band(image, center, radius, radius + stroke, color);
}

void disc(RgbImage& image, Point center, double radius, Color color) {
    band(image, center, 0, radius, color);
}

// `number` with its top left corner at (left, top), each font pixel a scale × scale square.
void text(RgbImage& image, int left, int top, int number, int scale, Color color) {
    const std::string digits = std::to_string(number);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const auto& glyph = kDigits[static_cast<std::size_t>(digits[i] - '0')];
        const int glyphLeft = left + static_cast<int>(i) * 4 * scale;
        for (int row = 0; row < 5; ++row) {
            for (int column = 0; column < 3; ++column) {
                if (((glyph[static_cast<std::size_t>(row)] >> (2 - column)) & 1) == 0) continue;
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx)
                        put(image, glyphLeft + column * scale + dx, top + row * scale + dy, color);
                }
            }
        }
    }
}

// Lines and marks grow with the picture so that they stay visible in a large one.
int strokeFor(const GrayImage& image) {
    return std::clamp(std::max(image.width, image.height) / 320, 1, 4);
}

RgbImage thresholdPicture(const GrayImage& ink) {
    GrayImage blackWhite = ink;
    for (std::uint8_t& pixel : blackWhite.pixels) pixel = pixel == 0 ? 0 : 255;
    return toRgb(blackWhite);
}

RgbImage markersPicture(const TracedView& view) {
    RgbImage out = toRgb(view.gray);
    const int stroke = strokeFor(view.gray);
    for (std::size_t i = 0; i < view.markers.size(); ++i) {
        const TracedMarker& marker = view.markers[i];
        // Just outside the candidate's own disc, so its pixels stay visible.
        const double radius = std::sqrt(std::max(marker.area, 0) / std::numbers::pi) + stroke;
        ring(out, marker.center, radius, stroke, kMarker);
        if (!std::isfinite(marker.center.x) || !std::isfinite(marker.center.y) || std::abs(marker.center.x) > 1e6 ||
            std::abs(marker.center.y) > 1e6)
            continue;
        const int left = static_cast<int>(std::lround(marker.center.x + radius + 2 * stroke));
        const int top = static_cast<int>(std::lround(marker.center.y - radius - 5 * stroke));
        text(out, left, top, static_cast<int>(i), stroke, kMarker);
    }
    return out;
}

// A third of the usual gap between consecutive dots (neighbours on a ring), so that small codes stay legible.
double dotRadius(const TracedView& view) {
    std::vector<double> gaps;
    for (std::size_t i = 1; i < view.dots.size(); ++i) gaps.push_back(distXY(view.dots[i - 1].at, view.dots[i].at));
    const double widest = 2 * strokeFor(view.gray);
    if (gaps.empty()) return widest;
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
    const double median = gaps[gaps.size() / 2];
    return std::isfinite(median) ? std::clamp(median / 3, 0.5, widest) : widest;
}

RgbImage dotsPicture(const TracedView& view) {
    RgbImage out = toRgb(view.gray);
    const double radius = dotRadius(view);
    for (const TracedDot& dot : view.dots) disc(out, dot.at, radius, dot.large ? kOne : kZero);
    return out;
}

std::string fileLabel(const std::string& label) {
    std::string out = label;
    for (char& c : out) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-' && c != '_') c = '_';
    }
    return out;
}

}  // namespace

std::vector<DebugImage> debugImages(const DecodeTrace& trace) {
    std::vector<DebugImage> images;
    for (std::size_t i = 0; i < trace.views.size(); ++i) {
        const TracedView& view = trace.views[i];
        char index[24];
        std::snprintf(index, sizeof index, "%02zu", i);
        const std::string prefix = std::string(index) + "-" + fileLabel(view.label) + "-";
        if (drawable(view.ink)) images.push_back({prefix + "threshold.png", encodePng(thresholdPicture(view.ink))});
        if (drawable(view.gray)) {
            images.push_back({prefix + "markers.png", encodePng(markersPicture(view))});
            images.push_back({prefix + "dots.png", encodePng(dotsPicture(view))});
        }
    }
    return images;
}

}  // namespace zelvio
