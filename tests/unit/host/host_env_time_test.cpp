/*
 * Checks the thin layer over the operating system: environment variables, user and host names,
 * sleeping, clocks, floating-point flags and shared libraries. Sleep spans are tested as plain
 * arithmetic, apart from the real sleeps, so that extreme values need no waiting. The clock scale
 * is shared state set by start_clock, and the clock test sets it back with a null host when done.
 */
#include "host/host_detect.h"
#include "host/host_env.h"
#include "host/host_library.h"
#include "host/host_time.h"

#include "core/error.h"
#include "session/scratch_dir.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <ctime>
#include <limits>
#include <string>

namespace tl {
namespace {

using test::c_env_guard;

std::string str(const c_host_text& t) { return std::string(t.view()); }

TEST(HostEnv, GetAndPut) {
    c_env_guard env;
    env.unset("TL_SS1_FOO");
    EXPECT_EQ(raw_getenv("TL_SS1_FOO"), nullptr);
    EXPECT_TRUE(get_env("TL_SS1_FOO").empty());
    // The name ends at the first equals sign, so the value may contain more of them. An assignment
    // without a name or without an equals sign is refused, and for those rows the value is not
    // looked at.
    struct {
        const char* assignment;
        bool ok;
        const char* value;  // null: unset afterwards
    } cases[] = {
        {"TL_SS1_FOO=bar", true, "bar"},
        {"TL_SS1_FOO=a=b", true, "a=b"},
        {"TL_SS1_FOO=", true, ""},
        {"=x", false, ""},
        {"NOEQUALS", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(put_env(c.assignment), c.ok) << c.assignment;
        if (c.ok) {
            EXPECT_EQ(str(get_env("TL_SS1_FOO")), c.value) << c.assignment;
        }
    }
}

TEST(HostEnv, TemporaryDirectoryFallBack) {
    c_env_guard env;
    // The variables are listed from strongest to weakest. The test then sets them from the weakest
    // up, so each new one must win over those already set. A value taken from a fallback gets a
    // closing slash if it lacks one, /e becoming /e/, while VUV_TMPDIR itself is returned
    // unchanged.
    for (const char* v : {"VUV_TMPDIR", "TMPDIR", "TMP", "TEMP"}) env.unset(v);
    EXPECT_EQ(str(get_env("VUV_TMPDIR")), "/tmp/");
    env.set("TEMP", "/e");
    EXPECT_EQ(str(get_env("VUV_TMPDIR")), "/e/");
    env.set("TMP", "/d/");
    EXPECT_EQ(str(get_env("VUV_TMPDIR")), "/d/");
    env.set("TMPDIR", "");  // empty counts as unset
    EXPECT_EQ(str(get_env("VUV_TMPDIR")), "/d/");
    env.set("VUV_TMPDIR", "/as/given");
    EXPECT_EQ(str(get_env("VUV_TMPDIR")), "/as/given");
    // Only that one variable falls back.
    env.unset("TL_TMPDIR");
    EXPECT_TRUE(get_env("TL_TMPDIR").empty());
}

TEST(HostEnv, LoginAndHost) {
    c_env_guard env;
    env.set("USER", "someone");
    EXPECT_EQ(str(user_name()), "someone");
    env.unset("USER");
    // Without USER the name has to come from another source, so only its presence can be checked.
    EXPECT_FALSE(user_name().empty());
    EXPECT_FALSE(host_name().empty());
}

// A sleep lasts at least its span. How much longer depends on the machine's load, so only the
// lower bound is checked here; that a span under a millisecond sleeps not at all is the span
// test's below (nothing is handed to the system).
TEST(HostTime, SleepingLastsAtLeastTheSpan) {
    const struct {
        int64_t s, ns;
        double at_least;
    } cases[] = {
        {0, 999999, 0.0},
        {0, 0, 0.0},
        {0, 20'000'000, 0.020},
    };
    for (const auto& c : cases) {
        // A monotonic clock is used because setting the system time during the sleep would falsify
        // the difference.
        const double t0 = monotonic_seconds();
        sleep_seconds(c.s, c.ns);
        EXPECT_GE(monotonic_seconds() - t0, c.at_least) << c.ns;
    }
}

// The pause handed to the system: whole milliseconds, nothing for a count not above 0, and the
// longest pause there is for counts beyond it (never a wrapped product that returns at once).
TEST(HostTime, SleepSpanClampsInsteadOfOverflowing) {
    constexpr int64_t longest = std::numeric_limits<time_t>::max();
    constexpr int64_t i8_max = std::numeric_limits<int64_t>::max(), i8_min = std::numeric_limits<int64_t>::min();
    // Nanoseconds are cut to whole milliseconds toward zero before they are added: 3 s and
    // -1'500'000 ns make 3000 - 1 = 2999 ms, so 2 s and 999'000'000 ns. An excess carries over, 1
    // s and 1'500'000'000 ns giving 2.5 s. i8_max / 1000 + 1 seconds would overflow if turned into
    // milliseconds, yet must come back whole.
    const struct {
        int64_t s, ns, want_s, want_ns;
    } whole[] = {
        {0, 0, 0, 0},                         {0, 999'999, 0, 0},
        {0, 1'500'000, 0, 1'000'000},         {2, 250'999'999, 2, 250'000'000},
        {1, 1'500'000'000, 2, 500'000'000},   {3, -1'500'000, 2, 999'000'000},
        {-1, 0, 0, 0},                        {i8_min, 0, 0, 0},
        {0, -5, 0, 0},                        {i8_max / 1000 + 1, 0, i8_max / 1000 + 1, 0},
        {i8_max, 0, longest, 0},              {i8_max, 999'999'999, longest, 0},
        {i8_max, 2'000'000'000, longest, 0},  {i8_min, -2'000'000'000, 0, 0},
    };
    for (const auto& c : whole) {
        const s_sleep_span got = sleep_span(c.s, c.ns);
        EXPECT_EQ(got.seconds, c.want_s) << c.s << " s " << c.ns << " ns";
        EXPECT_EQ(got.nanoseconds, c.want_ns) << c.s << " s " << c.ns << " ns";
    }
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // 9223372036854775808 is 2^63, one more than an int64_t can hold, so it must be clamped before
    // any conversion. The next smaller double, 1024 below, still fits and is kept exactly. A NaN
    // counts as no pause.
    const struct {
        double t;
        int64_t want_s, want_ns;
    } real[] = {
        {0.0, 0, 0},         {-3.0, 0, 0},          {nan, 0, 0},       {-inf, 0, 0},
        {0.25, 0, 250'000'000}, {7.0, 7, 0},         {1e9, 1'000'000'000, 0},
        {9223372036854775808.0, longest, 0}, {9223372036854774784.0, 9223372036854774784, 0}, {1e19, longest, 0}, {1e300, longest, 0}, {inf, longest, 0},
    };
    for (const auto& c : real) {
        const s_sleep_span got = sleep_span(c.t);
        EXPECT_EQ(got.seconds, c.want_s) << c.t;
        EXPECT_EQ(got.nanoseconds, c.want_ns) << c.t;
    }
}

TEST(HostTime, ClockAndTicks) {
    start_clock(nullptr);
    EXPECT_EQ(clock_state().seconds_per_tick, 1.0);
    EXPECT_NEAR(now_seconds(), double(std::time(nullptr)), 2.0);
    const double a = now_seconds(), b = now_seconds();
    // Two readings may fall on the same value, so equality is allowed here, unlike for the ticks
    // below.
    EXPECT_LE(a, b);

    s_host_info host{};
    host.mhz = 2000;
    start_clock(&host);  // no counter feature: the scale stays 1
    EXPECT_EQ(clock_state().seconds_per_tick, 1.0);
    // Both a speed and the counter feature are needed before the scale changes: 1e-6 / 2000 gives
    // 5e-10 seconds per tick.
    host.features = HOST_TSC;
    start_clock(&host);
    EXPECT_DOUBLE_EQ(clock_state().seconds_per_tick, 5e-10);
    start_clock(nullptr);

    uint64_t last = monotonic_ticks();
    for (int i = 0; i < 1000; ++i) {
        const uint64_t t = monotonic_ticks();
        // Each reading must be strictly greater than the one before, even when calls follow each
        // other at once. The fatal check stops at the first repeat.
        ASSERT_GT(t, last);
        last = t;
    }
}

TEST(HostTime, ClearFloatingPointFlags) {
    // Flags are raised on purpose first; otherwise the check could pass without anything having
    // been cleared.
    std::feraiseexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID | FE_INEXACT);
    clear_fp_exceptions();
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
}

TEST(HostLibrary, LoadAndLookUp) {
    void* libm = load_library("libm.so.6");
    ASSERT_NE(libm, nullptr);
    auto cosine = reinterpret_cast<double (*)(double)>(library_symbol(libm, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    // ADD_FAILURE is reached only if nothing was thrown. The error text must name the missing
    // symbol, so that a user can tell which lookup failed.
    try {
        library_symbol(libm, "no_such_symbol_here");
        ADD_FAILURE();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_SHLIB);
        EXPECT_NE(std::string(e.text).find("no_such_symbol_here"), std::string::npos);
    }
    free_library(libm);
    // Freeing a null handle must be accepted without an error, whereas looking up a symbol in one
    // throws.
    free_library(nullptr);

    try {
        library_symbol(nullptr, "cos");
        ADD_FAILURE();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, 158);
        EXPECT_STREQ(e.text, "shared library not opened");
    }
    try {
        load_library("/nonexistent/libnothing.so");
        ADD_FAILURE();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_SHLIB);
        EXPECT_NE(std::string(e.text).find("libnothing"), std::string::npos);
    }
}

}  // namespace
}  // namespace tl
