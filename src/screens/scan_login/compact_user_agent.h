#pragma once

#include <string>
#include <string_view>

namespace zelvio {

// "<browser> on <system>" from the first browser and system marker found in a user-agent text, checked in an
// order where "Edg/" wins over "Chrome/" and "Android" over "Linux"; empty for an empty text.
std::string compactScanUserAgent(std::string_view userAgent);

}  // namespace zelvio
