// The clock, the time-stamp counter and sleeping.
#pragma once

#include <cstdint>

namespace tl {

struct s_host_info;

struct s_clock_state {
    double start_time;        // calendar seconds since 1970 when the clock was last started
    double start_monotonic;   // the monotonic clock at that moment
    double seconds_per_tick;  // one time-stamp-counter tick, for profiling
    bool started;
};

const s_clock_state& clock_state();

// Restarts the calendar base. With a host record whose counter frequency is known, a tick lasts
// 1e-6 / MHz seconds; otherwise the tick scale is 1. The process's own host record may leave its
// frequency to be measured when the scale is first read.
void start_clock(const s_host_info* host);

// Calendar seconds since 1970: the start time plus the monotonic time since the clock started,
// so the value never jumps when the wall clock is set.
double now_seconds();
// Seconds of the monotonic clock.
double monotonic_seconds();

// A pause as the system's sleep takes it: whole seconds and whole milliseconds as nanoseconds.
struct s_sleep_span {
    int64_t seconds;
    int64_t nanoseconds;
};
// s + ns / 1e9 cut to whole milliseconds; nothing for a pause not above 0, and the longest pause the
// system can be asked for when the sum goes beyond it.
s_sleep_span sleep_span(int64_t seconds, int64_t nanoseconds);
// The same for a count of seconds given as a real: its whole seconds plus its fraction; NaN is nothing.
s_sleep_span sleep_span(double seconds);

// Sleeps whole milliseconds: s * 1000 + ns / 1000000 (fractions of a millisecond dropped), at most
// the longest pause the system allows.
void sleep_seconds(int64_t seconds, int64_t nanoseconds);
void sleep_seconds(double seconds);

// The raw time-stamp counter (the monotonic clock in nanoseconds where there is none).
uint64_t read_tsc();
// Strictly increasing within the process.
uint64_t monotonic_ticks();

// Clears every floating-point exception flag (invalid, denormal, divide by zero, overflow,
// underflow, inexact) of the x87 and SSE units.
void clear_fp_exceptions();

}  // namespace tl
