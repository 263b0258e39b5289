/*
 * Keeps a calendar clock that moves with CLOCK_MONOTONIC from a base read at each start, with
 * sleeping, tick reading and flag clearing beside it. start_clock fills the shared host_clock;
 * now_seconds adds the monotonic time passed since then, and clock_state hands the record out
 * after settling a tick scale that was left open. Both sleep forms go through sleep_span, so they
 * are cut and clamped alike before nanosleep gets them.
 */
#include "host/host_time.h"

#include "host/host_detect.h"

#include <atomic>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <ctime>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace tl {

namespace {

s_clock_state host_clock{0.0, 0.0, 1.0, false};
bool tick_unmeasured = false;  // the scale waits for the host's counter speed
std::atomic<uint64_t> last_tick{0};

double clock_read(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

}  // namespace

const s_clock_state& clock_state() {
    if (tick_unmeasured) {
        // Cleared before measuring, so one start leads to one attempt; a result of 0 or less
        // leaves the scale at 1.
        tick_unmeasured = false;
        const int32_t mhz = host_cpu_mhz();
        if (mhz > 0) host_clock.seconds_per_tick = 1e-6 / double(mhz);
    }
    return host_clock;
}

double monotonic_seconds() { return clock_read(CLOCK_MONOTONIC); }

void start_clock(const s_host_info* host) {
    host_clock.seconds_per_tick = 1.0;
    tick_unmeasured = false;
    if (host && (host->features & HOST_TSC)) {
        // At 2000 MHz a tick lasts 1e-6 / 2000 = 5e-10 seconds. Without a frequency, only the
        // record that host_info() returns defers the scale to clock_state.
        if (host->mhz > 0)
            host_clock.seconds_per_tick = 1e-6 / double(host->mhz);
        else
            tick_unmeasured = host == host_info();
    }
    host_clock.start_monotonic = monotonic_seconds();
    host_clock.start_time = clock_read(CLOCK_REALTIME);
    host_clock.started = true;
}

double now_seconds() {
    if (!host_clock.started) start_clock(nullptr);
    return host_clock.start_time + (monotonic_seconds() - host_clock.start_monotonic);
}

s_sleep_span sleep_span(int64_t seconds, int64_t nanoseconds) {
    constexpr int64_t longest = std::numeric_limits<time_t>::max();
    constexpr int64_t per_second = 1000000000, per_ms = 1000000;
    int64_t ms = (nanoseconds % per_second) / per_ms;
    int64_t carry = nanoseconds / per_second;
    // Division truncates toward zero, so a negative remainder borrows a second: 2 s and
    // -1500000000 ns give ms -500 and carry -1, then 500 and -2, a pause of 0.5 s.
    if (ms < 0) {
        ms += 1000;
        --carry;
    }
    int64_t whole = 0;
    // A sum overflows only when both parts have the same sign, so the sign of seconds tells which
    // end was passed; -1 becomes the empty pause below.
    if (__builtin_add_overflow(seconds, carry, &whole)) whole = seconds > 0 ? longest : -1;
    if (whole < 0 || (whole == 0 && ms == 0)) return {0, 0};
    if (whole >= longest) return {longest, 0};
    return {whole, ms * per_ms};
}

s_sleep_span sleep_span(double seconds) {
    // Written as a negation because NaN fails the comparison and so returns here, before the
    // integer casts.
    if (!(seconds > 0)) return {0, 0};
    // 2^63 and above, infinity included, is beyond every pause the system takes.
    if (seconds >= 9223372036854775808.0) return sleep_span(std::numeric_limits<int64_t>::max(), 0);
    double whole = 0;
    const double fraction = std::modf(seconds, &whole);
    return sleep_span(int64_t(whole), int64_t(fraction * 1e9));
}

namespace {

void sleep_for(s_sleep_span span) {
    if (span.seconds == 0 && span.nanoseconds == 0) return;
    timespec wait{time_t(span.seconds), long(span.nanoseconds)};
    // nanosleep leaves the unslept time in wait, so a signal continues the pause instead of
    // restarting it.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

}  // namespace

void sleep_seconds(int64_t seconds, int64_t nanoseconds) { sleep_for(sleep_span(seconds, nanoseconds)); }

void sleep_seconds(double seconds) { sleep_for(sleep_span(seconds)); }

uint64_t read_tsc() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
#endif
}

uint64_t monotonic_ticks() {
    uint64_t previous = last_tick.load(std::memory_order_relaxed);
    for (;;) {
        uint64_t now = read_tsc();
        if (now <= previous) now = previous + 1;
        // A failed exchange reloads previous with the stored value and the loop tries again. If
        // the counter reads 100 while previous is 100, the caller gets 101.
        if (last_tick.compare_exchange_weak(previous, now, std::memory_order_relaxed)) return now;
    }
}

void clear_fp_exceptions() {
    std::feclearexcept(FE_ALL_EXCEPT);
#if defined(__x86_64__) || defined(__i386__)
    // The denormal flag is outside FE_ALL_EXCEPT: clear it in both units as well.
    _mm_setcsr(_mm_getcsr() & ~0x3Fu);
    __asm__ volatile("fnclex");
#endif
}

}  // namespace tl
