#include "screens/scan_login/compact_user_agent.h"

#include <array>
#include <utility>

namespace zelvio {
namespace {

using Marker = std::pair<std::string_view, std::string_view>;

constexpr std::array<Marker, 4> kBrowsers{{
    {"Edg/", "Edge"},
    {"Firefox/", "Firefox"},
    {"Chrome/", "Chrome"},
    {"Safari/", "Safari"},
}};

constexpr std::array<Marker, 7> kSystems{{
    {"Windows", "Windows"},
    {"Android", "Android"},
    {"iPhone", "iOS"},
    {"iPad", "iOS"},
    {"Macintosh", "macOS"},
    {"Mac OS", "macOS"},
    {"Linux", "Linux"},
}};

template <std::size_t N>
std::string_view firstMatch(std::string_view text, const std::array<Marker, N>& table, std::string_view fallback) {
    for (const auto& [marker, name] : table) {
        if (text.find(marker) != std::string_view::npos) return name;
    }
    return fallback;
}

}  // namespace

std::string compactScanUserAgent(std::string_view userAgent) {
    if (userAgent.empty()) return {};
    std::string summary(firstMatch(userAgent, kBrowsers, "Browser"));
    summary += " on ";
    summary += firstMatch(userAgent, kSystems, "this device");
    return summary;
}

}  // namespace zelvio
