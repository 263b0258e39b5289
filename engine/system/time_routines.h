// The clock and the calendar: SYSTIME, BIN_DATE, JULDAY and GREG2JUL, CALDAT and JUL2GREG, and
// the stopwatch TIC and TOC.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;

extern const char* const kw_julday[];
extern const char* const kw_systime[];
extern const char* const kw_tic[];
extern const char* const kw_toc_function[];
extern const char* const kw_toc_procedure[];

void sf_systime(c_arg& arg);
void sf_bin_date(c_arg& arg);
void sf_julday(c_arg& arg);
void sf_greg2jul(c_arg& arg);
void sp_caldat(c_arg& arg);
void sp_jul2greg(c_arg& arg);
void sf_tic(c_arg& arg);
void sp_tic(c_arg& arg);
void sf_toc(c_arg& arg);
void sp_toc(c_arg& arg);

// The day number of a calendar date; years already shifted so that 1 BC is 0.
int32_t julian_day_number(int32_t month, int32_t day, int32_t year, bool proleptic);

struct s_calendar_date {
    int32_t year, month, day, hour, minute;
    double second;
};
// The calendar date of a Julian date (1 BC is year -1).
s_calendar_date calendar_date(double julian, bool proleptic);

// The local-time offset in seconds in force at the moment t (seconds since 1970 UTC).
int64_t local_offset_at(double t);

}  // namespace tl
