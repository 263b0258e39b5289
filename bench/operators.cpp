// Operators through their entries on data cells, as the executor calls them: the driver picks the
// kernels from the tables and hands the arrays to the worker pool of the operator work area.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/data_cell.h"
#include "host/host_detect.h"
#include "ops/bin_op_driver.h"
#include "ops/matmul.h"
#include "ops/op_context.h"
#include "ops/una_op_driver.h"

namespace {

using namespace tl;

// As at start-up: the pool and OpenBLAS use the host's threads.
const bool host_ready = (host_detect(), true);

// Undefines the cell at the end of its scope, so the large arrays of one benchmark are not still
// held when the next one starts.
struct s_cell : c_data {
    s_cell() = default;
    ~s_cell() { undef(); }
};

// Makes a vector and fills it with a repeating ramp. T must be the C++ type of the type code,
// because the address is simply cast. With base 1, step 0.001 and period 1000, element 1500 is 1 +
// 500 x 0.001 = 1.5.
template <class T>
void fill(c_data& cell, int32_t type, int64_t n, T base, T step, int64_t period) {
    cell.make_vector(type, n, true);
    T* p = static_cast<T*>(cell.address());
    for (int64_t i = 0; i < n; ++i) p[i] = base + T(i % period) * step;
}

// b = a*2.0 + 1.0: the product goes to a temporary that the sum then overwrites.
void op_scale_offset_float(benchmark::State& state) {
    // 50 million floats are 200 MB for each array, far more than processor caches hold, so memory
    // traffic is part of what is timed.
    constexpr int64_t n = 50'000'000;
    s_op_context& cx = default_op_context();
    s_cell a, two, one, b;
    fill<float>(a, FLOAT, n, 1.0f, 0.001f, 1000);
    two.set_float(2.0f);
    one.set_float(1.0f);
    for (auto _ : state) {
        bin_mul(cx, a, two, b, 0);
        // b is both operand and destination here. The next pass starts with the old sum in b,
        // which the multiplication replaces, so each pass computes the same values.
        bin_add(cx, b, one, b, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The length is a template parameter so that one body serves a large case of 10 million elements
// and a small one of 32,768.
template <int64_t N>
void op_add_double(benchmark::State& state) {
    s_op_context& cx = default_op_context();
    s_cell a, b, c;
    fill<double>(a, DOUBLE, N, 1.0, 0.001, 1000);
    fill<double>(b, DOUBLE, N, 2.0, 0.002, 777);
    for (auto _ : state) {
        bin_add(cx, a, b, c, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * N);
}

// The divisor is a scalar cell, so this takes the array-with-scalar path instead of the
// array-with-array one.
void op_div_scalar_double(benchmark::State& state) {
    constexpr int64_t n = 10'000'000;
    s_op_context& cx = default_op_context();
    s_cell a, three, c;
    fill<double>(a, DOUBLE, n, 1.0, 0.001, 1000);
    three.set_double(3.0);
    for (auto _ : state) {
        bin_div(cx, a, three, c, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void op_sin_double(benchmark::State& state) {
    constexpr int64_t n = 10'000'000;
    s_op_context& cx = default_op_context();
    s_cell a, c;
    fill<double>(a, DOUBLE, n, 1.0, 0.001, 1000);
    for (auto _ : state) {
        una_sin(cx, a, c, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void op_matmul_float(benchmark::State& state) {
    // Each matrix has 4 million elements, or 16 MB.
    constexpr int64_t side = 2000;
    s_op_context& cx = default_op_context();
    s_cell x, y, c;
    x.make_matrix(FLOAT, side, side, true);
    y.make_matrix(FLOAT, side, side, true);
    float* px = static_cast<float*>(x.address());
    float* py = static_cast<float*>(y.address());
    for (int64_t i = 0; i < side * side; ++i) {
        // Neither 97 nor 89 divides 2000, so consecutive rows start at different points of the
        // pattern: the second run of 2000 begins at 2000 % 97 = 60 in x and at 2000 % 89 = 42 in
        // y.
        px[i] = float(i % 97) * 0.01f;
        py[i] = float(i % 89) * 0.02f;
    }
    for (auto _ : state) {
        matrix_multiply(cx, x, y, c, 0);
        benchmark::ClobberMemory();
    }
    // Counts the elements of the product, not the multiply-adds: each of the 4 million elements
    // stands for 2000 of those.
    state.SetItemsProcessed(state.iterations() * side * side);
}

}  // namespace

// Wall-clock time is used because the pool does part of the work on other threads, which the main
// thread's processor time would not show.
BENCHMARK(op_scale_offset_float)->Unit(benchmark::kMillisecond)->UseRealTime();
// The explicit name keeps the template argument out of the report.
BENCHMARK(op_add_double<10'000'000>)->Name("op_add_double")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(op_add_double<32'768>)->Name("op_add_double_small")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(op_div_scalar_double)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(op_sin_double)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(op_matmul_float)->Unit(benchmark::kMillisecond)->UseRealTime();
