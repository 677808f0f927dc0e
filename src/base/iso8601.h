#pragma once
// Timestamps as servers write them: ISO 8601 / RFC 3339 date-times.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zelvio {

// "YYYY-MM-DD", optionally followed by "T" (or a space) and "HH:MM", ":SS", a fraction of any length after "." or
// ",", then "Z" or an offset "+HH:MM", "+HHMM" or "+HH". A time without a zone is taken as UTC. Nothing for any
// other text, an impossible date or time, or a date the clock cannot hold (before about 1678 or after 2261).
std::optional<std::chrono::system_clock::time_point> parseIso8601(std::string_view text);

// "YYYY-MM-DDTHH:MM:SSZ": `time` in UTC, the fraction of a second dropped (towards the past).
std::string formatIso8601(std::chrono::system_clock::time_point time);

}  // namespace zelvio
