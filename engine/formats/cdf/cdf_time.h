// The CDF time encodings: EPOCH (milliseconds since 0000-01-01), EPOCH16 (seconds and
// picoseconds) and TT2000 (nanoseconds since J2000 with leap seconds), with their calendar
// fields and texts, and the leap-second table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tl::cdf {

constexpr double ILLEGAL_EPOCH_VALUE = -1.0;
constexpr int64_t ILLEGAL_TT2000_VALUE = INT64_MIN + 3;
constexpr int64_t FILLED_TT2000_VALUE = INT64_MIN;

// EPOCH from year, month, day, hour, minute, second, millisecond; ILLEGAL_EPOCH_VALUE when a field
// is out of range. A month of 0 makes the day a day of the year.
double compute_epoch(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                     int32_t msec);
void epoch_breakdown(double epoch, int32_t fields[7]);
std::string encode_epoch(double epoch, int32_t format);
double parse_epoch(const std::string& text);

// EPOCH16 from the ten fields (… millisecond, microsecond, nanosecond, picosecond) into out[2].
double compute_epoch16(const int32_t fields[10], double out[2]);
void epoch16_breakdown(const double epoch[2], int32_t fields[10]);
std::string encode_epoch16(const double epoch[2], int32_t format);
double parse_epoch16(const std::string& text, double out[2]);

// TT2000 from nine fields (… millisecond, microsecond, nanosecond).
int64_t compute_tt2000(const double fields[9]);
void breakdown_tt2000(int64_t tt2000, double fields[9]);
std::string encode_tt2000(int64_t tt2000, int32_t format);
int64_t parse_tt2000(const std::string& text);

// The leap-second table: built in, or the file CDF_LEAPSECONDSTABLE names when it can be read.
struct s_leap_row {
    double year, month, day, seconds, base_mjd, rate;
};
const std::vector<s_leap_row>& leap_seconds_table();
// The environment's file name (empty when unset); true when the table came from that file.
std::string leap_seconds_env();
bool leap_seconds_from_file();
// Drops a table read from the file, so the next use reads the environment again.
void clear_leap_seconds_table();

}  // namespace tl::cdf
