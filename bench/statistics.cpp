// SORT, MEDIAN, HISTOGRAM, MEAN, STDDEV, MOMENT and VALUE_LOCATE called through their argument
// frames on a machine of their own whose worker pool has a thread per processor. Scattered data
// are frac(i x 0.6180339887498949), formed the same way on the NumPy side.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "arrays/histogram.h"
#include "arrays/median.h"
#include "arrays/moment.h"
#include "arrays/sort.h"
#include "arrays/value_locate.h"
#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/symbol_table.h"
#include "core/tpool_plan.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/machine_hooks.h"

namespace {

using namespace tl;

// Length of the two ramps, which feed the HISTOGRAM, MEAN, STDDEV and MOMENT rows.
constexpr int64_t large = 50'000'000;
// Length of the scattered data, used where the order of the values matters to the work: sorting,
// medians and table searches.
constexpr int64_t medium = 10'000'000;

// Ties a data cell's life to a scope, with init at the start and undef at the end. With copying
// deleted, no second wrapper can undefine the same cell.
struct s_cell {
    c_data c;
    s_cell() { c.init(); }
    s_cell(const s_cell&) = delete;
    s_cell& operator=(const s_cell&) = delete;
    ~s_cell() { c.undef(); }
};

// Turns the 0 that hardware_concurrency may give for an unknown count into one thread.
int32_t processors() {
    const int32_t n = int32_t(std::thread::hardware_concurrency());
    return n > 0 ? n : 1;
}

// Made once, at the first call, and never deleted. The hooks and the thread count come before the
// constructor, so the machine finds them in place whenever it first consults them.
c_machine& machine() {
    static c_machine* m = [] {
        static c_symbol_table names;
        names.init(1024);
        install_global_symbols(&names);
        install_cell_access_hooks();
        machine_hooks.host_figures = [](c_session*, int32_t& p, int32_t& extra, int32_t& l1) {
            p = processors();
            extra = 0;
            l1 = 32;
        };
        tpool_set_threads_in_use(processors());
        return new c_machine(nullptr, nullptr);
    }();
    return *m;
}

// Inputs and keyword values for all rows, about 665 MB, built together the first time one of them
// is needed. The rows share these cells, so a routine that wrote to its argument would change what
// later passes and rows see.
struct s_data {
    s_cell scattered, scattered_f4, ramp_i4, ramp_f4, square_f4, sorted, values, binsize, dimension;
    s_data() {
        scattered.c.make_vector(DOUBLE, medium, true);
        scattered_f4.c.make_vector(FLOAT, medium, true);
        ramp_i4.c.make_vector(LONG, large, true);
        ramp_f4.c.make_vector(FLOAT, large, true);
        // The one two-dimensional input, needed by the MOMENT row that works along a dimension.
        const int64_t extents[2] = {4000, 4000};
        square_f4.c.make_array_extents(FLOAT, 2, extents, true);
        sorted.c.make_vector(DOUBLE, 100'000, true);
        values.c.make_vector(DOUBLE, medium, true);
        auto* s = static_cast<double*>(scattered.c.address());
        auto* s4 = static_cast<float*>(scattered_f4.c.address());
        auto* v = static_cast<double*>(values.c.address());
        for (int64_t i = 0; i < medium; ++i) {
            // Keeps the fractional part, which jumps about in [0, 1) without a random generator:
            // elements 0 to 3 are 0, 0.618, 0.236 and 0.854. The result is the same on each run.
            s[i] = std::fmod(double(i) * 0.6180339887498949, 1.0);
            s4[i] = float(s[i]);
            // Scales the scattered values to the span of the sorted table. Element 2 becomes about
            // 23,606.8, which falls between entries 23,606 and 23,607.
            v[i] = s[i] * 100'000.0;
        }
        auto* r = static_cast<int32_t*>(ramp_i4.c.address());
        auto* f = static_cast<float*>(ramp_f4.c.address());
        for (int64_t i = 0; i < large; ++i) {
            // Each integer from 0 to 999 occurs 50,000 times, so a histogram with bins of one has
            // 1000 equally filled bins.
            r[i] = int32_t(i % 1000);
            f[i] = float(i % 1000) * 0.001f;
        }
        auto* q = static_cast<float*>(square_f4.c.address());
        // 4000 is four periods of the ramp, so each run of 4000 consecutive elements holds the
        // same values, and the moments of those runs agree.
        for (int64_t i = 0; i < 4000 * 4000; ++i) q[i] = float(i % 1000) * 0.001f;
        auto* o = static_cast<double*>(sorted.c.address());
        // The search needs a table in monotonic order; here entry i is simply i, so the expected
        // position of a value is its whole part.
        for (int64_t i = 0; i < 100'000; ++i) o[i] = double(i);
        // Over the float ramp, which ends at 0.999, this width gives about a hundred bins in place
        // of the single one that a width of 1 would give.
        binsize.c.set_float(0.01f);
        dimension.c.set_long(1);
    }
    // The function-local static delays the filling until a benchmark asks for data; the wrappers
    // do so while building their arguments, ahead of the timed loop.
    static s_data& shared() {
        static s_data one;
        return one;
    }
};

// One call of a routine with positional values and keyword slots, result released each time.
struct s_call {
    // Addresses only: the cells belong to s_data or to the caller and must stay alive while the
    // call is in use.
    std::vector<c_data*> args;
    std::vector<c_data*> slots;
    s_cell result;
    c_arg frame{};
    s_call(std::vector<c_data*> positional, int32_t n_slots) : args(std::move(positional)), slots(size_t(n_slots)) {}
    // Sets the frame up from the two vectors before each call, then passes control to the routine,
    // which leaves its answer in the result cell.
    void run(void (*routine)(c_arg&)) {
        frame.init();
        frame.n_args = int32_t(args.size());
        frame.args = args.data();
        frame.n_keywords = int32_t(slots.size());
        // With no keyword slots the routine gets a null table and a count of 0.
        frame.keywords = slots.empty() ? nullptr : slots.data();
        frame.result = &result.c;
        frame.machine = &machine();
        routine(frame);
    }
};

// Shared runner for all rows. Positional cells come as a list, so routines with one and two
// arguments use the same path. At most one keyword is set; a slot of -1 means none, and any other
// must be below n_slots.
void run_routine(benchmark::State& state, void (*routine)(c_arg&), std::vector<c_data*> positional, int32_t n_slots,
                 int32_t slot = -1, c_data* slot_value = nullptr) {
    // Forces the set-up of the machine ahead of the timed loop; run asks for it again and then
    // just gets the finished one.
    machine();
    s_call call(std::move(positional), n_slots);
    if (slot >= 0) call.slots[size_t(slot)] = slot_value;
    for (auto _ : state) {
        call.run(routine);
        // Uses part of the result so that the compiler has to keep the call.
        benchmark::DoNotOptimize(call.result.c.value.words[0]);
    }
}

void sort_double(benchmark::State& s) { run_routine(s, sf_sort, {&s_data::shared().scattered.c}, 4); }
void median_double(benchmark::State& s) { run_routine(s, sf_median, {&s_data::shared().scattered.c}, 3); }
void median_float(benchmark::State& s) { run_routine(s, sf_median, {&s_data::shared().scattered_f4.c}, 3); }
void histogram_long(benchmark::State& s) { run_routine(s, sf_histogram, {&s_data::shared().ramp_i4.c}, 11); }
void histogram_float_binsize(benchmark::State& s) {
    // Slot 0 carries the bin width for HISTOGRAM.
    run_routine(s, sf_histogram, {&s_data::shared().ramp_f4.c}, 11, 0, &s_data::shared().binsize.c);
}
void mean_float(benchmark::State& s) { run_routine(s, sf_mean, {&s_data::shared().ramp_f4.c}, 3); }
void stddev_float(benchmark::State& s) { run_routine(s, sf_stddev, {&s_data::shared().ramp_f4.c}, 3); }
void moment_float(benchmark::State& s) { run_routine(s, sf_moment, {&s_data::shared().ramp_f4.c}, 10); }
void moment_float_dimension(benchmark::State& s) {
    // Slot 0 of MOMENT carries the dimension, here 1, so the routine returns moments for each of
    // 4000 runs and not for the array as a whole.
    run_routine(s, sf_moment, {&s_data::shared().square_f4.c}, 10, 0, &s_data::shared().dimension.c);
}
void value_locate_double(benchmark::State& s) {
    // The order matters: the sorted table of 100,000 entries comes first, then the 10 million
    // values to be located in it.
    run_routine(s, sf_value_locate, {&s_data::shared().sorted.c, &s_data::shared().values.c}, 1);
}

}  // namespace

BENCHMARK(sort_double)->Unit(benchmark::kMillisecond);
BENCHMARK(median_double)->Unit(benchmark::kMillisecond);
BENCHMARK(median_float)->Unit(benchmark::kMillisecond);
BENCHMARK(histogram_long)->Unit(benchmark::kMillisecond);
BENCHMARK(histogram_float_binsize)->Unit(benchmark::kMillisecond);
BENCHMARK(mean_float)->Unit(benchmark::kMillisecond);
BENCHMARK(stddev_float)->Unit(benchmark::kMillisecond);
BENCHMARK(moment_float)->Unit(benchmark::kMillisecond);
BENCHMARK(moment_float_dimension)->Unit(benchmark::kMillisecond);
BENCHMARK(value_locate_double)->Unit(benchmark::kMillisecond);
