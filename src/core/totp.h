#pragma once
// Time-based one-time codes (RFC 6238 over RFC 4226 truncation) and the time left in a code's period. Pure
// functions of their arguments and the clock.

#include <chrono>
#include <cstdint>
#include <string>

#include "core/auth_account.h"

namespace zelvio {

struct Totp {
    // The code of `account` at `time`: 8 digits mod 10^8, any other length mod 10^6, left-padded with "0" to
    // `digits` characters. A period of 0 raises DivisionByZeroError; a bad secret raises FormatError.
    static std::string generate(const AuthAccount& account, std::chrono::system_clock::time_point time);
    // The same for an instant in whole seconds, which also reaches past the year 2262 where the nanosecond clock
    // type ends.
    static std::string generate(const AuthAccount& account, std::chrono::sys_seconds time);

    static std::int64_t remainingSeconds(const AuthAccount& account,
                                         std::chrono::system_clock::time_point at = std::chrono::system_clock::now());
    // From `period` in the first second of a window down to 1 in its last; 0 for a period below 1.
    static std::int64_t remainingSecondsInPeriod(
        std::int64_t period, std::chrono::system_clock::time_point at = std::chrono::system_clock::now());
    // The part of the window still left, at millisecond resolution: 1.0 at its first millisecond, falling
    // towards 0.0; 0.0 for a period below 1.
    static double remainingFraction(std::int64_t period,
                                    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
};

}  // namespace zelvio
