#include "system/time_routines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace tl {
namespace {

struct s_date_case {
    int32_t month, day, year;  // year as the arithmetic takes it: 1 BC is 0
    bool proleptic;
    int32_t julian;
};

// Day numbers on both sides of the reform, far back and far ahead; each must also come back.
TEST(Calendar, DayNumbersAndBack) {
    const s_date_case cases[] = {
        {1, 1, 2000, false, 2451545},  {10, 15, 1582, false, 2299161}, {10, 4, 1582, false, 2299160},
        {10, 4, 1582, true, 2299150},  {1, 1, 0, false, 1721058},      {3, 1, -4712, false, 60},
        {2, 29, 2024, false, 2460370}, {12, 31, 9999, true, 5373484},
    };
    for (const s_date_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
        EXPECT_EQ(julian_day_number(c.month, c.day, c.year, c.proleptic), c.julian);
        const s_calendar_date d = calendar_date(c.julian, c.proleptic);
        EXPECT_EQ(d.month, c.month);
        EXPECT_EQ(d.day, c.day);
        EXPECT_EQ(d.year, c.year <= 0 ? c.year - 1 : c.year);
        EXPECT_EQ(d.hour, 12);
    }
}

TEST(Calendar, TimeOfDayParts) {
    const s_calendar_date d = calendar_date(2451545.0 - 0.5 + (13 * 3600 + 14 * 60 + 15.5) / 86400.0, false);
    EXPECT_EQ(d.hour, 13);
    EXPECT_EQ(d.minute, 14);
    EXPECT_NEAR(d.second, 15.5, 1e-4);
}

// The offset is the one in force at the moment converted, not at the present one.
TEST(Calendar, LocalOffsetFollowsTheMoment) {
    const char* saved = std::getenv("TZ");
    const std::string old = saved ? saved : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    const double winter = 1704110400;  // 2024-01-01 12:00 UTC
    const double summer = 1719835200;  // 2024-07-01 12:00 UTC
    EXPECT_EQ(local_offset_at(winter), 3600);
    EXPECT_EQ(local_offset_at(summer), 7200);
    if (saved) setenv("TZ", old.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace tl
