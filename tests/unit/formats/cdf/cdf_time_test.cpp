/*
 * Checks the CDF time functions for three kinds of time: EPOCH, one double of milliseconds;
 * EPOCH16, a pair of doubles for seconds and picoseconds; and TT2000, an int64 of nanoseconds. The
 * tests compute a time from calendar fields, break it down again, encode it as text and parse that
 * text back. TT2000 counts leap seconds, so most of its expected values come from tt2000_of_day,
 * which does the arithmetic apart from the functions under test. The last test reads its leap
 * seconds from a list on the machine and is skipped where that list can't be opened.
 */
#include "formats/cdf/cdf_time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace tl::cdf {
namespace {

// Expected values from Python: ((date(y, m, d).toordinal() + 365) * 86400 + h * 3600 + mi * 60 + s) * 1000 + ms.
TEST(CdfEpoch, ComputeAndBreakdownAgreeWithTheCalendar) {
    struct s_case {
        // Year, month, day, hour, minute, second, millisecond, in the argument order of
        // compute_epoch.
        int32_t f[7];
        double epoch;
        const char* text0;
        const char* text3;
    };
    const s_case cases[] = {
        {{2000, 1, 1, 0, 0, 0, 0}, 63113904000000.0, "01-Jan-2000 00:00:00.000", "2000-01-01T00:00:00.000Z"},
        {{1, 1, 1, 0, 0, 0, 0}, 31622400000.0, "01-Jan-0001 00:00:00.000", "0001-01-01T00:00:00.000Z"},
        {{1999, 12, 31, 23, 59, 59, 999}, 63113903999999.0, "31-Dec-1999 23:59:59.999", "1999-12-31T23:59:59.999Z"},
        {{2024, 2, 29, 12, 30, 15, 250}, 63876429015250.0, "29-Feb-2024 12:30:15.250", "2024-02-29T12:30:15.250Z"},
        {{9999, 12, 31, 23, 59, 59, 999}, 315569519999999.0, "31-Dec-9999 23:59:59.999", "9999-12-31T23:59:59.999Z"},
    };
    for (const s_case& c : cases) {
        const int32_t* f = c.f;
        // The doubles are compared exactly: even the year 9999 gives a whole number near 3.2e14,
        // well below 2^53, so no rounding is involved.
        EXPECT_EQ(compute_epoch(f[0], f[1], f[2], f[3], f[4], f[5], f[6]), c.epoch) << c.text0;
        int32_t back[7];
        epoch_breakdown(c.epoch, back);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(back[i], f[i]) << c.text0 << " field " << i;
        EXPECT_EQ(encode_epoch(c.epoch, 0), c.text0);
        EXPECT_EQ(encode_epoch(c.epoch, 3), c.text3);
        EXPECT_EQ(parse_epoch(c.text0), c.epoch);
        EXPECT_EQ(parse_epoch(c.text3), c.epoch);
    }
    // Format 1 writes the time as a fraction of the day: 43200000 / 86400000 = 0.5. Format 2 below
    // packs the fields as digits: 3723000 ms is 1 h, 2 min and 3 s, hence 010203.
    EXPECT_EQ(encode_epoch(63113904000000.0 + 43200000.0, 1), "20000101.5000000");
    EXPECT_EQ(encode_epoch(63113904000000.0 + 3723000.0, 2), "20000101010203");
}

TEST(CdfEpoch, DayOfYearAndIllegalFields) {
    // A month of 0 makes the day a day of the year; day 0 of a month is the day before its first.
    EXPECT_EQ(compute_epoch(2000, 0, 60, 0, 0, 0, 0), compute_epoch(2000, 2, 29, 0, 0, 0, 0));
    EXPECT_EQ(compute_epoch(2000, 3, 0, 0, 0, 0, 0), compute_epoch(2000, 2, 29, 0, 0, 0, 0));
    // Each row has one field out of range. Second 60 is refused because EPOCH knows no leap
    // seconds, whereas TT2000 accepts it below.
    const int32_t bad[][7] = {{10000, 1, 1, 0, 0, 0, 0}, {2000, 13, 1, 0, 0, 0, 0}, {2000, 1, 1, 24, 0, 0, 0},
                              {2000, 1, 1, 0, 60, 0, 0}, {2000, 1, 1, 0, 0, 60, 0}, {2000, 1, 1, 0, 0, 0, 1000},
                              {-1, 1, 1, 0, 0, 0, 0}};
    for (const auto& f : bad) EXPECT_EQ(compute_epoch(f[0], f[1], f[2], f[3], f[4], f[5], f[6]), ILLEGAL_EPOCH_VALUE);
    for (const char* text : {"bad", "", "01-Xyz-2000 00:00:00.000", "2000-01-01T25:00:00", "2000-01-01 junk"})
        EXPECT_EQ(parse_epoch(text), ILLEGAL_EPOCH_VALUE) << text;
}

TEST(CdfEpoch16, PicosecondsSurviveTheRoundTrip) {
    const int32_t f[10] = {2000, 1, 1, 0, 0, 0, 123, 456, 789, 12};
    double e[2];
    // The return value only tells success (0.0) from failure; the time itself goes into the two
    // doubles.
    ASSERT_EQ(compute_epoch16(f, e), 0.0);
    EXPECT_EQ(e[0], 63113904000.0);
    // 123 ms, 456 us, 789 ns and 12 ps make 123e9 + 456e6 + 789e3 + 12 picoseconds within the
    // second.
    EXPECT_EQ(e[1], 123456789012.0);
    int32_t back[10];
    epoch16_breakdown(e, back);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(back[i], f[i]);
    EXPECT_EQ(encode_epoch16(e, 0), "01-Jan-2000 00:00:00.123.456.789.012");
    EXPECT_EQ(encode_epoch16(e, 3), "2000-01-01T00:00:00.123.456.789.012Z");
    double p[2];
    ASSERT_EQ(parse_epoch16("01-Jan-2000 00:00:00.123.456.789.012", p), 0.0);
    EXPECT_EQ(p[0], e[0]);
    EXPECT_EQ(p[1], e[1]);
    EXPECT_EQ(parse_epoch16("nonsense", p), ILLEGAL_EPOCH_VALUE);
}

// TT2000 of midnight UTC on a day. The scale starts at noon, so half a day (43200 s) comes off,
// then TAI-UTC and the fixed 32.184 s between TAI and TT are added.
int64_t tt2000_of_day(int64_t days_since_2000, double tai_minus_utc) {
    return (days_since_2000 * 86400 - 43200) * 1000000000LL + int64_t(tai_minus_utc * 1e9) + 32184000000LL;
}

TEST(CdfTt2000, NoonOfJ2000AndTheLastLeapSecond) {
    const double noon[9] = {2000, 1, 1, 12, 0, 0, 0, 0, 0};
    // At noon the day part is zero, which leaves the 32 s of TAI-UTC in 2000 plus 32.184 s.
    EXPECT_EQ(compute_tt2000(noon), 64184000000LL);
    // 2016-12-31 23:59:59, the inserted 23:59:60, then 2017-01-01 00:00:00: one second each.
    const double before[9] = {2016, 12, 31, 23, 59, 59, 0, 0, 0};
    const double leap[9] = {2016, 12, 31, 23, 59, 60, 500, 0, 0};
    const double after[9] = {2017, 1, 1, 0, 0, 0, 0, 0, 0};
    // 17 years of 365 days plus the leap days of 2000, 2004, 2008, 2012 and 2016 give 6205 + 5 =
    // 6210 days.
    const int64_t t_after = tt2000_of_day(6210, 37);
    EXPECT_EQ(compute_tt2000(after), t_after);
    EXPECT_EQ(compute_tt2000(before), t_after - 2000000000LL);
    EXPECT_EQ(compute_tt2000(leap), t_after - 500000000LL);
    double f[9];
    breakdown_tt2000(t_after - 500000000LL, f);
    EXPECT_EQ(f[5], 60);
    EXPECT_EQ(f[6], 500);
    EXPECT_EQ(encode_tt2000(t_after - 500000000LL, 3), "2016-12-31T23:59:60.500000000");
    EXPECT_EQ(encode_tt2000(t_after, 0), "01-Jan-2017 00:00:00.000000000");
    EXPECT_EQ(parse_tt2000("2016-12-31T23:59:60.500000000"), t_after - 500000000LL);
    EXPECT_EQ(parse_tt2000("bad"), ILLEGAL_TT2000_VALUE);
    // One and a half seconds before midnight falls ahead of the inserted second, so the seconds
    // field must read 59 and not 60.
    breakdown_tt2000(t_after - 1500000000LL, f);
    EXPECT_EQ(f[5], 59);
}

// Every integer leap second of the system's list: TT2000 of the day it takes effect.
TEST(CdfTt2000, AgreesWithTheSystemLeapSecondList) {
    std::ifstream list("/usr/share/zoneinfo/leap-seconds.list");
    if (!list) GTEST_SKIP() << "no leap-seconds.list";
    std::string line;
    int rows = 0;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        int64_t ntp;
        double dat;
        if (!(in >> ntp >> dat)) continue;
        const int64_t days_since_1900 = ntp / 86400;
        // 1900 was no leap year, so 1900 to 1999 hold 100 * 365 + 24 = 36524 days. The list counts
        // its seconds from 1900.
        const int64_t days_since_2000 = days_since_1900 - 36524;
        // The date of that day, by the same calendar as EPOCH.
        const double epoch = (double(days_since_2000) + 730485.0) * 86400000.0;
        int32_t d[7];
        epoch_breakdown(epoch, d);
        const double fields[9] = {double(d[0]), double(d[1]), double(d[2]), 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(compute_tt2000(fields), tt2000_of_day(days_since_2000, dat)) << d[0] << "-" << d[1];
        double back[9];
        // At the very instant a new offset takes effect the breakdown must give hour 0 of the new
        // day, not second 60 of the day before.
        breakdown_tt2000(tt2000_of_day(days_since_2000, dat), back);
        EXPECT_EQ(back[0], d[0]);
        EXPECT_EQ(back[1], d[1]);
        EXPECT_EQ(back[2], d[2]);
        EXPECT_EQ(back[3], 0);
        ++rows;
    }
    // Without this, a list that opens but yields no usable row would pass with nothing compared.
    EXPECT_GT(rows, 20);
}

}  // namespace
}  // namespace tl::cdf
