// The vector FLOAT kernels (SIN, COS and those of vector_math.h) against the scalar kernel,
// (float)sin((double)x) and so on, or the routine's own FLOAT element function where it has one:
// every one of the 2^32 FLOATs, bits and raised conditions, in the baseline and the AVX2 build,
// on TL_CHECK_THREADS threads (default 8). A run with any difference ends with an error.
// Then the time per element of both kernels on a ramp over [0, 10) ([-1, 1) for ACOS and ASIN).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "numerics/math_elements.h"
#include "numerics/transcendental_core.h"
#include "ops/kernel_loop.h"
#include "ops/vector_math.h"
#include "ops/vector_trig.h"

namespace {

using tl::kernel_args;

// Inexact is not among the compared conditions: nearly every rounded result raises it, so it would
// tell nothing about a kernel.
constexpr int raised = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;
// 65,536 divides 2^32 exactly, so the sweep is 65,536 full chunks with no tail. It is also the
// grain at which conditions are compared, since the flags are read once per chunk.
constexpr uint64_t chunk = 1 << 16;

namespace me = tl::math_elements;

// Pairs a vector kernel with the scalar function it must match bit for bit. Both are plain
// function pointers, so the lambdas stored here must stay without captures. The bool given to the
// vector side selects the AVX2 build.
struct s_fn {
    void (*vector)(const kernel_args*, bool);
    float (*scalar)(float);
    double low = 0, high = 10;  // the timing ramp
};
// The reference is computed in double and rounded once to float, so the vector kernel has to
// reproduce that rounding and not merely come close.
const s_fn sin_fn = {tl::vector_sin_f4, [](float x) { return static_cast<float>(std::sin(double(x))); }};
const s_fn cos_fn = {tl::vector_cos_f4, [](float x) { return static_cast<float>(std::cos(double(x))); }};

// The operator kernels round the DOUBLE function; the slot functions run with their element.
#define TL_OPERATOR_ROW(id, fn)                                                                 \
    const s_fn id##_fn = {[](const kernel_args* k, bool avx2) { tl::vector_math_f4(tl::vm_##id, k, avx2); }, \
                          [](float x) { return static_cast<float>(fn(double(x))); }};
// The element function appears twice: the vector routine receives it as an argument, and it is
// also the scalar reference. Both sides of the comparison therefore rest on the same function.
#define TL_ELEMENT_ROW(id, element, low, high)                                                  \
    const s_fn id##_fn = {                                                                      \
        [](const kernel_args* k, bool avx2) { tl::vector_math_f4(tl::vm_##id, k, avx2, element); }, element, \
        low, high};
TL_OPERATOR_ROW(exp, std::exp)
TL_OPERATOR_ROW(log, std::log)
TL_OPERATOR_ROW(log10, std::log10)
TL_OPERATOR_ROW(tan, std::tan)
TL_ELEMENT_ROW(acos, me::acos_f4, -1, 1)
TL_ELEMENT_ROW(asin, me::asin_f4, -1, 1)
TL_ELEMENT_ROW(atan, me::atan_f4, 0, 10)
TL_ELEMENT_ROW(cosh, me::cosh_f4, 0, 10)
TL_ELEMENT_ROW(sinh, me::sinh_f4, 0, 10)
TL_ELEMENT_ROW(tanh, me::tanh_f4, 0, 10)
TL_ELEMENT_ROW(erf, me::erf_f4, 0, 10)
TL_ELEMENT_ROW(erfc, me::erfc_f4, 0, 10)
#undef TL_OPERATOR_ROW
#undef TL_ELEMENT_ROW

struct s_tally {
    // Shared by all workers of one check. next hands out chunk numbers, bits counts differing
    // elements and conditions counts differing flag sets; the mutex guards only the lines printed
    // to stderr.
    std::atomic<uint64_t> next{0}, bits{0}, conditions{0};
    std::mutex print;
};

// Claims chunks until none are left, computing each with the scalar function first and then with
// each build. The floating-point flags belong to the thread, so workers can clear and read them
// without disturbing one another.
void check_chunks(const s_fn& fn, s_tally& t) {
    std::vector<float> xs(chunk), want(chunk), got(chunk);
    std::vector<bool> builds = {false};
    // The AVX2 build is run only where the processor has the instructions; elsewhere the check
    // covers the baseline alone.
    if (tl::cpu_runs_avx2()) builds.push_back(true);
    // fetch_add returns the number before the increment, so no two workers get the same chunk.
    // Valid numbers are 0 to 65,535; each worker stops at the first larger one. The 64-bit type is
    // needed because 2^32 does not fit in 32 bits.
    for (uint64_t c; (c = t.next.fetch_add(1)) < (uint64_t(1) << 32) / chunk;) {
        // The element number is taken as the bit pattern of the float, which brings in NaNs,
        // infinities, denormals and both zeros. Chunk 16,256 (0x3F80), for example, starts at
        // pattern 0x3F800000, which is 1.0.
        for (uint64_t i = 0; i < chunk; ++i) xs[i] = std::bit_cast<float>(uint32_t(c * chunk + i));
        std::feclearexcept(FE_ALL_EXCEPT);
        for (uint64_t i = 0; i < chunk; ++i) want[i] = fn.scalar(xs[i]);
        // Read before any vector run, as the flags are cleared again for each build.
        const int want_flags = std::fetestexcept(raised);
        for (const bool avx2 : builds) {
            kernel_args k{};
            k.count = int64_t(chunk);
            k.a = xs.data();
            k.b = got.data();
            std::feclearexcept(FE_ALL_EXCEPT);
            fn.vector(&k, avx2);
            // The flags are gathered over the whole chunk, so a mismatch names no element. A chunk
            // can count twice here, once for each build.
            if (std::fetestexcept(raised) != want_flags) t.conditions.fetch_add(1);
            for (uint64_t i = 0; i < chunk; ++i)
                if (std::bit_cast<uint32_t>(got[i]) != std::bit_cast<uint32_t>(want[i])) {
                    // The counter is shared, so at most ten differences are printed for a kernel,
                    // whatever the number of threads; the rest are only counted.
                    if (t.bits.fetch_add(1) < 10) {
                        std::lock_guard<std::mutex> lock(t.print);
                        std::fprintf(stderr, "avx2 %d x %a: %a, not %a\n", int(avx2), double(xs[i]),
                                     double(got[i]), double(want[i]));
                    }
                }
        }
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

// Runs the full sweep for one kernel and reports the tallies, both as text and as benchmark
// counters.
void every_float(benchmark::State& state, const s_fn* fn, const char* name) {
    const char* env = std::getenv("TL_CHECK_THREADS");
    // Unset means 8 threads. Text that atoi reads as 0, and negative numbers, are raised to 1, so
    // there is a worker to do the sweep.
    const int threads = std::max(1, env ? std::atoi(env) : 8);
    // The tally lives outside the loop and next is not reset, so a second iteration would find no
    // chunks left. The registration fixes the count at one for this reason.
    s_tally t;
    for (auto _ : state) {
        std::vector<std::thread> pool;
        for (int i = 0; i < threads; ++i) pool.emplace_back([&] { check_chunks(*fn, t); });
        // The workers hold references to the tally, so all must be joined before it is read below
        // or goes out of scope.
        for (std::thread& th : pool) th.join();
    }
    std::fprintf(stderr, "%s: %llu elements with other bits, %llu chunks with other conditions\n", name,
                 static_cast<unsigned long long>(t.bits), static_cast<unsigned long long>(t.conditions));
    state.counters["differing_bits"] = double(t.bits);
    state.counters["differing_condition_chunks"] = double(t.conditions);
    if (t.bits || t.conditions) state.SkipWithError("the vector kernel differs from the scalar one");
}
// The first name is the one shown in the benchmark, the second selects the s_fn: alog runs log_fn.
// The list is expanded twice, for the check and for the timings, so a kernel added here gets both.
#define TL_KERNEL_ROWS(X)                                                                           \
    X(sin, sin) X(cos, cos) X(exp, exp) X(alog, log) X(alog10, log10) X(tan, tan) X(acos, acos)              \
    X(asin, asin) X(atan, atan) X(cosh, cosh) X(sinh, sinh) X(tanh, tanh) X(erf, erf) X(erfc, erfc)
#define TL_EVERY_FLOAT(name, id)                                                             \
    BENCHMARK_CAPTURE(every_float, name, &id##_fn, #name)                                    \
        ->Iterations(1)                                                                      \
        ->Unit(benchmark::kSecond)                                                           \
        ->UseRealTime();
TL_KERNEL_ROWS(TL_EVERY_FLOAT)
#undef TL_EVERY_FLOAT

std::vector<float> ramp(size_t n, const s_fn* fn) {
    std::vector<float> xs(n);
    // The upper end is left out. From -1 to 1 with n = 2^20, element 0 is -1, element 524,288 is 0
    // and the last is 1 - 2/2^20.
    for (size_t i = 0; i < n; ++i) xs[i] = float(fn->low + (fn->high - fn->low) * double(i) / double(n));
    return xs;
}

// Times one direct call over 2^20 elements on the calling thread. Only the build chosen by
// kernels_use_avx2 is timed, whereas the check above runs both.
void vector_kernel(benchmark::State& state, const s_fn* fn) {
    const std::vector<float> xs = ramp(1 << 20, fn);
    std::vector<float> ys(xs.size());
    kernel_args k{};
    k.count = int64_t(xs.size());
    k.a = const_cast<float*>(xs.data());
    k.b = ys.data();
    for (auto _ : state) {
        fn->vector(&k, tl::kernels_use_avx2);
        benchmark::DoNotOptimize(ys.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k.count);
}
// Each element goes through a function pointer, so the cost of the call is part of the scalar
// time.
void scalar_kernel(benchmark::State& state, const s_fn* fn) {
    const std::vector<float> xs = ramp(1 << 20, fn);
    std::vector<float> ys(xs.size());
    for (auto _ : state) {
        for (size_t i = 0; i < xs.size(); ++i) ys[i] = fn->scalar(xs[i]);
        benchmark::DoNotOptimize(ys.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(xs.size()));
}
#define TL_KERNEL_TIMES(name, id)                \
    BENCHMARK_CAPTURE(vector_kernel, name, &id##_fn); \
    BENCHMARK_CAPTURE(scalar_kernel, name, &id##_fn);
TL_KERNEL_ROWS(TL_KERNEL_TIMES)
#undef TL_KERNEL_TIMES

}  // namespace
