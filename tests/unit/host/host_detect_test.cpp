/*
 * Checks what the program learns about its processor and how start-up limits and work planning use
 * it. Feature, speed and count rules are tested on made-up probe values, so they give the same
 * answer on any machine; one test runs the real detection and checks plausible ranges. Detection
 * writes to one shared host record and to the thread count in use, so the tests that touch them
 * save both first and put them back at the end.
 */
#include "host/host_detect.h"

#include "core/tpool_plan.h"
#include "host/host_time.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

TEST(HostDetect, FeatureRules) {
    constexpr uint32_t osxsave_avx = (1u << 27) | (1u << 28);
    // The first value is the highest leaf offered, and bits from leaves above it must be ignored:
    // with 0 nothing is reported although the other words are full of ones. AVX needs both bits of
    // osxsave_avx and the state word 0x6; 0x2 is not enough. AVX-512 needs bits 16, 17, 30 and 31
    // together, and 0x40030000 lacks bit 31.
    struct {
        s_host_probe probe;
        uint32_t features;
    } cases[] = {
        {{0, 0xFFFFFFFF, 0xFFFFFFFF, 6, 0xFFFFFFFF, 0, 8}, 0},  // no standard leaves
        {{1, 0, 1u << 26, 0, 0, 0, 8}, HOST_SSE2},
        {{1, 0, 1u << 4, 0, 0, 0, 8}, HOST_TSC},
        {{1, (1u << 0) | (1u << 9) | (1u << 19) | (1u << 20), 0, 0, 0, 0, 8},
         HOST_SSE3 | HOST_SSSE3 | HOST_SSE41 | HOST_SSE42},
        {{1, (1u << 13) | (1u << 23), 0, 0, 0, 0, 8}, HOST_CMPXCHG16B | HOST_POPCNT},
        {{7, osxsave_avx, 0, 0x2, 0xFFFFFFFF, 0, 8}, 0},  // YMM state not enabled
        {{7, osxsave_avx, 0, 0x6, 0, 0, 8}, HOST_AVX},
        {{7, 0, 0, 0x6, 1u << 5, 0, 8}, 0},  // AVX2 without AVX
        {{7, osxsave_avx, 0, 0x6, 1u << 5, 0, 8}, HOST_AVX | HOST_AVX2},
        {{7, osxsave_avx, 0, 0x6, 0xC0030020u, 0, 8}, HOST_AVX | HOST_AVX2 | HOST_AVX512},
        {{7, osxsave_avx, 0, 0x6, 0x40030000u, 0, 8}, HOST_AVX},  // one AVX-512 bit missing
        {{6, osxsave_avx, 0, 0x6, 0xFFFFFFFF, 0, 8}, HOST_AVX},   // leaf 7 not offered
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(host_features_from(cases[i].probe), cases[i].features) << i;
}

TEST(HostDetect, SpeedLeafAndProcessorCount) {
    // The speed of 3000 counts only if leaf 0x16 is offered; with 0x15 as the highest leaf the
    // answer is 0, meaning not reported.
    EXPECT_EQ(host_reported_mhz({0x15, 0, 0, 0, 0, 3000, 1}), 0);
    EXPECT_EQ(host_reported_mhz({0x16, 0, 0, 0, 0, 3000, 1}), 3000);
    EXPECT_EQ(host_reported_mhz({0x20, 0, 0, 0, 0, 0, 1}), 0);
    struct {
        int32_t in, out;
    } counts[] = {{0, 1}, {-3, 1}, {1, 1}, {8, 8}, {64, 64}, {100, 64}};
    for (const auto& c : counts) EXPECT_EQ(host_clamp_processors(c.in), c.out) << c.in;
}

TEST(HostDetect, ThisMachine) {
    // A copy, not a reference, since host_detect overwrites the record. The checks below are all
    // EXPECT, so a failing one still reaches the restore at the end.
    const s_host_info saved = *host_info();
    const int32_t saved_threads = tpool_threads_in_use();
    host_detect();
    const s_host_info& h = *host_info();
    EXPECT_GE(h.processor_count, 1);
    EXPECT_LE(h.processor_count, 64);
    EXPECT_EQ(h.thread_count, h.processor_count);
    EXPECT_EQ(tpool_threads_in_use(), h.thread_count);
    EXPECT_GT(h.l1_data_kb, 0);
    EXPECT_GT(h.l2_kb, 0);
    EXPECT_GT(h.memory_mb, 0);
    EXPECT_GE(h.os_major, 3u);
    EXPECT_EQ(h.extra_workers, saved.extra_workers);
#if defined(__x86_64__)
    EXPECT_NE(h.features & HOST_SSE2, 0u);
    if (h.features & HOST_TSC) {
        // The clock scale waits for the measured speed and then uses it.
        start_clock(host_info());
        const double tick = clock_state().seconds_per_tick;
        EXPECT_GT(host_cpu_mhz(), 0);
        // One tick lasts 1e-6 / MHz seconds, for example 5e-10 at 2000 MHz.
        EXPECT_DOUBLE_EQ(tick, 1e-6 / double(host_cpu_mhz()));
        start_clock(nullptr);
    }
#endif
    *host_info() = saved;
    tpool_set_threads_in_use(saved_threads);
}

TEST(HostDetect, StartUpLimits) {
    const s_host_info saved = *host_info();
    const int32_t saved_threads = tpool_threads_in_use();
    s_host_info& h = *host_info();
    // Starting from 8 processors, a limit can only lower the count: 4 gives 4, while 16 and
    // anything not above 0 leave 8.
    struct {
        int32_t ncpu, processors;
    } limits[] = {{4, 4}, {0, 8}, {-2, 8}, {16, 8}, {8, 8}, {1, 1}};
    for (const auto& c : limits) {
        h.processor_count = h.thread_count = 8;
        host_limit_processors(c.ncpu);
        EXPECT_EQ(h.processor_count, c.processors) << c.ncpu;
        EXPECT_EQ(h.thread_count, c.processors) << c.ncpu;
        if (c.ncpu > 0) {
            EXPECT_EQ(tpool_threads_in_use(), c.processors);
        }
    }
    struct {
        // Sizes above 256 are cut to 256; 0 and negative ones keep the 32 set before each call.
        int32_t cache, kb;
    } caches[] = {{1000, 256}, {0, 32}, {-5, 32}, {1, 1}, {256, 256}, {100, 100}};
    for (const auto& c : caches) {
        h.l1_data_kb = 32;
        host_set_l1_cache(c.cache);
        EXPECT_EQ(h.l1_data_kb, c.kb) << c.cache;
    }
    *host_info() = saved;
    tpool_set_threads_in_use(saved_threads);
}

TEST(HostDetect, PlanningAfterDetection) {
    const s_host_info saved = *host_info();
    const int32_t saved_threads = tpool_threads_in_use();
    host_detect();
    // The chunk is the next multiple of 64 above an equal share, even if the share is a multiple
    // already: 100000 / 2 = 50000 gives 50048, and 4194304 / 8 = 524288 gives 524352. The last
    // part is therefore shorter. The 8 passed below is fixed, so the plans do not follow the
    // detected processor count.
    struct {
        int32_t row;
        int64_t n;
        bool planned;
        int32_t parts;
        int64_t chunk;
    } cases[] = {
        {TPOOL_PLAN_BINARY, 10000, false, 0, 0},    {TPOOL_PLAN_BINARY, 100000, true, 2, 50048},
        {TPOOL_PLAN_BINARY, 4194304, true, 8, 524352}, {TPOOL_PLAN_UNARY, 10000, false, 0, 0},
        {TPOOL_PLAN_UNARY, 65536, true, 2, 32832},   {TPOOL_PLAN_TOTAL, 16384, true, 6, 2752},
    };
    for (const auto& c : cases) {
        int32_t parts = 0;
        int64_t chunk = 0;
        EXPECT_EQ(tpool_plan_row(tpool_plan_table[c.row], 8, c.n, &parts, &chunk), c.planned) << c.row;
        EXPECT_EQ(parts, c.parts) << c.row << " " << c.n;
        EXPECT_EQ(chunk, c.chunk) << c.row << " " << c.n;
    }
    *host_info() = saved;
    tpool_set_threads_in_use(saved_threads);
}

}  // namespace
}  // namespace tl
