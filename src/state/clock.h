#pragma once

#include <chrono>
#include <functional>

namespace zelvio {

// The wall clock, injected so that time-based behaviour can be pinned in tests and screenshots.
using Clock = std::function<std::chrono::system_clock::time_point()>;

inline Clock systemClock() {
    return [] { return std::chrono::system_clock::now(); };
}

}  // namespace zelvio
