/*
 * Tests one-time code generation, the countdown values for a code's period, Base32 in both
 * directions and the algorithm names. An account's Base32 secret is decoded to the HMAC key, the
 * time is divided by the period to give the counter, and the result is cut to decimal digits.
 * Expected codes are fixed strings, so a change in rounding, decoding or padding shows up as a
 * different code. Bad secrets, names and lengths are FormatErrors, while a zero period is a
 * DivisionByZeroError in generation but simply gives 0 in the countdown functions.
 */
#include "core/totp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

#include "base/errors.h"
#include "core/base32.h"
#include "core/totp_algorithm.h"

namespace zelvio {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using TimePoint = std::chrono::system_clock::time_point;

TimePoint atMillis(std::int64_t value) {
    return TimePoint(milliseconds(value));
}
TimePoint atSeconds(std::int64_t value) {
    return TimePoint(seconds(value));
}
// Keeps the value in whole seconds. In nanoseconds 20000000000 s would be 2 * 10^19 ticks, above
// the signed 64-bit limit of about 9.22 * 10^18.
std::chrono::sys_seconds wholeSeconds(std::int64_t value) {
    return std::chrono::sys_seconds(seconds(value));
}

// The RFC 6238 seeds in Base32, as an account stores them (the SHA-256 one with its padding).
constexpr const char* kSha1Secret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
constexpr const char* kSha256Secret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA====";
// This seed ends in padding too, so the SHA-256 and SHA-512 vectors both depend on decoding
// skipping '='.
constexpr const char* kSha512Secret =
    "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNA=";

// The default of 8 digits matches the length of the published vectors, and the seed follows the
// algorithm because each hash has a seed of its own length.
AuthAccount rfcAccount(TotpAlgorithm algorithm, std::int64_t digits = 8, std::int64_t period = 30) {
    const char* secret = algorithm == TotpAlgorithm::sha1     ? kSha1Secret
                         : algorithm == TotpAlgorithm::sha256 ? kSha256Secret
                                                              : kSha512Secret;
    return AuthAccount{.id = "rfc", .secret = secret, .algorithm = algorithm, .digits = digits, .period = period};
}

// With a period of 30, time 59 gives counter 1. The times 1111111109 and 1111111111 fall on two
// sides of a window edge, giving counters 37037036 and 37037037, so their codes differ.
TEST(TotpGenerate, MatchesRfc6238Vectors) {
    const struct {
        std::int64_t time;
        const char* sha1;
        const char* sha256;
        const char* sha512;
    } vectors[] = {
        {59, "94287082", "46119246", "90693936"},         {1111111109, "07081804", "68084774", "25091201"},
        {1111111111, "14050471", "67062674", "99943326"}, {1234567890, "89005924", "91819424", "93441116"},
        {2000000000, "69279037", "90698825", "38618901"}, {20000000000, "65353130", "77737706", "47863826"},
    };
    // Whole seconds: 20000000000 lies beyond the nanosecond clock type.
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.time);
        EXPECT_EQ(Totp::generate(rfcAccount(TotpAlgorithm::sha1), wholeSeconds(v.time)), v.sha1);
        EXPECT_EQ(Totp::generate(rfcAccount(TotpAlgorithm::sha256), wholeSeconds(v.time)), v.sha256);
        EXPECT_EQ(Totp::generate(rfcAccount(TotpAlgorithm::sha512), wholeSeconds(v.time)), v.sha512);
    }
}

TEST(TotpGenerate, LengthPadsButNeverCuts) {
    // At 59 s the SHA-1 vector's truncated value is 94287082: mod 10^8 for 8 digits, mod 10^6 for any other length.
    const struct {
        std::int64_t digits;
        const char* code;
    } cases[] = {
        {6, "287082"}, {7, "0287082"}, {8, "94287082"}, {10, "0000287082"},
        {4, "287082"}, {0, "287082"},  {-3, "287082"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        EXPECT_EQ(Totp::generate(rfcAccount(TotpAlgorithm::sha1, c.digits), atSeconds(59)), c.code);
    }
}

// Two different roundings meet here. Fractions of a second round down, so -500 ms becomes -1 s,
// but the division by the period rounds towards zero, so -1 / 30 is counter 0. Rounding down in
// both places would give -1 and the other code.
TEST(TotpGenerate, CounterUsesWholeSecondsAndTruncatingDivision) {
    // Expected codes from an independent HMAC-SHA1 implementation: counter 0 and counter 2^64 - 1 (that is, -1).
    constexpr const char* kCounterZero = "84755224";
    constexpr const char* kCounterMinusOne = "63094451";
    // The last rows reach counter -1 in three ways: -30 / 30, 59 / -30 (which is -1.97 cut to -1)
    // and 1 / -1. A negative period is therefore not refused.
    const struct {
        const char* name;
        TimePoint time;
        std::int64_t period;
        const char* code;
    } cases[] = {
        {"last millisecond of a window", atMillis(59999), 30, "94287082"},
        {"epoch", atSeconds(0), 30, kCounterZero},
        {"half a second before the epoch rounds down to -1 s, which divides to 0", atMillis(-500), 30, kCounterZero},
        {"a microsecond before the epoch", TimePoint(std::chrono::microseconds(-1)), 30, kCounterZero},
        {"one window before the epoch", atSeconds(-30), 30, kCounterMinusOne},
        {"negative period", atSeconds(59), -30, kCounterMinusOne},
        {"period -1 negates the seconds", atSeconds(1), -1, kCounterMinusOne},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Totp::generate(rfcAccount(TotpAlgorithm::sha1, 8, c.period), c.time), c.code);
    }
}

// One Base32 character carries 5 bits, too few for a byte, so decoding succeeds with no bytes and
// generation must still work with that key. The account leaves its other fields at their defaults,
// which give a six-digit code.
TEST(TotpGenerate, OneCharacterSecretUsesAnEmptyKey) {
    // HMAC-SHA1 with an empty key over counter 0, from an independent implementation.
    const AuthAccount account{.secret = "A"};
    EXPECT_EQ(Totp::generate(account, atSeconds(0)), "328482");
}

// The second call has both a bad secret and a zero period. Getting DivisionByZeroError instead of
// FormatError proves that the counter is computed before the secret is decoded.
TEST(TotpGenerate, PeriodZeroIsADivisionByZeroBeforeTheSecretIsRead) {
    AuthAccount account = rfcAccount(TotpAlgorithm::sha1, 6, 0);
    EXPECT_THROW(Totp::generate(account, atSeconds(59)), DivisionByZeroError);
    account.secret = "not base32";
    EXPECT_THROW(Totp::generate(account, atSeconds(59)), DivisionByZeroError);
}

// The digit 1 is not in the Base32 alphabet. A length of 10^12 must be refused up front, because
// padding would otherwise ask for a string of that size.
TEST(TotpGenerate, RefusesABadSecretAndAnAbsurdLength) {
    AuthAccount badSecret = rfcAccount(TotpAlgorithm::sha1);
    badSecret.secret = "GEZDGNBV1";
    try {
        Totp::generate(badSecret, atSeconds(59));
        FAIL() << "generated";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), "Secret must be RFC4648 Base32");
    }
    EXPECT_THROW(Totp::generate(rfcAccount(TotpAlgorithm::sha1, 1'000'000'000'000), atSeconds(59)), FormatError);
}

// The result is the period minus the seconds already elapsed in it: 59 mod 30 is 29, which leaves
// 1. On a boundary the full period is left, so a positive period never gives 0. Times before the
// epoch round down and wrap upwards, so -1 s counts as second 29. Periods of zero or less give 0
// instead of an error.
TEST(TotpRemaining, SecondsLeftInPeriod) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const struct {
        std::int64_t period;
        TimePoint at;
        std::int64_t remaining;
    } cases[] = {
        {30, atSeconds(59), 1}, {30, atSeconds(60), 30}, {30, atSeconds(0), 30},     {30, atMillis(29999), 1},
        {30, atSeconds(-1), 1}, {30, atMillis(-1), 1},   {30, atSeconds(-30), 30},   {1, atMillis(123456), 1},
        {0, atSeconds(59), 0},  {-30, atSeconds(59), 0}, {kMax, atSeconds(0), kMax}, {kMax, atSeconds(5), kMax - 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.period << " at " << c.at.time_since_epoch().count());
        EXPECT_EQ(Totp::remainingSecondsInPeriod(c.period, c.at), c.remaining);
    }
    // The account overload takes the period from the account: 60 - 59 leaves 1.
    EXPECT_EQ(Totp::remainingSeconds(AuthAccount{.period = 60}, atSeconds(59)), 1);
}

// Works in whole milliseconds, rounded down: 1999 microseconds count as 1 ms, leaving 29999 of
// 30000. For a period of 1 s, 1250 ms is 250 ms into the window, leaving 0.75.
TEST(TotpRemaining, FractionOfPeriodLeft) {
    const struct {
        std::int64_t period;
        TimePoint now;
        double fraction;
    } cases[] = {
        {30, atMillis(0), 1.0},
        {30, atMillis(15000), 0.5},
        {30, atMillis(29999), 1.0 / 30000},
        {30, atMillis(30000), 1.0},
        {30, atMillis(-1), 1.0 / 30000},
        {30, TimePoint(std::chrono::microseconds(1999)), 29999.0 / 30000},
        {0, atMillis(15000), 0.0},
        {-30, atMillis(15000), 0.0},
        {1, atMillis(1250), 0.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.period << " at " << c.now.time_since_epoch().count());
        EXPECT_DOUBLE_EQ(Totp::remainingFraction(c.period, c.now), c.fraction);
    }
    // The largest period times 1000 does not fit in 64 bits, so a plain conversion to milliseconds
    // would overflow. The elapsed 10^9 s are negligible beside it, hence a result close to 1.
    const double huge = Totp::remainingFraction(std::numeric_limits<std::int64_t>::max(), atSeconds(1'000'000'000));
    EXPECT_GT(huge, 0.99);
    EXPECT_LE(huge, 1.0);
}

// Sixteen characters of 5 bits make exactly 10 bytes. Padding is skipped wherever it stands, even
// in front, and so are hyphens and Unicode white space, U+FEFF among them.
TEST(Base32, DecodingIgnoresCaseSeparatorsAndPadding) {
    const Bytes expected = {'H', 'e', 'l', 'l', 'o', '!', 0xDE, 0xAD, 0xBE, 0xEF};
    const char* spellings[] = {
        "JBSWY3DPEHPK3PXP",
        "jbsw y3dp-ehpk 3pxp",
        "JbSwY3dP==EHPK3PXP====",
        "\tjbswy3dp\nehpk3pxp\r\v\f",
        "JBSW\u00A0Y3DP\u2003EHPK\u3000\uFEFF3PXP\u2028\u2029\u1680\u202F\u205F\u200A",
        "=JBSWY3DPEHPK3PXP",
    };
    for (const char* text : spellings) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decodeBase32(text), expected);
    }
}

// Input that is empty, or empty once separators are removed, is refused just like a foreign
// character, and with the same message. The digits 0, 1, 8 and 9 lie outside the alphabet and are
// not mapped to similar letters.
TEST(Base32, DecodingRefusesAnythingElse) {
    const char* texts[] = {
        "JBSWY3D0",       "JBSWY3D1", "JBSWY3D8", "JBSWY3D9", "", "   ", "-= =-", "JBSW_Y3DP", "JBSW.Y3DP",
        "JBSWY3DP\u0085",  // NEL is not whitespace to the pattern
        "JBSWY3DP\u00DD",  // a non-ASCII letter
        "JBSWY3DP\xFF",    // not UTF-8
        "JBSWY3DP\xC2",    // truncated no-break space
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        try {
            decodeBase32(text);
            ADD_FAILURE() << "decoded";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), "Secret must be RFC4648 Base32");
        }
    }
}

// The byte count is characters * 5 / 8, rounded down: 7 characters are 35 bits, so 4 bytes, and 9
// characters are 45 bits, so 5 bytes. Lengths that no encoder would produce, such as 1 or 3, are
// accepted.
TEST(Base32, DecodingDropsLeftoverBits) {
    const struct {
        const char* text;
        std::size_t bytes;
    } cases[] = {{"A", 0}, {"MY", 1}, {"MZX", 1}, {"MZXQ", 2}, {"MZXW6YT", 4}, {"MZXW6YTB", 5}, {"MZXW6YTBO", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decodeBase32(c.text).size(), c.bytes);
    }
    // Non-zero leftover bits are not an error: "MZ" carries "f" and 2 spare bits.
    EXPECT_EQ(decodeBase32("MZ"), Bytes{'f'});
}

TEST(Base32, EncodesRfc4648VectorsWithoutPadding) {
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"f", "MY"},         {"fo", "MZXQ"},        {"foo", "MZXW6"},
        {"foob", "MZXW6YQ"}, {"fooba", "MZXW6YTB"}, {"foobar", "MZXW6YTBOI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(encodeBase32(asBytes(c.bytes)), c.text);
    }
    // Confirms that the SHA-1 seed constant above really is the Base32 form of this 20-byte ASCII
    // key.
    EXPECT_EQ(encodeBase32(asBytes("12345678901234567890")), kSha1Secret);
}

TEST(Base32, EncodingRoundTripsEveryLengthAndByte) {
    // Starts at 1 because encoding refuses empty input. Running to 41 passes through every
    // remainder modulo 5 several times, and so through every size of final partial group.
    for (std::size_t length = 1; length <= 41; ++length) {
        Bytes bytes(length);
        for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 97 + length * 31);
        const std::string text = encodeBase32(bytes);
        SCOPED_TRACE(text);
        // This is length * 8 / 5 rounded up: one byte is 8 bits and needs (8 + 4) / 5 = 2
        // characters.
        EXPECT_EQ(text.size(), (length * 8 + 4) / 5);
        EXPECT_EQ(text.find('='), std::string::npos);
        EXPECT_EQ(decodeBase32(text), bytes);
    }
    Bytes allBytes(256);
    for (std::size_t i = 0; i < allBytes.size(); ++i) allBytes[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(decodeBase32(encodeBase32(allBytes)), allBytes);
}

// Decoding also refuses empty text, so no empty secret passes in either direction; the messages
// differ.
TEST(Base32, EncodingRefusesEmptyInput) {
    try {
        encodeBase32({});
        FAIL() << "encoded";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), "Secret must not be empty");
    }
}

TEST(TotpAlgorithmNames, ParseIgnoresCaseAndWritesUpperCase) {
    const struct {
        const char* text;
        TotpAlgorithm algorithm;
    } cases[] = {
        {"SHA1", TotpAlgorithm::sha1},     {"sha1", TotpAlgorithm::sha1},     {"sha256", TotpAlgorithm::sha256},
        {"Sha256", TotpAlgorithm::sha256}, {"sHa512", TotpAlgorithm::sha512}, {"SHA512", TotpAlgorithm::sha512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseTotpAlgorithm(c.text), c.algorithm);
    }
    EXPECT_EQ(wireName(TotpAlgorithm::sha1), "SHA1");
    EXPECT_EQ(wireName(TotpAlgorithm::sha256), "SHA256");
    EXPECT_EQ(wireName(TotpAlgorithm::sha512), "SHA512");
}

// Names are not trimmed or normalised apart from case: "SHA1 " with its trailing space and
// "sha-256" with its hyphen are both unknown. The message repeats the caller's spelling, not an
// upper-cased one.
TEST(TotpAlgorithmNames, UnknownNameIsQuotedAsGiven) {
    for (const char* text : {"sha-256", "Sha384", "", "SHA1 ", "md5", "SHA"}) {
        SCOPED_TRACE(text);
        try {
            parseTotpAlgorithm(text);
            ADD_FAILURE() << "parsed";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), std::string("Unsupported TOTP algorithm: ") + text);
        }
    }
}

}  // namespace
}  // namespace zelvio
