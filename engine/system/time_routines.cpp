/*
 * Converts between clock seconds, Julian days and calendar dates, parses date texts and runs a
 * stopwatch. julian_day_number goes from date to day and calendar_date back; both change from the
 * Julian to the Gregorian calendar at day 2299161 unless the proleptic form is asked for. TIC as a
 * procedure stores its start in file-wide state, while as a function it returns a structure with
 * NAME and TIME. toc_laps turns either kind into a list of laps, which TOC returns or prints, and
 * without a clock argument it also ends the profiling that TIC began.
 */
#include "system/time_routines.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/struct_tags.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/struct_desc.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/profiler_report.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "host/host_time.h"
#include "io/io_routine_support.h"
#include "io/unit_text_out.h"
#include "system/result_struct.h"
#include "system/system_args.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace tl {

using routine_args::follow;
using routine_args::keyword;
using routine_args::machine_of;
using system_args::defined_keyword;
using system_args::keyword_position;
using system_args::output_keyword;

const char* const kw_julday[] = {"proleptic_gregorian", nullptr};
const char* const kw_systime[] = {"elapsed", "julian", "seconds", "utc", nullptr};
const char* const kw_tic[] = {"profiler", nullptr};
const char* const kw_toc_function[] = {"report", nullptr};
const char* const kw_toc_procedure[] = {"lun", "report", nullptr};

namespace {

enum e_systime_kw : int32_t { KW_ELAPSED, KW_JULIAN, KW_SECONDS, KW_UTC };
constexpr int32_t KW_PROLEPTIC = 0;
constexpr int32_t KW_PROFILER = 0;
// REPORT has slot 0 in TOC's function form and slot 1 in its procedure form, where LUN comes
// first.
constexpr int32_t KW_REPORT_FUNCTION = 0;
constexpr int32_t KW_LUN = 0;
constexpr int32_t KW_REPORT_PROCEDURE = 1;

// 1970-01-01 at 00:00; the half is there because Julian days begin at noon.
constexpr double unix_epoch_julian = 2440587.5;
constexpr double seconds_per_day = 86400.0;

// The stopwatch's default start (0 until TIC runs) and TIC's profiling switch.
double stopwatch_start = 0;
bool stopwatch_profiling = false;

bool given(const c_arg& arg, int32_t k) { return k < arg.n_args && arg.args[k]; }

// 32-bit arithmetic that wraps instead of overflowing.
int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrap_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t wrap_mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// A double truncated to 32 bits: the low word of the 64-bit truncation, so large values wrap.
int32_t truncate32(double v) {
    // The negated test also catches NaN, for which the comparison is false, and keeps the cast
    // within the 64-bit range. Below the limit, 4294967297.0 wraps to 1.
    if (!(std::fabs(v) < 9.2e18)) return INT32_MIN;
    return int32_t(uint32_t(uint64_t(int64_t(v))));
}

std::string asctime_text(const std::tm& tm) {
    static const char days[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char months[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", days[(tm.tm_wday % 7 + 7) % 7],
                  months[(tm.tm_mon % 12 + 12) % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  tm.tm_year + 1900);
    return buffer;
}

// The text of a moment in the asctime form; false when it cannot be broken down.
bool time_text(double t, bool utc, std::string& out) {
    // NaN, infinities and huge values are refused first, since converting a value that does not
    // fit to an integer type is undefined.
    if (!std::isfinite(t) || std::fabs(t) > 6.7e16) return false;
    const std::time_t whole = std::time_t(t);
    std::tm tm{};
    if (!(utc ? gmtime_r(&whole, &tm) : localtime_r(&whole, &tm))) return false;
    out = asctime_text(tm);
    return true;
}

double julian_of_moment(double t) { return t / seconds_per_day + unix_epoch_julian; }

// One argument's elements as doubles (a scalar as one).
struct s_number_list {
    std::vector<double> values;
    bool array = false;
    const c_dims* dims = nullptr;
    double at(int64_t i) const { return values[size_t(array ? i : 0)]; }
};

void read_numbers(c_data& v, int32_t p, s_number_list& out) {
    if (!v.is_defined()) raise_error_arg(E_UNDEF, p);
    check_numeric(v, p);
    // Read in place, never taking a temporary's block: the shape below is the argument's own.
    const int64_t n = v.is_array() ? v.n_elements() : 1;
    out.values.resize(size_t(n));
    convert_elements(n, v.type(), v.address(), DOUBLE, out.values.data());
    out.array = v.is_array();
    out.dims = v.is_array() ? v.dims : nullptr;
}

void julday(c_arg& arg, bool proleptic, const char* name) {
    c_routine_name_scope scope(arg, name);
    if (arg.n_args == 0) {
        const double t = now_seconds();
        arg.result->set_double(julian_of_moment(t + double(local_offset_at(t))));
        return;
    }
    if (arg.n_args < 3) raise_error(E_ARGFEW);
    const int32_t count = arg.n_args;
    std::vector<s_number_list> in(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        if (!given(arg, k)) raise_error_arg(E_UNDEF, k + 1);
        read_numbers(follow(arg.args[k]), k + 1, in[size_t(k)]);
    }
    // The shortest array argument sets the shape.
    int64_t n = 1;
    const c_dims* shape = nullptr;
    // Of equally short arrays the first one wins. Twelve months with three years give three
    // results, and a scalar is repeated for each.
    for (const s_number_list& l : in)
        if (l.array && (!shape || int64_t(l.values.size()) < n)) {
            shape = l.dims;
            n = int64_t(l.values.size());
        }
    const bool whole = count == 3;
    const s_number_list& years = in[2];
    // Every year is checked before any output is made, even those past the length of the result.
    // Year 0 is refused because 1 BC is written -1.
    for (int64_t i = 0; i < (years.array ? int64_t(years.values.size()) : 1); ++i) {
        const double y = whole ? double(truncate32(years.values[size_t(i)])) : years.values[size_t(i)];
        if (y == 0 || y < -4801 || y > 5000000) raise_error_arg(E_RANGE, 3);
    }
    s_scoped_cell out;
    if (shape) out.cell.make_array(whole ? LONG : DOUBLE, *shape, true);
    else out.cell.set_scalar_zero(whole ? LONG : DOUBLE);
    for (int64_t i = 0; i < n; ++i) {
        const double m = in[0].at(i);
        if (whole) {
            int32_t y = truncate32(in[2].at(i));
            // Closes the gap at the missing year 0, so -1 becomes 0 and the leap-year arithmetic
            // runs on evenly.
            if (y < 0) ++y;
            const int32_t j = julian_day_number(truncate32(m), truncate32(in[1].at(i)), y, proleptic);
            if (shape) static_cast<int32_t*>(element_address(out.cell, i))[0] = j;
            else out.cell.set_long(j);
            continue;
        }
        double y = in[2].at(i);
        if (y < 0) y += 1;
        const int32_t a = m <= 2 ? 1 : 0;
        const int32_t yp = truncate32(y - a + 4800);
        const int32_t mm = truncate32(m + 12 * a - 3);
        // The same sums as julian_day_number, except that the day is added as a double so that its
        // fraction survives.
        double j = double(wrap_add(wrap_add(wrap_add(wrap_mul(153, mm), 2) / 5, wrap_mul(365, yp)), yp / 4)) +
                   in[1].at(i) - 32083;
        if (proleptic || j >= 2299171) j = j - double(yp / 100) + double(yp / 400) + 38;
        // A Julian day begins at noon: hour 12 adds nothing and hour 0 takes off half a day.
        double r = j + (in[3].at(i) / 24 - 0.5);
        if (count > 4) r += in[4].at(i) / 1440;
        if (count > 5) r += in[5].at(i) / 86400;
        // Lifts the result by about one step of a double, 5.4e-10 of a day near 2440000, so that a
        // moment rounded down does not slip into the second before it.
        r += std::max(std::fabs(j) * 2.22e-16, 2.22e-16);
        if (shape) static_cast<double*>(element_address(out.cell, i))[0] = r;
        else out.cell.set_double(r);
    }
    arg.result->move(out.cell);
}

void caldat(c_arg& arg, bool proleptic, const char* name) {
    c_routine_name_scope scope(arg, name);
    c_data& v = follow(arg.args[0]);
    s_number_list in;
    if (!v.is_defined()) raise_error_arg(E_UNDEF, 1);
    read_numbers(v, 1, in);
    // NaN needs its own test, since both comparisons are false for it.
    for (double j : in.values)
        if (std::isnan(j) || j < -31776 || j > 1827933925) raise_error_arg(E_RANGE, 1);
    const int64_t n = int64_t(in.values.size());
    // Arguments 1 to 6 are month, day, year, hour, minute and second; those left out or given as
    // expressions are skipped.
    for (int32_t k = 1; k < arg.n_args && k < 7; ++k) {
        if (!arg.args[k]) continue;
        c_data* target = &follow(arg.args[k]);
        if (!arg_is_variable(target)) continue;
        const int32_t type = k == 6 ? DOUBLE : LONG;
        s_scoped_cell out;
        if (in.array) out.cell.make_array(type, *in.dims, true);
        else out.cell.set_scalar_zero(type);
        for (int64_t i = 0; i < n; ++i) {
            const s_calendar_date d = calendar_date(in.values[size_t(i)], proleptic);
            const int32_t parts[6] = {d.month, d.day, d.year, d.hour, d.minute, 0};
            void* at = in.array ? element_address(out.cell, i) : out.cell.address();
            if (type == DOUBLE) *static_cast<double*>(at) = d.second;
            else *static_cast<int32_t*>(at) = parts[k - 1];
        }
        target->move(out.cell);
    }
}

void start_profiling_from(c_arg& arg) {
    // Without PROFILER an ongoing profile is left alone. Any defined value, 0 included, resets it,
    // and a set one turns on both run modes.
    c_data* p = defined_keyword(arg, KW_PROFILER);
    if (!p) return;
    c_machine& m = machine_of(arg);
    m.reset_profile();
    stopwatch_profiling = keyword_is_set(p);
    if (stopwatch_profiling) {
        m.set_run_mode('r', 1);
        m.set_run_mode('s', 1);
    }
}

void report_into(c_arg& arg, int32_t slot) {
    // Both TOC forms call this before toc_laps, which may switch profiling off.
    if (c_data* var = output_keyword(arg, slot))
        profiler_report(machine_of(arg), 'r', PROFILE_SORT_SELF, profile_default_top, nullptr, var, "");
}

// One stopwatch clock: its name and elapsed time.
struct s_lap {
    std::string name;
    double elapsed;
};

// The laps TOC reports: the default start's (none when TIC never ran) or each clock's.
bool toc_laps(c_arg& arg, std::vector<s_lap>& laps, bool& many) {
    many = false;
    if (!given(arg, 0)) {
        // Profiling ends even when no start time was stored and the message below is printed.
        if (stopwatch_profiling) {
            stopwatch_profiling = false;
            c_machine& m = machine_of(arg);
            m.set_run_mode('r', 0);
            m.set_run_mode('s', 0);
        }
        if (stopwatch_start == 0) {
            static constexpr char no_tic[] = "% No tic, no toc.";
            unit_write_message_line(unit_by_lun(-1), no_tic, sizeof no_tic - 1);
            return false;
        }
        laps.push_back({"", now_seconds() - stopwatch_start});
        return true;
    }
    c_data& clock = follow(arg.args[0]);
    if (!clock.is_defined()) raise_error_arg(E_UNDEF, 1);
    if (clock.type() != STRUCT) raise_error_arg(E_STRUCT, 1);
    c_struct_desc* desc = clock.desc();
    // The tags are found by name, so any structure with NAME and TIME of the right types serves as
    // a clock, whatever its tag order.
    const int32_t name_tag = desc->tag_index_text("NAME");
    if (name_tag < 0) raise_error_text(E_NOTAG, "NAME");
    const int32_t time_tag = desc->tag_index_text("TIME");
    if (time_tag < 0) raise_error_text(E_NOTAG, "TIME");
    // Read once, so all clocks of an array are measured against the same moment.
    const double now = now_seconds();
    many = clock.is_array();
    for (int64_t i = 0; i < clock.n_elements(); ++i) {
        s_scoped_cell time, name;
        get_tag_at(clock, uint32_t(time_tag), time.cell, i);
        get_tag_at(clock, uint32_t(name_tag), name.cell, i);
        // The type must be exact, because value.f8 is read below without conversion.
        if (!time.cell.is_scalar() || time.cell.type() != DOUBLE) raise_error_arg(E_INVTYPE, 1);
        if (name.cell.type() != STRING) raise_error_arg(E_INVTYPE, 1);
        laps.push_back({system_args::text_of(name.cell, 1), now - time.cell.value.f8});
    }
    return true;
}

}  // namespace

int64_t local_offset_at(double t) {
    // A non-finite t falls back to moment 0, as casting it would be undefined. The offset is the
    // one in force at t, so daylight saving follows that date and not today.
    const std::time_t whole = std::isfinite(t) ? std::time_t(t) : 0;
    std::tm tm{};
    if (!localtime_r(&whole, &tm)) return 0;
    return tm.tm_gmtoff;
}

int32_t julian_day_number(int32_t month, int32_t day, int32_t year, bool proleptic) {
    // January and February count as months 10 and 11 of the year before, which puts the leap day
    // at the end. For 2000-01-01, a is 1, yp 6799 and mm 10.
    const int32_t a = month <= 2 ? 1 : 0;
    const int32_t yp = wrap_add(wrap_sub(year, a), 4800);
    const int32_t mm = wrap_sub(wrap_add(month, 12 * a), 3);
    int32_t j = wrap_add(wrap_add(wrap_mul(153, mm), 2) / 5, wrap_mul(365, yp));
    j = wrap_sub(wrap_add(wrap_add(j, yp / 4), day), 32083);
    // The sum so far follows the Julian calendar. 15 October 1582 arrives as 2299171 and the
    // correction -63 + 15 + 38 takes off 10, giving 2299161; 4 October, at 2299160, stays as it is
    // unless proleptic is set. For 2000-01-01 it turns 2451558 into 2451545.
    if (proleptic || j >= 2299171) j = wrap_add(wrap_add(wrap_sub(j, yp / 100), yp / 400), 38);
    return j;
}

s_calendar_date calendar_date(double julian, bool proleptic) {
    // L counts days from midnight and frac is the part of the day gone by: 2451545.0 gives frac
    // 0.5, which is hour 12.
    const int32_t L = truncate32(julian + 0.499999999999999);
    double frac = (julian + 0.5) - L;
    // Makes up for rounding, so that an hour worked out as 11.9999999 is not cut to 11.
    const double eps = std::max(1e-12, std::fabs(double(L)) * 1e-12);
    int32_t e, Y;
    if (proleptic || L > 2299160) {
        const int32_t a = L + 32044;
        // 146097 days make 400 Gregorian years and 36524 a century. Multiplying by 3 and dividing
        // by 4 caps c at 3, since the last day of the cycle would otherwise count as a fifth
        // century: 146096 / 36524 is 4, and 5 * 3 / 4 is 3.
        const int32_t c = ((a % 146097) / 36524 + 1) * 3 / 4;
        e = a % 146097 - 36524 * c;
        Y = 400 * (a / 146097) + 100 * c;
    } else {
        e = L + 32082;
        Y = 0;
    }
    // 1461 days make four years, and b is capped at 3 in the same way for the leap day. For day
    // 2451545, q is 24, b is 3 and e ends at 306, which gives M 12 and so January 1 of 2000.
    const int32_t q = e / 1461;
    e = e % 1461;
    const int32_t b = (e / 365 + 1) * 3 / 4;
    e = e - 365 * b;
    const int32_t M = (5 * e + 308) / 153;
    s_calendar_date d{};
    d.year = Y + b + 4 * q + M / 12 - 4800;
    // Undoes the shift made on input: there is no year 0, so 0 is returned as -1.
    if (d.year <= 0) --d.year;
    d.month = M % 12 + 1;
    d.day = e - ((M + 2) * 153) / 5 + 123;
    // eps can push a value just below midnight up to 24, and the clamp keeps it at 23.
    d.hour = std::clamp(int32_t(frac * 24 + eps), 0, 23);
    frac = frac - d.hour / 24.0;
    d.minute = std::clamp(int32_t(frac * 1440 + eps), 0, 59);
    d.second = std::max(0.0, (frac - d.minute / 1440.0) * 86400);
    return d;
}

void sf_systime(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_SYSTIME");
    const int32_t flag = given(arg, 0) ? to_i4_strict(follow(arg.args[0]), 1) : 0;
    bool has_time = false;
    double t = 0;
    // The argument to blame in a range error: position 2, or the ELAPSED keyword, which overrides
    // the positional time.
    int32_t source = 2;
    if (given(arg, 1)) {
        t = to_f8(follow(arg.args[1]), 2);
        has_time = true;
    }
    if (c_data* e = defined_keyword(arg, KW_ELAPSED)) {
        source = keyword_position(KW_ELAPSED);
        t = to_f8(*e, source);
        has_time = true;
    }
    const bool utc = keyword_is_set(keyword(arg, KW_UTC));
    if (keyword_is_set(keyword(arg, KW_JULIAN))) {
        if (arg.n_args >= 2) raise_keyword_argument_clash("JULIAN", "a time argument");
        if (!has_time) t = now_seconds();
        if (!utc) t += double(local_offset_at(t));
        arg.result->set_double(julian_of_moment(t));
        return;
    }
    if (flag != 0 || keyword_is_set(keyword(arg, KW_SECONDS))) {
        arg.result->set_double(has_time ? t : now_seconds());
        return;
    }
    std::string text;
    if (!time_text(has_time ? t : now_seconds(), utc, text)) raise_error_arg(E_RANGE, source);
    arg.result->set_string(text.data(), uint32_t(text.size()));
}

void sf_bin_date(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_BIN_DATE");
    std::string text;
    if (given(arg, 0)) {
        c_data& v = follow(arg.args[0]);
        if (!v.is_scalar() || v.type() != STRING) raise_error_arg(E_INVTYPE, 1);
        text = system_args::text_of(v, 1);
        for (char& c : text)
            if (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') c = ' ';
    } else if (!time_text(now_seconds(), false, text)) {
        raise_error_text(E_RANGE, "the current time");
    }
    std::vector<std::string> tokens;
    for (size_t i = 0; i < text.size();) {
        while (i < text.size() && text[i] == ' ') ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) tokens.push_back(text.substr(start, i - start));
    }
    auto number = [](const std::string& s) {
        // For an empty text strtol stops at the terminator, which would pass the *end test.
        if (s.empty()) raise_error_text(E_INVCONV, s.c_str());
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(s.c_str(), &end, 10);
        if (*end || errno || v < INT32_MIN || v > INT32_MAX) raise_error_text(E_INVCONV, s.c_str());
        return int32_t(v);
    };
    // Year, month, day, hour, minute, second; a part the text lacks stays 0, as does an unknown
    // month name.
    int32_t parts[6] = {0, 0, 0, 0, 0, 0};
    if (tokens.size() > 1 && tokens[1].size() == 3) {
        static const char names[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
        const std::string month = system_args::upper_text(tokens[1]);
        for (int32_t m = 0; m < 12; ++m)
            if (month.compare(0, 3, names + 3 * m, 3) == 0) parts[1] = m + 1;
    }
    if (tokens.size() > 2) parts[2] = number(tokens[2]);
    if (tokens.size() > 3) {
        const std::string& clock = tokens[3];
        size_t from = 0;
        // A text such as 12:30 fills two parts and leaves the seconds at 0; a trailing colon
        // leaves an empty piece, which number refuses.
        for (int32_t k = 0; k < 3 && from <= clock.size(); ++k) {
            const size_t colon = clock.find(':', from);
            const size_t end = colon == std::string::npos ? clock.size() : colon;
            parts[3 + k] = number(clock.substr(from, end - from));
            if (colon == std::string::npos) break;
            from = colon + 1;
        }
    }
    // The year comes last, as in Sat Jan 1 12:30:00 2000, which gives 2000, 1, 1, 12, 30, 0.
    if (tokens.size() > 4) parts[0] = number(tokens[4]);
    s_scoped_cell out;
    out.cell.make_vector(LONG, 6, true);
    std::copy(parts, parts + 6, static_cast<int32_t*>(element_address(out.cell, 0)));
    arg.result->move(out.cell);
}

void sf_julday(c_arg& arg) { julday(arg, keyword_is_set(keyword(arg, KW_PROLEPTIC)), "SF_JULDAY"); }
void sf_greg2jul(c_arg& arg) { julday(arg, true, "SF_GREG2JUL"); }
void sp_caldat(c_arg& arg) { caldat(arg, keyword_is_set(keyword(arg, KW_PROLEPTIC)), "SP_CALDAT"); }
void sp_jul2greg(c_arg& arg) { caldat(arg, true, "SP_JUL2GREG"); }

void sp_tic(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_TIC");
    // Profiling is set up first so that its cost is not counted in the time.
    start_profiling_from(arg);
    stopwatch_start = now_seconds();
}

void sf_tic(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_TIC");
    std::string name;
    if (given(arg, 0)) {
        c_data& v = follow(arg.args[0]);
        if (!v.is_defined()) raise_error_arg(E_UNDEF, 1);
        if (!v.is_scalar() || v.type() != STRING) raise_error_arg(E_INVTYPE, 1);
        name = system_args::text_of(v, 1);
    }
    start_profiling_from(arg);
    // The start goes into the returned clock and stopwatch_start is untouched, so such clocks and
    // the default one run side by side.
    s_scoped_cell name_cell, time_cell;
    name_cell.cell.set_string(name.data(), uint32_t(name.size()));
    time_cell.cell.set_double(now_seconds());
    make_result_struct(*arg.result, {{"NAME", &name_cell.cell}, {"TIME", &time_cell.cell}});
}

void sf_toc(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_TOC");
    report_into(arg, KW_REPORT_FUNCTION);
    std::vector<s_lap> laps;
    bool many = false;
    if (!toc_laps(arg, laps, many)) {
        arg.result->set_null();
        return;
    }
    if (!many) {
        // An elapsed time of exactly 0 counts as none for a single clock; within an array it is
        // kept.
        if (laps[0].elapsed == 0) arg.result->set_null();
        else arg.result->set_double(laps[0].elapsed);
        return;
    }
    s_scoped_cell out;
    out.cell.make_vector(DOUBLE, int64_t(laps.size()), true);
    for (size_t i = 0; i < laps.size(); ++i) static_cast<double*>(element_address(out.cell, int64_t(i)))[0] = laps[i].elapsed;
    arg.result->move(out.cell);
}

void sp_toc(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_TOC");
    report_into(arg, KW_REPORT_PROCEDURE);
    int32_t lun = -1;
    if (c_data* l = defined_keyword(arg, KW_LUN)) lun = to_i4_strict(*l, keyword_position(KW_LUN));
    std::vector<s_lap> laps;
    bool many = false;
    if (!toc_laps(arg, laps, many)) return;
    for (const s_lap& lap : laps) {
        if (!many && lap.elapsed == 0) continue;
        char seconds[64];
        std::snprintf(seconds, sizeof seconds, "%g", lap.elapsed);
        std::string line = "% Time elapsed";
        if (!lap.name.empty()) line += " " + lap.name;
        line += ": ";
        line += seconds;
        line += " seconds.";
        unit_write_message_line(unit_by_lun(lun), line.data(), line.size());
    }
}

}  // namespace tl
