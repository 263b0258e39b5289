/*
 * Converts EPOCH, EPOCH16 and TT2000 values to calendar fields and texts and back. The calendar
 * work goes through whole day numbers, made by julian_day and taken apart by date_of_day. Parsing
 * splits a text into fields and passes them to the matching compute function, which checks ranges;
 * encoding breaks a value into fields and prints them with format_fields. TT2000 also adds or
 * removes the offset between TAI and UTC, found in a leap-second table that is loaded on first use
 * and kept in variables of this file until cleared.
 */
#include "formats/cdf/cdf_time.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

namespace tl::cdf {

namespace {

constexpr const char* month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// printf's %0Nd and %0Nlld (zero-padded, the sign counted in the width) and %s: the only
// conversions the encoders use, without printf's machinery, which dominated encoding many values.
struct s_field {
    // The constructors are implicit so that a braced list can mix numbers and texts.
    s_field(int32_t v) : number(v) {}
    s_field(long long v) : number(v) {}
    s_field(const char* t) : text(t) {}
    long long number = 0;
    const char* text = nullptr;
};

// Each conversion takes the next field in order and nothing checks the count or the kind, so the
// list must match the format exactly.
std::string format_fields(const char* format, std::initializer_list<s_field> fields) {
    std::string out;
    out.reserve(48);
    const s_field* field = fields.begin();
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        ++p;
        if (*p == 's') {
            out += field++->text;
            continue;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        while (*p == 'l') ++p;
        const long long v = field++->number;
        // Negating in unsigned arithmetic also works for the lowest long long, whose positive
        // value does not fit the signed type.
        unsigned long long magnitude = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        char digits[24];
        int k = 0;
        // Digits come out lowest first and are added in reverse below. The loop runs at least
        // once, so zero still gives a digit.
        do {
            digits[k++] = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude > 0);
        if (v < 0) {
            out += '-';
            --width;
        }
        // 37 with width 4 gives 0037, and -5 with width 3 gives -05. A number longer than its
        // width is written in full.
        for (int i = k; i < width; ++i) out += '0';
        while (k > 0) out += digits[--k];
    }
    return out;
}

constexpr int64_t jd_of_year_zero = 1721060;  // day number of 0000-01-01
constexpr int64_t jd_of_j2000 = 2451545;      // day number of 2000-01-01
constexpr int64_t ns_per_second = 1000000000;
constexpr int64_t ns_per_day = 86400 * ns_per_second;
// Terrestrial Time runs 32.184 seconds ahead of TAI.
constexpr int64_t tt_minus_tai_ns = 32184000000;

// Lookups walk the table from its end and stop at the first row that applies, so rows must stand
// in rising date order.
constexpr s_leap_row builtin_rows[] = {
#define TL_LEAP_ROW(y, m, d, s, base, rate) {y, m, d, s, base, rate},
#include "formats/cdf/leap_seconds.def"
#undef TL_LEAP_ROW
};

// The day number of a date (months past 12 or below 1 roll into neighbouring years).
int64_t julian_day(int64_t y, int64_t m, int64_t d) {
    // The divisions must truncate toward zero, as C++ integers do: for January (m - 9) / 7 is -1,
    // which counts centuries from the previous year. 2000-01-01 gives 734000 - 3500 - 15 + 30 + 1
    // + 1721029 = 2451545.
    return 367 * y - 7 * (y + (m + 9) / 12) / 4 - 3 * ((y + (m - 9) / 7) / 100 + 1) / 4 + 275 * m / 9 + d + 1721029;
}

// The inverse of julian_day, peeling off 400-year spans of 146097 days, then years, then months.
// Years are counted from March so that the leap day falls at their end; j / 11 is 1 for January
// and February and moves them into the next calendar year. For 2451545, n is 68, i is 99 and j is
// 11, which gives 2000-01-01.
void date_of_day(int64_t jd, int32_t& y, int32_t& m, int32_t& d) {
    int64_t l = jd + 68569;
    const int64_t n = 4 * l / 146097;
    l = l - (146097 * n + 3) / 4;
    const int64_t i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    const int64_t j = 80 * l / 2447;
    const int64_t k = l - 2447 * j / 80;
    l = j / 11;
    m = int32_t(j + 2 - 12 * l);
    y = int32_t(100 * (n - 49) + i + l);
    d = int32_t(k);
}

// The day number of the fields, or -1 when they are out of range.
int64_t day_of_fields(int64_t year, int64_t month, int64_t day) {
    if (year < 0 || year > 9999 || month < 0 || month > 12) return -1;
    // Month 0 reads the day as a day of the year: day 60 of 2001 is 1 March. Day 366 of a common
    // year becomes 1 January of the next.
    if (month == 0) {
        if (day < 1 || day > 366) return -1;
        return julian_day(year, 1, 1) + day - 1;
    }
    // The day is not checked against the month's length. Day 0 is the last day of the month
    // before, and 2001-02-30 comes out as 2 March.
    if (day < 0 || day > 31) return -1;
    return julian_day(year, month, day);
}

// Returns 1 to 12 whatever the case of the letters, or 0 for an unknown name.
int32_t month_of_name(const char* s) {
    for (int32_t i = 0; i < 12; ++i)
        if (strncasecmp(s, month_names[i], 3) == 0) return i + 1;
    return 0;
}

// The date and time parts of a text: "dd-Mon-yyyy hh:mm:ss" or "yyyy-mm-ddThh:mm:ss", the
// fraction digits after the seconds (points between groups dropped) returned separately.
bool split_text(const std::string& text, int32_t f[6], std::string& fraction) {
    const char* s = text.c_str();
    while (*s == ' ') ++s;
    char mon[4] = {0};
    int used = 0;
    // The time fields start at zero, so a text with only a date means midnight.
    f[3] = f[4] = f[5] = 0;
    // The %n is not counted in sscanf's result, hence the test for 3. On "2000-01-01" this attempt
    // stores 20 in the day before it fails, but the second form then overwrites all three date
    // fields.
    if (sscanf(s, "%2d-%3[A-Za-z]-%4d%n", &f[2], mon, &f[0], &used) == 3) {
        f[1] = month_of_name(mon);
        if (f[1] == 0) return false;
    } else if (sscanf(s, "%4d-%2d-%2d%n", &f[0], &f[1], &f[2], &used) == 3) {
    } else {
        return false;
    }
    s += used;
    if (*s == ' ' || *s == 'T') {
        ++s;
        int n = 0;
        // Once a space or T follows the date, hour and minute are required; seconds and fraction
        // stay optional.
        if (sscanf(s, "%2d:%2d%n", &f[3], &f[4], &n) != 2) return false;
        s += n;
        if (*s == ':') {
            ++s;
            if (sscanf(s, "%2d%n", &f[5], &n) != 1) return false;
            s += n;
        }
        if (*s == '.') {
            ++s;
            while ((*s >= '0' && *s <= '9') || *s == '.') {
                // Dropping the points makes "123.456" and "123456" the same fraction, so the
                // grouped EPOCH16 texts parse like plain ones.
                if (*s != '.') fraction.push_back(*s);
                ++s;
            }
        }
    }
    if (*s == 'Z') ++s;
    while (*s == ' ') ++s;
    // Anything left after an optional Z and spaces makes the whole text invalid.
    return *s == 0;
}

// The first n digits of a fraction as a number (missing digits are zeros).
int64_t fraction_digits(const std::string& fraction, size_t from, size_t n) {
    // "5" read from 0 for 3 digits is 500, and "1234" read from 3 is 400. Later digits are
    // ignored, so fractions are cut, not rounded.
    int64_t v = 0;
    for (size_t i = from; i < from + n; ++i) v = v * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    return v;
}

std::vector<s_leap_row> file_rows;
// Set once the environment has been looked at, even if no file was found, so a missing file is not
// tried again on each lookup.
bool table_loaded = false;
bool table_from_file = false;

const std::vector<s_leap_row>& table() { return leap_seconds_table(); }

// TAI - UTC in nanoseconds on a day (day number) and at ns into it.
int64_t tai_minus_utc_ns(int64_t jd, int64_t ns_in_day) {
    const std::vector<s_leap_row>& rows = table();
    // The newest row whose date is not after the day applies; a day before the first row gets an
    // offset of 0.
    for (size_t i = rows.size(); i-- > 0;) {
        const s_leap_row& r = rows[i];
        if (jd < julian_day(int64_t(r.year), int64_t(r.month), int64_t(r.day))) continue;
        if (r.rate == 0.0) return int64_t(std::llround(r.seconds * 1e9));
        // A day number stands for noon and a modified Julian date starts at midnight, which makes
        // the difference 2400001: day 2451545 starts at 51544. The rate is in seconds per day
        // since base_mjd.
        const double mjd = double(jd) - 2400001.0 + double(ns_in_day) / double(ns_per_day);
        return int64_t(std::llround((r.seconds + (mjd - r.base_mjd) * r.rate) * 1e9));
    }
    return 0;
}

// Nanoseconds from 2000-01-01 12:00:00 UTC (leap seconds not counted) to a day's start.
int64_t noon_based_ns(int64_t jd) { return (jd - jd_of_j2000) * ns_per_day - ns_per_day / 2; }

void fields_of_utc(int64_t utc, double fields[9]) {
    // Adding half a day moves the origin from noon to midnight, so that division yields calendar
    // days.
    const int64_t since_midnight_2000 = utc + ns_per_day / 2;
    int64_t days = since_midnight_2000 / ns_per_day;
    int64_t rest = since_midnight_2000 % ns_per_day;
    // Division truncates toward zero, so times before 2000 leave a negative rest and must borrow a
    // day. One nanosecond before midnight gives days 0 and rest -1, which become day -1 and
    // 23:59:59.999999999.
    if (rest < 0) {
        rest += ns_per_day;
        --days;
    }
    int32_t y, m, d;
    date_of_day(jd_of_j2000 + days, y, m, d);
    fields[0] = y;
    fields[1] = m;
    fields[2] = d;
    const int64_t sec = rest / ns_per_second, ns = rest % ns_per_second;
    fields[3] = double(sec / 3600);
    fields[4] = double(sec / 60 % 60);
    fields[5] = double(sec % 60);
    fields[6] = double(ns / 1000000);
    // The fraction is split in groups of three digits: 123456789 becomes 123, 456 and 789.
    fields[7] = double(ns / 1000 % 1000);
    fields[8] = double(ns % 1000);
}

}  // namespace

// ---- EPOCH

double compute_epoch(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                     int32_t msec) {
    const int64_t jd = day_of_fields(year, month, day);
    if (jd < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999)
        return ILLEGAL_EPOCH_VALUE;
    const int64_t days = jd - jd_of_year_zero;
    // Day 0 of January in year 0 passes the field check but lies one day before the origin.
    if (days < 0) return ILLEGAL_EPOCH_VALUE;
    // The sum stays in integers up to whole seconds, and the result is small enough for a double
    // to hold exactly. 2000-01-01 is day 730485, which gives 63113904000000.
    return double(((days * 24 + hour) * 60 + minute) * 60 + second) * 1000.0 + msec;
}

void epoch_breakdown(double epoch, int32_t fields[7]) {
    std::memset(fields, 0, sizeof(int32_t) * 7);
    // Written as a negated comparison so that NaN is refused too. The upper limit is the last
    // millisecond of the year 9999. Values outside the range leave all fields at zero.
    if (!(epoch >= 0.0) || epoch > 315569519999999.0) return;
    const double ms_total = std::floor(epoch);
    const int64_t ms = int64_t(ms_total);
    const int64_t days = ms / 86400000;
    int64_t rest = ms % 86400000;
    date_of_day(days + jd_of_year_zero, fields[0], fields[1], fields[2]);
    fields[3] = int32_t(rest / 3600000);
    rest %= 3600000;
    fields[4] = int32_t(rest / 60000);
    rest %= 60000;
    fields[5] = int32_t(rest / 1000);
    fields[6] = int32_t(rest % 1000);
}

std::string encode_epoch(double epoch, int32_t format) {
    int32_t f[7];
    epoch_breakdown(epoch, f);
    std::string buf;
    switch (format) {
        case 1: {
            // The time of day as a fraction of the day, cut to 7 digits: noon is 43200000 ms and
            // prints as .5000000.
            const double day_ms = double(((f[3] * 60 + f[4]) * 60 + f[5]) * 1000 + f[6]);
            buf = format_fields("%04d%02d%02d.%07lld", {f[0], f[1], f[2],
                     static_cast<long long>(day_ms / 86400000.0 * 1e7)});
            break;
        }
        case 2: buf = format_fields("%04d%02d%02d%02d%02d%02d", {f[0], f[1], f[2], f[3], f[4], f[5]}); break;
        case 3:
            buf = format_fields("%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", {f[0], f[1], f[2], f[3], f[4], f[5], f[6]});
            break;
        default:
            // The index maps month 1 to 0 and keeps the month 0 of a refused value within the
            // array: it becomes 11, so such a value prints as 00-Dec-0000.
            buf = format_fields("%02d-%s-%04d %02d:%02d:%02d.%03d", {f[2], month_names[(f[1] + 11) % 12], f[0],
                     f[3], f[4], f[5], f[6]});
            break;
    }
    return buf;
}

double parse_epoch(const std::string& text) {
    int32_t f[6];
    std::string fraction;
    if (!split_text(text, f, fraction)) return ILLEGAL_EPOCH_VALUE;
    // Only three fraction digits count; finer ones are cut off.
    return compute_epoch(f[0], f[1], f[2], f[3], f[4], f[5], int32_t(fraction_digits(fraction, 0, 3)));
}

// ---- EPOCH16

double compute_epoch16(const int32_t f[10], double out[2]) {
    // The return value is a status, 0.0 or ILLEGAL_EPOCH_VALUE; the time itself goes to out, which
    // stays untouched on failure.
    const double ms = compute_epoch(f[0], f[1], f[2], f[3], f[4], f[5], 0);
    for (int i = 6; i < 10; ++i)
        if (f[i] < 0 || f[i] > 999) return ILLEGAL_EPOCH_VALUE;
    if (ms < 0.0) return ILLEGAL_EPOCH_VALUE;
    out[0] = ms / 1000.0;
    // The four groups join into picoseconds within the second: 1, 2, 3 and 4 give 1002003004. The
    // largest result is 999999999999, exact in a double.
    out[1] = ((double(f[6]) * 1000.0 + f[7]) * 1000.0 + f[8]) * 1000.0 + f[9];
    return 0.0;
}

void epoch16_breakdown(const double e[2], int32_t f[10]) {
    std::memset(f, 0, sizeof(int32_t) * 10);
    // The picoseconds must stay below one second. NaN in either part is refused, leaving all
    // fields zero.
    if (!(e[0] >= 0.0) || !(e[1] >= 0.0) || e[1] >= 1e12) return;
    int32_t g[7];
    // Only date, hour, minute and second are taken from here; the smaller fields come from the
    // second part.
    epoch_breakdown(std::floor(e[0]) * 1000.0, g);
    std::memcpy(f, g, sizeof(int32_t) * 6);
    int64_t ps = int64_t(e[1]);
    // Groups are taken off from the picoseconds upward, so the milliseconds are what remains at
    // the end.
    f[9] = int32_t(ps % 1000);
    ps /= 1000;
    f[8] = int32_t(ps % 1000);
    ps /= 1000;
    f[7] = int32_t(ps % 1000);
    f[6] = int32_t(ps / 1000);
}

std::string encode_epoch16(const double e[2], int32_t format) {
    int32_t f[10];
    epoch16_breakdown(e, f);
    std::string buf;
    switch (format) {
        case 1: {
            // The same fraction of the day as for EPOCH, but with 15 digits and including the
            // picoseconds.
            const double day_seconds = double((f[3] * 60 + f[4]) * 60 + f[5]) + e[1] * 1e-12;
            buf = format_fields("%04d%02d%02d.%015lld", {f[0], f[1], f[2],
                     static_cast<long long>(day_seconds / 86400.0 * 1e15)});
            break;
        }
        case 2: buf = format_fields("%04d%02d%02d%02d%02d%02d", {f[0], f[1], f[2], f[3], f[4], f[5]}); break;
        case 3:
            buf = format_fields("%04d-%02d-%02dT%02d:%02d:%02d.%03d.%03d.%03d.%03dZ", {f[0], f[1], f[2], f[3], f[4],
                     f[5], f[6], f[7], f[8], f[9]});
            break;
        default:
            buf = format_fields("%02d-%s-%04d %02d:%02d:%02d.%03d.%03d.%03d.%03d", {f[2],
                     month_names[(f[1] + 11) % 12], f[0], f[3], f[4], f[5], f[6], f[7], f[8], f[9]});
            break;
    }
    return buf;
}

double parse_epoch16(const std::string& text, double out[2]) {
    int32_t f[10];
    std::string fraction;
    if (!split_text(text, f, fraction)) return ILLEGAL_EPOCH_VALUE;
    for (int i = 0; i < 4; ++i) f[6 + i] = int32_t(fraction_digits(fraction, size_t(3 * i), 3));
    return compute_epoch16(f, out);
}

// ---- TT2000

int64_t compute_tt2000(const double fields[9]) {
    int64_t v[9];
    for (int i = 0; i < 9; ++i) {
        // Checked before the conversion, because casting NaN or a value too large for int64_t is
        // undefined. Fractional parts are then dropped, so an hour of 1.9 counts as 1.
        if (!std::isfinite(fields[i]) || std::fabs(fields[i]) > 1e9) return ILLEGAL_TT2000_VALUE;
        v[i] = int64_t(fields[i]);
    }
    const int64_t jd = day_of_fields(v[0], v[1], v[2]);
    // Second 60 is accepted for leap seconds, at any minute and without asking the table whether
    // one took place.
    if (jd < 0 || v[3] < 0 || v[3] > 23 || v[4] < 0 || v[4] > 59 || v[5] < 0 || v[5] > 60) return ILLEGAL_TT2000_VALUE;
    for (int i = 6; i < 9; ++i)
        if (v[i] < 0 || v[i] > 999) return ILLEGAL_TT2000_VALUE;
    // TT2000 covers about 292 years either side of 2000.
    if (v[0] < 1708 || v[0] > 2291) return ILLEGAL_TT2000_VALUE;
    const int64_t ns_in_day = ((v[3] * 60 + v[4]) * 60 + v[5]) * ns_per_second + v[6] * 1000000 + v[7] * 1000 + v[8];
    // The offset turns UTC into TAI and the constant turns TAI into TT. At 2000-01-01 12:00:00 the
    // first two terms cancel, so with a table offset of 32 seconds the result is 64184000000.
    return noon_based_ns(jd) + ns_in_day + tai_minus_utc_ns(jd, ns_in_day) + tt_minus_tai_ns;
}

void breakdown_tt2000(int64_t tt, double fields[9]) {
    // These three values stand for no time and come back as the last nanosecond of the year 9999.
    if (tt == FILLED_TT2000_VALUE || tt == ILLEGAL_TT2000_VALUE || tt == INT64_MIN + 1) {
        const double fill[9] = {9999, 12, 31, 23, 59, 59, 999, 999, 999};
        std::memcpy(fields, fill, sizeof fill);
        return;
    }
    // What remains is TAI on the noon-based scale, so a row begins at its UTC start plus its
    // offset.
    const int64_t x = tt - tt_minus_tai_ns;
    const std::vector<s_leap_row>& rows = table();
    // Rows are tried from the newest back, and the first one that had begun by x gives the offset.
    for (size_t i = rows.size(); i-- > 0;) {
        const s_leap_row& r = rows[i];
        const int64_t jd = julian_day(int64_t(r.year), int64_t(r.month), int64_t(r.day));
        const int64_t start = noon_based_ns(jd);
        const int64_t at_start = tai_minus_utc_ns(jd, 0);
        if (r.rate == 0.0) {
            if (x >= start + at_start) {
                fields_of_utc(x - at_start, fields);
                return;
            }
            // Inside the inserted second(s) before this row's date: shown as second 60.
            const int64_t before = i > 0 ? tai_minus_utc_ns(jd - 1, ns_per_day - 1) : 0;
            if (i > 0 && rows[i - 1].rate == 0.0 && x >= start + before) {
                // UTC has no count of its own for an inserted second, so the fields of 23:59:59 on
                // the day before supply date, hour and minute, and the seconds are replaced. With
                // offsets of 36 and then 37 seconds this covers x from start + 36 s up to start +
                // 37 s; a quarter of a second in shows as second 60 and 250 ms.
                fields_of_utc(start - ns_per_second, fields);
                const int64_t frac = x - (start + before);
                fields[5] = 59 + double(frac / ns_per_second) + 1;
                const int64_t ns = frac % ns_per_second;
                fields[6] = double(ns / 1000000);
                fields[7] = double(ns / 1000 % 1000);
                fields[8] = double(ns % 1000);
                return;
            }
            continue;
        }
        if (x >= start + at_start) {
            // Drifting offset: solve utc + offset(utc) = x.
            const double offset0 = (r.seconds + (51544.5 - r.base_mjd) * r.rate) * 1e9;
            // offset0 is the offset at noon on 2000-01-01, where the UTC count is zero and the
            // modified Julian date is 51544.5. From there the offset grows by rate / 86400 per
            // second, so x = offset0 + utc * (1 + rate / 86400), solved here for utc.
            const double utc = (double(x) - offset0) / (1.0 + r.rate / 86400.0);
            fields_of_utc(int64_t(std::llround(utc)), fields);
            return;
        }
    }
    // Before the first row the offset is 0, as in tai_minus_utc_ns, so both directions agree.
    fields_of_utc(x, fields);
}

std::string encode_tt2000(int64_t tt, int32_t format) {
    double d[9];
    breakdown_tt2000(tt, d);
    int32_t f[9];
    for (int i = 0; i < 9; ++i) f[i] = int32_t(d[i]);
    std::string buf;
    switch (format) {
        case 0:
            buf = format_fields("%02d-%s-%04d %02d:%02d:%02d.%03d%03d%03d", {f[2], month_names[(f[1] + 11) % 12],
                     f[0], f[3], f[4], f[5], f[6], f[7], f[8]});
            break;
        case 1: {
            const double day_ns = double((int64_t(f[3]) * 3600 + f[4] * 60 + f[5]) * ns_per_second +
                                         int64_t(f[6]) * 1000000 + f[7] * 1000 + f[8]);
            buf = format_fields("%04d%02d%02d.%09lld", {f[0], f[1], f[2],
                     static_cast<long long>(day_ns / double(ns_per_day) * 1e9)});
            break;
        }
        case 2: buf = format_fields("%04d%02d%02d%02d%02d%02d", {f[0], f[1], f[2], f[3], f[4], f[5]}); break;
        // Unknown formats give the ISO form here, whereas the EPOCH encoders fall back to the form
        // with the month's name.
        default:
            buf = format_fields("%04d-%02d-%02dT%02d:%02d:%02d.%03d%03d%03d", {f[0], f[1], f[2], f[3], f[4], f[5],
                     f[6], f[7], f[8]});
            break;
    }
    return buf;
}

int64_t parse_tt2000(const std::string& text) {
    int32_t f[6];
    std::string fraction;
    if (!split_text(text, f, fraction)) return ILLEGAL_TT2000_VALUE;
    // Nine fraction digits fill the last three fields; missing ones count as zeros and later ones
    // are ignored.
    const double fields[9] = {double(f[0]), double(f[1]), double(f[2]), double(f[3]), double(f[4]), double(f[5]),
                              double(fraction_digits(fraction, 0, 3)), double(fraction_digits(fraction, 3, 3)),
                              double(fraction_digits(fraction, 6, 3))};
    return compute_tt2000(fields);
}

// ---- leap seconds

const std::vector<s_leap_row>& leap_seconds_table() {
    static std::vector<s_leap_row> builtin(std::begin(builtin_rows), std::end(builtin_rows));
    if (!table_loaded) {
        // Marked before the file is opened, so one attempt is made whether or not it succeeds.
        table_loaded = true;
        table_from_file = false;
        file_rows.clear();
        const std::string name = leap_seconds_env();
        if (FILE* f = name.empty() ? nullptr : fopen(name.c_str(), "r")) {
            char line[256];
            while (fgets(line, sizeof line, f)) {
                if (line[0] == ';' || line[0] == '#') continue;
                s_leap_row r;
                // A line without six leading numbers is skipped silently. Rows keep the file's
                // order, so the file too must list them by rising date.
                if (sscanf(line, "%lf %lf %lf %lf %lf %lf", &r.year, &r.month, &r.day, &r.seconds, &r.base_mjd,
                           &r.rate) == 6)
                    file_rows.push_back(r);
            }
            fclose(f);
            // A file that yields no row counts as absent, and the built-in table is used.
            table_from_file = !file_rows.empty();
        }
    }
    return table_from_file ? file_rows : builtin;
}

std::string leap_seconds_env() {
    const char* v = getenv("CDF_LEAPSECONDSTABLE");
    return v ? v : "";
}

bool leap_seconds_from_file() {
    // Called for its effect: the flag means nothing until a load has been tried.
    leap_seconds_table();
    return table_from_file;
}

void clear_leap_seconds_table() {
    table_loaded = false;
    table_from_file = false;
    // A reference obtained earlier to the file's table points at this vector, so it must not be
    // used across this call.
    file_rows.clear();
}

}  // namespace tl::cdf
