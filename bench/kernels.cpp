// The element kernels alone, taken from the operator tables and run as one part over the whole
// array (no pool, no driver): +, *, /, GT and SIN on FLOAT and DOUBLE.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/kernel_args.h"
#include "ops/op_tables.h"

namespace {

using namespace tl;

// Sizes the operand vectors and is also the count given to the kernels; the two must agree, as a
// kernel gets bare pointers and no other length.
constexpr int64_t element_count = 10'000'000;

// Inputs and outputs for one element type, shared by that type's benchmarks. The results have two
// homes because a comparison does not yield the operand type: result takes values of type T, truth
// takes bytes.
template <class T>
struct s_operands {
    std::vector<T> a, b;
    std::vector<T> result;
    std::vector<uint8_t> truth;

    s_operands() : a(element_count), b(element_count), result(element_count), truth(element_count) {
        for (int64_t i = 0; i < element_count; ++i) {
            // a runs from 1 to 1.999 and b from 2 to 3.552, so no divisor is zero. Element 1500
            // has a = 1.5 and b = 2 + 723 x 0.002 = 3.446. Since a stays below b throughout, GT
            // finds no element true.
            a[i] = T(1) + T(i % 1000) * T(0.001);
            b[i] = T(2) + T(i % 777) * T(0.002);
        }
    }
    // One instance per T, filled at the first call. The runners call this before their timing
    // loop, so the filling is not measured.
    static s_operands& shared() {
        static s_operands one;
        return one;
    }
};

// Looks up the record for two operands of the same type, takes its array-with-array kernel and
// calls it directly. T and the type code must name the same type: T sizes the buffers, while the
// code picks the kernel that walks them.
template <class T>
void run_binary(benchmark::State& state, const bin_op_table& table, int32_t type) {
    s_operands<T>& v = s_operands<T>::shared();
    const bin_op_record& record = table.at(type, type);
    const element_kernel k = record.kernels[array_array];
    kernel_args args{};
    args.count = element_count;
    args.a = v.a.data();
    args.b = v.b.data();
    // Where the record's result type is not the operand type, the output goes to the byte vector.
    args.result = record.result_type == type ? static_cast<void*>(v.result.data()) : v.truth.data();
    for (auto _ : state) {
        k(&args);
        // Makes the compiler treat the stored results as observed, so the work of the pass cannot
        // be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * element_count);
}

// The unary counterpart of run_binary. Here the output pointer goes in args.b, not in args.result,
// and it is always the T vector, so this fits only functions whose result has the operand type.
template <class T>
void run_unary(benchmark::State& state, const una_op_table& table, int32_t type) {
    s_operands<T>& v = s_operands<T>::shared();
    const element_kernel k = table.at(type).kernel();
    kernel_args args{};
    args.count = element_count;
    args.a = v.a.data();
    args.b = v.result.data();
    for (auto _ : state) {
        k(&args);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * element_count);
}

// Each wrapper has to pair the template type with its type code by hand; nothing in the runner
// checks that they match.
void kernel_add_float(benchmark::State& s) { run_binary<float>(s, bin_table_add, FLOAT); }
void kernel_mul_float(benchmark::State& s) { run_binary<float>(s, bin_table_mul, FLOAT); }
void kernel_div_float(benchmark::State& s) { run_binary<float>(s, bin_table_div, FLOAT); }
void kernel_gt_float(benchmark::State& s) { run_binary<float>(s, bin_table_gt, FLOAT); }
void kernel_sin_float(benchmark::State& s) { run_unary<float>(s, una_table_sin, FLOAT); }
void kernel_add_double(benchmark::State& s) { run_binary<double>(s, bin_table_add, DOUBLE); }
void kernel_mul_double(benchmark::State& s) { run_binary<double>(s, bin_table_mul, DOUBLE); }
void kernel_div_double(benchmark::State& s) { run_binary<double>(s, bin_table_div, DOUBLE); }
void kernel_gt_double(benchmark::State& s) { run_binary<double>(s, bin_table_gt, DOUBLE); }
void kernel_sin_double(benchmark::State& s) { run_unary<double>(s, una_table_sin, DOUBLE); }

}  // namespace

BENCHMARK(kernel_add_float)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(kernel_mul_float)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(kernel_div_float)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(kernel_gt_float)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(kernel_sin_float)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(kernel_add_double)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(kernel_mul_double)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(kernel_div_double)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(kernel_gt_double)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(kernel_sin_double)->Unit(benchmark::kMillisecond)->UseRealTime();
