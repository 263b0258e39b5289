// The vector FLOAT SIN, COS, EXP and ALOG kernels against the scalar kernel, (float)sin((double)x)
// and so on: every one of the 2^32 FLOATs, bits and raised conditions, in the baseline and the
// AVX2 build, on TL_CHECK_THREADS threads (default 8). A run with any difference ends with an
// error. Then the time per element of both kernels on a ramp over [0, 10).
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

#include "ops/kernel_loop.h"
#include "ops/vector_math.h"
#include "ops/vector_trig.h"

namespace {

using tl::kernel_args;

constexpr int raised = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;
constexpr uint64_t chunk = 1 << 16;

struct s_fn {
    void (*vector)(const kernel_args*, bool);
    double (*scalar)(double);
};
const s_fn sin_fn = {tl::vector_sin_f4, [](double x) { return std::sin(x); }};
const s_fn cos_fn = {tl::vector_cos_f4, [](double x) { return std::cos(x); }};
const s_fn exp_fn = {[](const kernel_args* k, bool avx2) { tl::vector_math_f4(tl::vm_exp, k, avx2); },
                     [](double x) { return std::exp(x); }};
const s_fn log_fn = {[](const kernel_args* k, bool avx2) { tl::vector_math_f4(tl::vm_log, k, avx2); },
                     [](double x) { return std::log(x); }};

struct s_tally {
    std::atomic<uint64_t> next{0}, bits{0}, conditions{0};
    std::mutex print;
};

void check_chunks(const s_fn& fn, s_tally& t) {
    std::vector<float> xs(chunk), want(chunk), got(chunk);
    std::vector<bool> builds = {false};
    if (tl::cpu_runs_avx2()) builds.push_back(true);
    for (uint64_t c; (c = t.next.fetch_add(1)) < (uint64_t(1) << 32) / chunk;) {
        for (uint64_t i = 0; i < chunk; ++i) xs[i] = std::bit_cast<float>(uint32_t(c * chunk + i));
        std::feclearexcept(FE_ALL_EXCEPT);
        for (uint64_t i = 0; i < chunk; ++i) want[i] = static_cast<float>(fn.scalar(double(xs[i])));
        const int want_flags = std::fetestexcept(raised);
        for (const bool avx2 : builds) {
            kernel_args k{};
            k.count = int64_t(chunk);
            k.a = xs.data();
            k.b = got.data();
            std::feclearexcept(FE_ALL_EXCEPT);
            fn.vector(&k, avx2);
            if (std::fetestexcept(raised) != want_flags) t.conditions.fetch_add(1);
            for (uint64_t i = 0; i < chunk; ++i)
                if (std::bit_cast<uint32_t>(got[i]) != std::bit_cast<uint32_t>(want[i])) {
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

void every_float(benchmark::State& state, const s_fn* fn, const char* name) {
    const char* env = std::getenv("TL_CHECK_THREADS");
    const int threads = std::max(1, env ? std::atoi(env) : 8);
    s_tally t;
    for (auto _ : state) {
        std::vector<std::thread> pool;
        for (int i = 0; i < threads; ++i) pool.emplace_back([&] { check_chunks(*fn, t); });
        for (std::thread& th : pool) th.join();
    }
    std::fprintf(stderr, "%s: %llu elements with other bits, %llu chunks with other conditions\n", name,
                 static_cast<unsigned long long>(t.bits), static_cast<unsigned long long>(t.conditions));
    state.counters["differing_bits"] = double(t.bits);
    state.counters["differing_condition_chunks"] = double(t.conditions);
    if (t.bits || t.conditions) state.SkipWithError("the vector kernel differs from the scalar one");
}
BENCHMARK_CAPTURE(every_float, sin, &sin_fn, "sin")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(every_float, cos, &cos_fn, "cos")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(every_float, exp, &exp_fn, "exp")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(every_float, alog, &log_fn, "alog")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

std::vector<float> ramp(size_t n) {
    std::vector<float> xs(n);
    for (size_t i = 0; i < n; ++i) xs[i] = float(10.0 * double(i) / double(n));
    return xs;
}

void vector_kernel(benchmark::State& state, const s_fn* fn) {
    const std::vector<float> xs = ramp(1 << 20);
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
void scalar_kernel(benchmark::State& state, const s_fn* fn) {
    const std::vector<float> xs = ramp(1 << 20);
    std::vector<float> ys(xs.size());
    for (auto _ : state) {
        for (size_t i = 0; i < xs.size(); ++i) ys[i] = static_cast<float>(fn->scalar(double(xs[i])));
        benchmark::DoNotOptimize(ys.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(xs.size()));
}
BENCHMARK_CAPTURE(vector_kernel, sin, &sin_fn);
BENCHMARK_CAPTURE(scalar_kernel, sin, &sin_fn);
BENCHMARK_CAPTURE(vector_kernel, cos, &cos_fn);
BENCHMARK_CAPTURE(scalar_kernel, cos, &cos_fn);
BENCHMARK_CAPTURE(vector_kernel, exp, &exp_fn);
BENCHMARK_CAPTURE(scalar_kernel, exp, &exp_fn);
BENCHMARK_CAPTURE(vector_kernel, alog, &log_fn);
BENCHMARK_CAPTURE(scalar_kernel, alog, &log_fn);

}  // namespace
