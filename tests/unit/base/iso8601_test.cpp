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

}  // namespace
}  // namespace zelvio
