#include <gtest/gtest.h>

#include <chrono>

#include "base/iso8601.h"

namespace zelvio {
namespace {

using namespace std::chrono;

TEST(Iso8601Test, ReadsDateTimesWithTheirZones) {
    const system_clock::time_point noon = sys_days(2026y / March / 1) + 12h;
    const struct {
        const char* text;
        system_clock::time_point expected;
    } cases[] = {
        {"2026-03-01T12:00:00Z", noon},
        {"2026-03-01t12:00:00z", noon},
        {"2026-03-01 12:00:00Z", noon},
        {"2026-03-01T12:00:00", noon},
        {"2026-03-01T12:00Z", noon},
        {"2026-03-01T14:00:00+02:00", noon},
        {"2026-03-01T14:30:00+0230", noon},
        {"2026-03-01T07:00:00-05", noon},
        {"2026-03-01T12:00:00.250Z", noon + 250ms},
        {"2026-03-01T12:00:00,5Z", noon + 500ms},
        {"2026-03-01T12:00:00.123456789123Z", time_point_cast<system_clock::duration>(noon + 123456789ns)},
        {"2026-03-01", sys_days(2026y / March / 1)},
        {"2024-02-29T00:00:00Z", sys_days(2024y / February / 29)},
        {"1970-01-01T00:00:00Z", system_clock::time_point{}},
        {"2261-12-31T23:59:59Z", sys_days(2261y / December / 31) + 23h + 59min + 59s},
        {"1678-01-01T00:00:00Z", sys_days(1678y / January / 1)},
    };
    for (const auto& entry : cases) EXPECT_EQ(parseIso8601(entry.text), entry.expected) << entry.text;
}

TEST(Iso8601Test, RefusesOtherTextAndImpossibleTimes) {
    for (const char* text :
         {"", "yesterday", "2026-3-01T12:00:00Z", "2026-03-01T12", "2026-03-01T12:00:00Q", "2026-03-01T12:00:00.Z",
          "2026-02-29T00:00:00Z", "2026-13-01", "2026-03-32", "2026-03-01T24:00:00Z", "2026-03-01T12:60:00Z",
          "2026-03-01T12:00:60Z", "2026-03-01T12:00:00+24:00", "2026-03-01T12:00:00Z ", " 2026-03-01",
          "2026-03-01T12:00:00+02:00:00", "+2026-03-01", "6495-12-01T10:00:00Z", "0001-01-01T00:00:00Z"}) {
        EXPECT_EQ(parseIso8601(text), std::nullopt) << text;
    }
}

// A server's date far off must give no time rather than one that overflowed the clock's nanoseconds.
TEST(Iso8601Test, RefusesDatesTheClockCannotHold) {
    for (const char* text : {"4052-03-01T10:00:00Z", "9999-12-31T23:59:59Z", "0001-01-01T00:00:00Z"})
        EXPECT_EQ(parseIso8601(text), std::nullopt) << text;
}

TEST(Iso8601Test, WritesWholeSecondsInUtcThatReadBack) {
    const struct {
        system_clock::time_point time;
        const char* text;
    } cases[] = {
        {sys_days(2026y / March / 1) + 12h + 5min + 9s + 999ms, "2026-03-01T12:05:09Z"},
        {sys_days(2024y / February / 29) + 23h + 59min + 59s, "2024-02-29T23:59:59Z"},
        {system_clock::time_point{}, "1970-01-01T00:00:00Z"},
        {system_clock::time_point{} - 1ms, "1969-12-31T23:59:59Z"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(formatIso8601(entry.time), entry.text);
        EXPECT_EQ(parseIso8601(entry.text), floor<seconds>(entry.time)) << entry.text;
    }
}

}  // namespace
}  // namespace zelvio
