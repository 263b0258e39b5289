// TOTAL, PRODUCT, MIN, MAX, WHERE and the conversions called through their argument frames on a
// machine of their own whose worker pool has a thread per processor: 5e7 FLOAT and DOUBLE
// elements (a ramp of 1000 values), a BYTE mask of every third element.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "arrays/conversions.h"
#include "arrays/min_max.h"
#include "arrays/total.h"
#include "arrays/where.h"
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

// At this length the FLOAT vector takes 200 MB and each DOUBLE vector 400 MB.
constexpr int64_t size = 50'000'000;

// Owns one data cell: initialised on construction, undefined on destruction. Copying is deleted so
// that a cell is undefined by one wrapper only.
struct s_cell {
    c_data c;
    s_cell() { c.init(); }
    s_cell(const s_cell&) = delete;
    s_cell& operator=(const s_cell&) = delete;
    ~s_cell() { c.undef(); }
};

// hardware_concurrency may return 0 when the count is unknown; that becomes 1, so the pool is
// never asked for zero threads.
int32_t processors() {
    const int32_t n = int32_t(std::thread::hardware_concurrency());
    return n > 0 ? n : 1;
}

// Builds the machine on first use and keeps it for the rest of the run. The symbol table, the cell
// access hooks, the host figures and the thread count are all set before the constructor runs. The
// symbol table is static because it has to outlive this set-up code.
c_machine& machine() {
    static c_machine* m = [] {
        static c_symbol_table names;
        names.init(1024);
        install_global_symbols(&names);
        install_cell_access_hooks();
        // Supplies fixed figures in place of a query to the host. The lambda captures nothing;
        // processors() is a free function and can be called from it directly.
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

// The inputs of all benchmarks in this file, a little over 1 GB in total. The four vectors are
// made together, so even a filtered run of one benchmark allocates and fills them all.
struct s_data {
    s_cell f4, f8, near_one, mask;
    s_data() {
        f4.c.make_vector(FLOAT, size, true);
        f8.c.make_vector(DOUBLE, size, true);
        near_one.c.make_vector(DOUBLE, size, true);
        mask.c.make_vector(BYTE, size, true);
        auto* a = static_cast<float*>(f4.c.address());
        auto* b = static_cast<double*>(f8.c.address());
        auto* p = static_cast<double*>(near_one.c.address());
        auto* m = static_cast<uint8_t*>(mask.c.address());
        for (int64_t i = 0; i < size; ++i) {
            a[i] = float(i % 1000) * 0.001f;
            b[i] = double(i % 1000) * 0.001;
            // Factors just above 1 keep the product finite and away from zero. One period of 1000
            // adds about 0.0004995 to its logarithm; 50,000 periods give about 24.98, so the
            // product ends near 7e10. The plain ramp contains zeros and would give 0.
            p[i] = 1.0 + double(i % 1000) * 1e-9;
            // Sets elements 0, 3, 6 and so on, which makes 16,666,667 nonzero elements for WHERE
            // to find.
            m[i] = uint8_t(i % 3 == 0);
        }
    }
    static s_data& shared() {
        static s_data one;
        return one;
    }
};

// One call of a routine with positional values and keyword slots, result released each time.
struct s_call {
    // The vectors hold bare pointers and own nothing, so the cells behind them must outlive the
    // call object.
    std::vector<c_data*> args;
    std::vector<c_data*> slots;
    s_cell result;
    c_arg frame{};
    // The slots start as null pointers, which stands for keywords not given; the caller fills in
    // those it wants before run.
    s_call(std::vector<c_data*> positional, int32_t n_slots) : args(std::move(positional)), slots(size_t(n_slots)) {}
    // Fills the frame anew for each call, so nothing a routine left in these fields reaches the
    // next one. The result cell is the same one each time.
    void run(void (*routine)(c_arg&)) {
        frame.init();
        frame.n_args = int32_t(args.size());
        frame.args = args.data();
        frame.n_keywords = int32_t(slots.size());
        // data() of an empty vector need not be null, so the no-keyword case passes null
        // explicitly.
        frame.keywords = slots.empty() ? nullptr : slots.data();
        frame.result = &result.c;
        frame.machine = &machine();
        routine(frame);
    }
};

// The value for keywords that are merely switched on. The cell is static because the slots keep
// its address, and it is set to 1 again on each request.
c_data& flag_one() {
    static s_cell one;
    one.c.set_long(1);
    return one.c;
}

// Shared runner. A set_slot of -1 leaves all keywords out; otherwise it must be below n_slots, as
// it indexes the slot vector unchecked. with_output adds a second positional cell for the routine
// to write to.
void run_routine(benchmark::State& state, void (*routine)(c_arg&), c_data& x, int32_t n_slots, int32_t set_slot,
                 bool with_output) {
    // Called for its side effect: the machine is built before timing starts, not inside the first
    // measured call.
    machine();
    s_cell output;
    std::vector<c_data*> positional{&x};
    if (with_output) positional.push_back(&output.c);
    s_call call(positional, n_slots);
    if (set_slot >= 0) call.slots[size_t(set_slot)] = &flag_one();
    for (auto _ : state) {
        call.run(routine);
        // Reading the first word of the result keeps the call from being optimised away.
        benchmark::DoNotOptimize(call.result.c.value.words[0]);
    }
}

void total_float(benchmark::State& s) { run_routine(s, sf_total, s_data::shared().f4.c, 9, -1, false); }
void total_double(benchmark::State& s) { run_routine(s, sf_total, s_data::shared().f8.c, 9, -1, false); }
// Slot 8, the last of the nine, is the one switched on for the single-threaded rows.
void total_float_nothread(benchmark::State& s) { run_routine(s, sf_total, s_data::shared().f4.c, 9, 8, false); }
void total_double_nothread(benchmark::State& s) { run_routine(s, sf_total, s_data::shared().f8.c, 9, 8, false); }
// Slot 0 asks for running sums, so the result is as long as the input, not a single value.
void total_double_cumulative(benchmark::State& s) { run_routine(s, sf_total, s_data::shared().f8.c, 9, 0, false); }
void product_double(benchmark::State& s) { run_routine(s, sf_product, s_data::shared().near_one.c, 9, -1, false); }
// The extra positional cell receives the subscript of the extreme value, so this row includes the
// cost of tracking its position, which min_double leaves out.
void min_float_subscript(benchmark::State& s) { run_routine(s, sf_min, s_data::shared().f4.c, 5, -1, true); }
void max_double_subscript(benchmark::State& s) { run_routine(s, sf_max, s_data::shared().f8.c, 5, -1, true); }
void min_double(benchmark::State& s) { run_routine(s, sf_min, s_data::shared().f8.c, 5, -1, false); }
void where_byte(benchmark::State& s) { run_routine(s, sf_where, s_data::shared().mask.c, 7, -1, false); }
void fix_float(benchmark::State& s) { run_routine(s, sf_fix, s_data::shared().f4.c, 3, -1, false); }
void long_double(benchmark::State& s) { run_routine(s, sf_long, s_data::shared().f8.c, 0, -1, false); }
void double_float(benchmark::State& s) { run_routine(s, sf_double, s_data::shared().f4.c, 0, -1, false); }

}  // namespace

BENCHMARK(total_float)->Unit(benchmark::kMillisecond);
BENCHMARK(total_double)->Unit(benchmark::kMillisecond);
BENCHMARK(total_float_nothread)->Unit(benchmark::kMillisecond);
BENCHMARK(total_double_nothread)->Unit(benchmark::kMillisecond);
BENCHMARK(total_double_cumulative)->Unit(benchmark::kMillisecond);
BENCHMARK(product_double)->Unit(benchmark::kMillisecond);
BENCHMARK(min_float_subscript)->Unit(benchmark::kMillisecond);
BENCHMARK(max_double_subscript)->Unit(benchmark::kMillisecond);
BENCHMARK(min_double)->Unit(benchmark::kMillisecond);
BENCHMARK(where_byte)->Unit(benchmark::kMillisecond);
BENCHMARK(fix_float)->Unit(benchmark::kMillisecond);
BENCHMARK(long_double)->Unit(benchmark::kMillisecond);
BENCHMARK(double_float)->Unit(benchmark::kMillisecond);
