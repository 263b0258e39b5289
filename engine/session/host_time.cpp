/*
 * Supplies wall time, sleeping and tick counts. Starting the clock records real time and monotonic
 * time together; later times add the monotonic time elapsed to that start, so resetting the system
 * clock does not make them jump.
 */
#include "session/host_time.h"

#include "session/host_detect.h"

#include <atomic>
#include <cerrno>
#include <cfenv>
#include <ctime>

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

// Asks for the counter speed at most once per start, on first use. At 2000 MHz a tick is 1e-6 /
// 2000 = 5e-10 seconds; without a positive speed the scale stays 1.0.
const s_clock_state& clock_state() {
    if (tick_unmeasured) {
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

void sleep_seconds(int64_t seconds, int64_t nanoseconds) {
    // Rounds down to whole milliseconds: 1 s and 1999999 ns give 1001 ms, and less than 1 ms
    // returns at once.
    const int64_t ms = seconds * 1000 + nanoseconds / 1000000;
    if (ms <= 0) return;
    timespec wait{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    // An interrupted nanosleep leaves the remaining time in wait, so the loop sleeps only the
    // rest.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

uint64_t read_tsc() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
#endif
}

// Strictly increasing across threads: after 100, a reading of 90 yields 101. A failed exchange
// reloads previous and tries again.
uint64_t monotonic_ticks() {
    uint64_t previous = last_tick.load(std::memory_order_relaxed);
    for (;;) {
        uint64_t now = read_tsc();
        if (now <= previous) now = previous + 1;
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
