// Subscripted reads and writes of plain FLOAT arrays, called the way the executor's subscript
// instructions call them (subscript_ops, on a machine of its own): gather and scatter through a
// permutation of 1e7 indices, one column and one row of a 4000 x 4000 array, and a stride-2 fill
// over 1e8 elements. The *_list forms drive the executor's subscript list directly, the route of
// the general subscript instructions, so the engine's own kernels are timed too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "core/data_cell.h"
#include "core/symbol_table.h"
#include "core/type_table.h"
#include "exec/machine.h"
#include "exec/subscript_instructions.h"
#include "subscript/subscript_list.h"

namespace {

using namespace tl;

constexpr int64_t permutation_size = 10'000'000;
constexpr int64_t matrix_side = 4000;
constexpr int64_t fill_size = 100'000'000;
constexpr uint32_t op_from_step_set = 98;  // t[i:*:k] = w

// A cell that frees its block when the benchmark ends.
struct s_cell {
    c_data c;
    s_cell() { c.init(); }
    s_cell(const s_cell&) = delete;
    s_cell& operator=(const s_cell&) = delete;
    ~s_cell() { c.undef(); }
};

// The executor the instructions run on; the machine needs the process name table first.
c_machine& machine() {
    static c_machine* m = [] {
        static c_symbol_table names;
        names.init(1024);
        install_global_symbols(&names);
        return new c_machine(nullptr, nullptr);
    }();
    return *m;
}

void fill_ramp(c_data& a) {
    float* p = static_cast<float*>(a.address());
    const int64_t n = a.n_elements();
    for (int64_t i = 0; i < n; ++i) p[i] = float(i % 1000) * 0.001f;
}

// A FLOAT vector, a value vector and the same permutation as LONG64 and as LONG.
struct s_permutation {
    s_cell source, values, wide, narrow;
    s_permutation() {
        source.c.make_vector(FLOAT, permutation_size, true);
        values.c.make_vector(FLOAT, permutation_size, true);
        fill_ramp(source.c);
        fill_ramp(values.c);
        std::vector<int64_t> order(static_cast<size_t>(permutation_size));
        std::iota(order.begin(), order.end(), int64_t(0));
        std::shuffle(order.begin(), order.end(), std::mt19937_64(12345));
        wide.c.make_vector(LONG64, permutation_size, true);
        narrow.c.make_vector(LONG, permutation_size, true);
        std::memcpy(wide.c.address(), order.data(), order.size() * sizeof(int64_t));
        auto* p = static_cast<int32_t*>(narrow.c.address());
        for (int64_t i = 0; i < permutation_size; ++i) p[i] = int32_t(order[size_t(i)]);
    }
    c_data& index(bool long64) { return long64 ? wide.c : narrow.c; }
    static s_permutation& shared() {
        static s_permutation one;
        return one;
    }
};

void items(benchmark::State& state, int64_t n) { state.SetItemsProcessed(state.iterations() * n); }

// ---- executor instructions ---------------------------------------------------------------------

// r = a[p] (instruction 81).
void gather(benchmark::State& state, bool long64) {
    c_machine& m = machine();
    s_permutation& v = s_permutation::shared();
    s_cell r;
    for (auto _ : state) {
        subscript_ops::read_index(m, v.source.c, v.index(long64), r.c);
        benchmark::ClobberMemory();
    }
    items(state, permutation_size);
}

// a[p] = w (instruction 95).
void scatter(benchmark::State& state, bool long64) {
    c_machine& m = machine();
    s_permutation& v = s_permutation::shared();
    s_cell target;
    target.c.make_vector(FLOAT, permutation_size, false);
    for (auto _ : state) {
        subscript_ops::write_index(m, target.c, v.index(long64), v.values.c);
        benchmark::ClobberMemory();
    }
    items(state, permutation_size);
}

struct s_matrix {
    s_cell a;
    s_matrix() {
        a.c.make_matrix(FLOAT, matrix_side, matrix_side, true);
        fill_ramp(a.c);
    }
    static s_matrix& shared() {
        static s_matrix one;
        return one;
    }
};

// r = a[i, *] (instruction 87): 4000 elements 4000 apart.
void sub_column_float(benchmark::State& state) {
    c_machine& m = machine();
    s_cell i, r;
    i.c.set_long(int32_t(matrix_side / 3));
    for (auto _ : state) {
        subscript_ops::read_column(m, s_matrix::shared().a.c, i.c, r.c);
        benchmark::ClobberMemory();
    }
    items(state, matrix_side);
}

// r = a[*, j] (instruction 86): 4000 contiguous elements.
void sub_row_float(benchmark::State& state) {
    c_machine& m = machine();
    s_cell j, r;
    j.c.set_long(int32_t(matrix_side / 3));
    for (auto _ : state) {
        subscript_ops::read_row(m, s_matrix::shared().a.c, j.c, r.c);
        benchmark::ClobberMemory();
    }
    items(state, matrix_side);
}

struct s_fill_target {
    s_cell a, start, stride, value;
    s_fill_target() {
        a.c.make_vector(FLOAT, fill_size, false);
        start.c.set_long(0);
        stride.c.set_long(2);
        value.c.set_float(1.5f);
    }
    static s_fill_target& shared() {
        static s_fill_target one;
        return one;
    }
};

// a[0:*:2] = 1.5 (instruction 98) over 1e8 elements: 5e7 stores.
void sub_fill_stride2(benchmark::State& state) {
    c_machine& m = machine();
    s_fill_target& f = s_fill_target::shared();
    for (auto _ : state) {
        subscript_ops::write_range(m, op_from_step_set, f.a.c, f.start.c, nullptr, &f.stride.c, f.value.c);
        benchmark::ClobberMemory();
    }
    items(state, fill_size / 2);
}

// ---- the subscript list directly ---------------------------------------------------------------

void gather_list(benchmark::State& state, bool long64) {
    c_subscript& list = *machine().subscript;
    s_permutation& v = s_permutation::shared();
    s_cell r;
    c_data* subs[] = {&v.index(long64)};
    for (auto _ : state) {
        list.build_from_values(1, subs);
        list.source = &v.source.c;
        list.subscript_read(r.c, 1);
        benchmark::ClobberMemory();
    }
    items(state, permutation_size);
}

void scatter_list(benchmark::State& state, bool long64) {
    c_subscript& list = *machine().subscript;
    s_permutation& v = s_permutation::shared();
    s_cell target;
    target.c.make_vector(FLOAT, permutation_size, false);
    c_data* subs[] = {&v.index(long64)};
    for (auto _ : state) {
        list.build_from_values(1, subs);
        list.source = &target.c;
        list.subscript_write(v.values.c, 1);
        benchmark::ClobberMemory();
    }
    items(state, permutation_size);
}

void sub_fill_stride2_list(benchmark::State& state) {
    c_subscript& list = *machine().subscript;
    s_fill_target& f = s_fill_target::shared();
    for (auto _ : state) {
        list.reset();
        list.mode = 0;
        list.count = 0;
        list.set_from_stride(&f.start.c, &f.stride.c);
        list.source = &f.a.c;
        list.subscript_write(f.value.c, 1);
        benchmark::ClobberMemory();
    }
    items(state, fill_size / 2);
}

void sub_gather_perm(benchmark::State& s) { gather(s, true); }
void sub_gather_perm_long(benchmark::State& s) { gather(s, false); }
void sub_scatter_perm(benchmark::State& s) { scatter(s, true); }
void sub_scatter_perm_long(benchmark::State& s) { scatter(s, false); }
void sub_gather_perm_list(benchmark::State& s) { gather_list(s, true); }
void sub_scatter_perm_list(benchmark::State& s) { scatter_list(s, true); }

}  // namespace

BENCHMARK(sub_gather_perm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(sub_gather_perm_long)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(sub_scatter_perm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(sub_scatter_perm_long)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(sub_column_float)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(sub_row_float)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(sub_fill_stride2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(sub_gather_perm_list)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(sub_scatter_perm_list)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(sub_fill_stride2_list)->Unit(benchmark::kMillisecond)->UseRealTime();
