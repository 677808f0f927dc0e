#pragma once
// Packets and links state times as whole Unix seconds.

#include <chrono>
#include <cstdint>

namespace zelvio {

// The whole seconds since 1970 at `time`, the fraction dropped (towards the past).
inline std::int64_t wholeUnixSeconds(std::chrono::system_clock::time_point time) {
    return std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
}

}  // namespace zelvio
