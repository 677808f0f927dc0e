/*
 * Computes time-based codes and how much of the current period is left. generate divides the time
 * by the period to get a counter, signs it with the account's secret and cuts the result down to
 * decimal digits. The remaining-time functions work from the same seconds and period without
 * needing the secret. Clock times first pass through epochTime, which keeps rounding consistent on
 * both sides of 1970.
 */
#include "core/totp.h"

#include <algorithm>
#include <array>

#include "base/errors.h"
#include "core/base32.h"
#include "crypto/hmac.h"

namespace zelvio {
namespace {

using SystemClock = std::chrono::system_clock;

// A corrupt document could otherwise ask for a code padded to gigabytes.
constexpr std::int64_t kMaxCodeLength = 1024;

// Whole seconds and the milliseconds past them, both rounded down, also before 1970.
struct EpochTime {
    std::int64_t seconds;
    std::int64_t millisecondsPastSecond;
};

EpochTime epochTime(SystemClock::time_point time) {
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
    // Division rounds towards zero, so negative remainders need one second less: -1500 ms gives -1
    // - 1 = -2 seconds, and the next line leaves 500 ms past it.
    const std::int64_t seconds = milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0);
    return {seconds, milliseconds - seconds * 1000};
}

// Seconds already spent in the current window of a positive period.
std::int64_t secondsIntoPeriod(std::int64_t seconds, std::int64_t period) {
    // The remainder takes the sign of the dividend: -5 % 30 is -5, which becomes 25 seconds into
    // the window.
    const std::int64_t remainder = seconds % period;
    return remainder < 0 ? remainder + period : remainder;
}

// Integer division truncating towards zero; the one overflowing case wraps as 64-bit arithmetic does.
std::int64_t truncatingDivide(std::int64_t dividend, std::int64_t divisor) {
    if (divisor == 0) throw DivisionByZeroError("TOTP period is 0");
    // Dividing the smallest 64-bit value by -1 is undefined for signed integers, so the negation
    // is done unsigned.
    if (divisor == -1) return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(dividend));
    return dividend / divisor;
}

HashAlgorithm hashOf(TotpAlgorithm algorithm) {
    switch (algorithm) {
        case TotpAlgorithm::sha1:
            return HashAlgorithm::sha1;
        case TotpAlgorithm::sha256:
            return HashAlgorithm::sha256;
        case TotpAlgorithm::sha512:
            return HashAlgorithm::sha512;
    }
    throw ArgumentError("Unknown TOTP algorithm");
}

}  // namespace

std::string Totp::generate(const AuthAccount& account, SystemClock::time_point time) {
    return generate(account, std::chrono::sys_seconds(std::chrono::seconds(epochTime(time).seconds)));
}

std::string Totp::generate(const AuthAccount& account, std::chrono::sys_seconds time) {
    // At second 59 with a period of 30 the counter is 1; at 60 it becomes 2.
    const auto counter = static_cast<std::uint64_t>(truncatingDivide(time.time_since_epoch().count(), account.period));
    std::array<std::uint8_t, 8> message{};
    // Most significant byte first, as the standard requires: counter 1 is seven zero bytes, then
    // 1.
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(counter >> (56 - 8 * i));

    const SecretBytes key = decodeBase32Secret(account.secret);
    const Bytes mac = hmac(hashOf(account.algorithm), key, message);

    // The low four bits give 0 to 15, so the four bytes read end at index 18 at most, inside even
    // the 20-byte SHA-1 result.
    const std::size_t offset = mac.back() & 0x0F;
    // Masking the top bit leaves a 31-bit number, so no sign can affect the remainder below.
    const std::uint32_t binary = static_cast<std::uint32_t>(mac[offset] & 0x7F) << 24 |
                                 static_cast<std::uint32_t>(mac[offset + 1]) << 16 |
                                 static_cast<std::uint32_t>(mac[offset + 2]) << 8 | mac[offset + 3];
    const std::uint32_t modulus = account.digits == 8 ? 100000000 : 1000000;
    // Must come before the padding, which allocates `digits` characters.
    if (account.digits > kMaxCodeLength) throw FormatError("Unsupported TOTP code length");
    std::string code = std::to_string(binary % modulus);
    // A remainder of 4271 with six digits becomes "004271".
    if (account.digits > static_cast<std::int64_t>(code.size())) code.insert(0, account.digits - code.size(), '0');
    return code;
}

std::int64_t Totp::remainingSeconds(const AuthAccount& account, SystemClock::time_point at) {
    return remainingSecondsInPeriod(account.period, at);
}

std::int64_t Totp::remainingSecondsInPeriod(std::int64_t period, SystemClock::time_point at) {
    if (period < 1) return 0;
    return period - secondsIntoPeriod(epochTime(at).seconds, period);
}

double Totp::remainingFraction(std::int64_t period, SystemClock::time_point now) {
    if (period < 1) return 0.0;
    // Split into seconds and milliseconds so that period * 1000 cannot overflow.
    const EpochTime time = epochTime(now);
    // At 59.250 s with a period of 30, 1000 - 250 = 750 ms are left, a fraction of 0.025.
    const double left = static_cast<double>(period - secondsIntoPeriod(time.seconds, period)) * 1000.0 -
                        static_cast<double>(time.millisecondsPastSecond);
    return std::clamp(left / (static_cast<double>(period) * 1000.0), 0.0, 1.0);
}

}  // namespace zelvio
