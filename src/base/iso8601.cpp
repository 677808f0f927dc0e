#include "base/iso8601.h"

#include <cstddef>

namespace zelvio {
namespace {

// Reads exactly `digits` decimal digits at `at`, advancing it; nothing when they are not there.
std::optional<int> readNumber(std::string_view text, std::size_t& at, std::size_t digits) {
    if (text.size() - at < digits) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    at += digits;
    return value;
}

bool take(std::string_view text, std::size_t& at, char expected) {
    if (at >= text.size() || text[at] != expected) return false;
    ++at;
    return true;
}

// The zone designator from `at` to the end: the offset east of UTC, or nothing when malformed.
std::optional<std::chrono::minutes> readZone(std::string_view text, std::size_t at) {
    if (at == text.size()) return std::chrono::minutes(0);
    if ((text[at] == 'Z' || text[at] == 'z') && at + 1 == text.size()) return std::chrono::minutes(0);
    const char sign = text[at];
    if (sign != '+' && sign != '-') return std::nullopt;
    ++at;
    const auto hours = readNumber(text, at, 2);
    if (!hours || *hours > 23) return std::nullopt;
    take(text, at, ':');
    int minutes = 0;
    if (at < text.size()) {
        const auto read = readNumber(text, at, 2);
        if (!read || *read > 59) return std::nullopt;
        minutes = *read;
    }
    if (at != text.size()) return std::nullopt;
    const std::chrono::minutes offset(*hours * 60 + minutes);
    return sign == '+' ? offset : -offset;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> parseIso8601(std::string_view text) {
    using namespace std::chrono;
    std::size_t at = 0;
    const auto year = readNumber(text, at, 4);
    if (!year || !take(text, at, '-')) return std::nullopt;
    const auto month = readNumber(text, at, 2);
    if (!month || !take(text, at, '-')) return std::nullopt;
    const auto day = readNumber(text, at, 2);
    if (!day) return std::nullopt;
    const year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                              std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok()) return std::nullopt;
    // The clock counts nanoseconds in 64 bits, from late 1677 to early 2262; dates beyond would overflow it.
    if (date < 1678y / January / 1 || date >= 2262y / January / 1) return std::nullopt;

    nanoseconds timeOfDay{0};
    if (at < text.size() && (text[at] == 'T' || text[at] == 't' || text[at] == ' ')) {
        ++at;
        const auto hour = readNumber(text, at, 2);
        if (!hour || *hour > 23 || !take(text, at, ':')) return std::nullopt;
        const auto minute = readNumber(text, at, 2);
        if (!minute || *minute > 59) return std::nullopt;
        int second = 0;
        if (take(text, at, ':')) {
            const auto read = readNumber(text, at, 2);
            if (!read || *read > 59) return std::nullopt;
            second = *read;
        }
        timeOfDay = hours(*hour) + minutes(*minute) + seconds(second);
        if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
            ++at;
            const std::size_t start = at;
            nanoseconds::rep fraction = 0;
            nanoseconds::rep scale = 100'000'000;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
                fraction += (text[at] - '0') * scale;
                scale /= 10;
                ++at;
            }
            if (at == start) return std::nullopt;
            timeOfDay += nanoseconds(fraction);
        }
    }
    const auto offset = readZone(text, at);
    if (!offset) return std::nullopt;
    return time_point_cast<system_clock::duration>(sys_days(date) + timeOfDay - *offset);
}

}  // namespace zelvio
