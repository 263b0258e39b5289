// CONVOL on FLOAT data, called the way CONVOL's front end calls the engines. One dimension:
// random kernels of 3, 31 and 301 weights, centred, with EDGE_TRUNCATE and without an edge
// keyword, and NAN with NORMALIZE on data of which a tenth is NaN. Two dimensions: an image
// (TL_CONVOL_SIDE squared, default 8000) with random 3 x 3 and 15 x 15 kernels under every edge
// keyword and none. Three dimensions: a cube (TL_CONVOL_CUBE cubed, default 256) with a 3 x 3 x 3
// kernel under EDGE_WRAP. Each case runs with the worker pool and on one thread (_1t).
// bench/convol.sh makes the same data in NumPy. The convol_split cases check the size from which
// the pool pays; run them alone with bench_convol --benchmark_filter=split.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/tpool_plan.h"
#include "image/convol_1d.h"
#include "image/convol_2d.h"
#include "image/convol_nd.h"

namespace {

using namespace tl;

int64_t data_size() {
    const char* text = std::getenv("TL_CONVOL_N");
    return text ? std::atoll(text) : 100'000'000;
}

// Values in [-0.5, 0.5) from a multiplicative hash of the index; convol.sh computes the same.
float hashed(uint64_t i, uint32_t multiplier) {
    return float(double(uint32_t(i * multiplier)) / 4294967296.0 - 0.5);
}

const std::vector<float>& data(bool with_nan) {
    static std::vector<float> plain, holes;
    std::vector<float>& v = with_nan ? holes : plain;
    if (v.empty()) {
        const int64_t n = data_size();
        v.resize(size_t(n));
        for (int64_t i = 0; i < n; ++i) {
            v[size_t(i)] = hashed(uint64_t(i), 2654435761u);
            if (with_nan && uint32_t(uint64_t(i) * 2246822519u) % 10 == 0)
                v[size_t(i)] = std::numeric_limits<float>::quiet_NaN();
        }
    }
    return v;
}

std::vector<float> weights(int64_t k) {
    std::vector<float> w(static_cast<size_t>(k));
    for (int64_t j = 0; j < k; ++j) w[size_t(j)] = hashed(uint64_t(j + 1), 2246822519u);
    return w;
}

// n = 0: the whole data.
void run_case(benchmark::State& state, int64_t k, convol_flags flags, convol_edge edge, bool with_nan,
              bool one_thread, int64_t n = 0) {
    const std::vector<float>& d = data(with_nan);
    const std::vector<float> w = weights(k);
    n = n > 0 && n < int64_t(d.size()) ? n : int64_t(d.size());
    std::vector<float> r(static_cast<size_t>(n));
    const int32_t threads = one_thread ? 1 : int32_t(std::thread::hardware_concurrency());
    tpool_set_threads_in_use(threads);
    const float missing = std::numeric_limits<float>::quiet_NaN();
    for (auto _ : state) {
        convol_1d<float>(flags, n, k, d.data(), w.data(), r.data(), 0.0f, missing, 0.0f, nullptr,
                         nullptr, edge);
        benchmark::DoNotOptimize(r.data());
    }
}

int64_t side(const char* name, int64_t fallback) {
    const char* text = std::getenv(name);
    return text ? std::atoll(text) : fallback;
}

// n values of the same hash as the 1-D data, made once per size.
const std::vector<float>& hashed_data(int64_t n) {
    static std::vector<float> v;
    if (int64_t(v.size()) != n) {
        v.resize(size_t(n));
        for (int64_t i = 0; i < n; ++i) v[size_t(i)] = hashed(uint64_t(i), 2654435761u);
    }
    return v;
}

void run_2d(benchmark::State& state, int64_t k, convol_edge edge, bool one_thread) {
    const int64_t n = side("TL_CONVOL_SIDE", 8000);
    const std::vector<float>& d = hashed_data(n * n);
    const std::vector<float> w = weights(k * k);
    std::vector<float> r(d.size());
    tpool_set_threads_in_use(one_thread ? 1 : int32_t(std::thread::hardware_concurrency()));
    const float missing = std::numeric_limits<float>::quiet_NaN();
    for (auto _ : state) {
        convol_2d<float>(CONVOL_CENTER, n, n, k, k, d.data(), w.data(), r.data(), 0.0f, missing, 2.5f, nullptr,
                         nullptr, edge);
        benchmark::DoNotOptimize(r.data());
    }
}

void run_3d(benchmark::State& state, bool one_thread) {
    const int64_t n = side("TL_CONVOL_CUBE", 256);
    const std::vector<float>& d = hashed_data(n * n * n);
    const std::vector<float> w = weights(27);
    std::vector<float> r(d.size());
    tpool_set_threads_in_use(one_thread ? 1 : int32_t(std::thread::hardware_concurrency()));
    const float missing = std::numeric_limits<float>::quiet_NaN();
    const int64_t shape[] = {n, n, n, 1, n, n * n};
    const int64_t kernel_extents[] = {3, 3, 3};
    int64_t scratch[15];
    for (auto _ : state) {
        scratch[0] = n * n * n;
        scratch[1] = 27;
        convol_nd<float>(CONVOL_CENTER, 3, shape, kernel_extents, scratch, d.data(), w.data(), r.data(), 0.0f,
                         missing, 0.0f, nullptr, nullptr, CONVOL_EDGE_WRAP);
        benchmark::DoNotOptimize(r.data());
    }
}

const bool registered = [] {
    struct s_edge {
        const char* name;
        convol_edge edge;
    };
    const s_edge edges[] = {{"none", CONVOL_EDGE_NONE},         {"truncate", CONVOL_EDGE_TRUNCATE},
                            {"mirror", CONVOL_EDGE_MIRROR},     {"wrap", CONVOL_EDGE_WRAP},
                            {"zero", CONVOL_EDGE_ZERO},         {"constant", CONVOL_EDGE_CONSTANT}};
    for (int64_t k : {3, 15})
        for (const s_edge& e : edges)
            for (bool one_thread : {false, true}) {
                const std::string name =
                    std::string("convol2d_") + e.name + "_k" + std::to_string(k) + (one_thread ? "_1t" : "");
                benchmark::RegisterBenchmark(name.c_str(),
                                             [=](benchmark::State& s) { run_2d(s, k, e.edge, one_thread); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
    for (bool one_thread : {false, true})
        benchmark::RegisterBenchmark(one_thread ? "convol3d_wrap_k3_1t" : "convol3d_wrap_k3",
                                     [=](benchmark::State& s) { run_3d(s, one_thread); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    for (int64_t k : {3, 31, 301}) {
        for (bool one_thread : {false, true}) {
            const std::string suffix = std::to_string(k) + (one_thread ? "_1t" : "");
            struct s_kind {
                const char* name;
                convol_flags flags;
                convol_edge edge;
                bool with_nan;
            };
            const s_kind kinds[] = {
                {"convol_truncate_k", CONVOL_CENTER, CONVOL_EDGE_TRUNCATE, false},
                {"convol_none_k", CONVOL_CENTER, CONVOL_EDGE_NONE, false},
                {"convol_nan_norm_k", CONVOL_CENTER | CONVOL_NAN | CONVOL_NORMALIZE, CONVOL_EDGE_TRUNCATE, true},
            };
            for (const s_kind& kind : kinds) {
                benchmark::RegisterBenchmark((kind.name + suffix).c_str(),
                                             [=](benchmark::State& s) {
                                                 run_case(s, k, kind.flags, kind.edge, kind.with_nan, one_thread);
                                             })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
    // Around the size from which the interior run is split over the pool (convol_thread_min_work
    // outputs x weights): pooled against one thread at a quarter, once and four times that work.
    for (int64_t times : {1, 4, 16}) {
        const int64_t k = 31, n = convol_thread_min_work * times / 4 / k + k;
        for (bool one_thread : {false, true}) {
            const std::string name = "convol_split_k31_n" + std::to_string(n) + (one_thread ? "_1t" : "");
            benchmark::RegisterBenchmark(name.c_str(),
                                         [=](benchmark::State& s) {
                                             run_case(s, k, CONVOL_CENTER, CONVOL_EDGE_NONE, false, one_thread, n);
                                         })
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
        }
    }
    return true;
}();

}  // namespace
