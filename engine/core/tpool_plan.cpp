#include "tpool_plan.h"

#include <atomic>
#include <bit>

namespace tl {

namespace {

// A run of equal part limits; times 0 fills the rest of the row.
struct s_plan_run {
    uint8_t times;
    uint16_t limit;
};

// One template, repeated over rows first..last.
struct s_plan_template {
    int first;
    int last;
    uint16_t shift;
    s_plan_run runs[6];
};

constexpr s_plan_template plan_templates[] = {
    {0, 15, 16, {{0, 1}}},
    // Element-wise operators and conversions: every part gets at least 32768 elements, below
    // which waking a worker costs about what the part saves (measured on a 15-core machine,
    // loaded and idle); past that as many parts as threads.
    {16, 31, 15, {{1, 1}, {1, 2}, {1, 4}, {1, 8}, {1, 16}, {0, 64}}},  // unary operators
    {32, 47, 15, {{1, 1}, {1, 2}, {1, 4}, {1, 8}, {1, 16}, {0, 64}}},  // binary operators
    {48, 60, 16, {{1, 2}, {1, 4}, {6, 8}, {0, 4}}},
    {61, 72, 16, {{2, 1}, {2, 2}, {2, 4}, {0, 8}}},      // MIN and MAX by type
    {73, 73, 8, {{0, 8}}},                               // STRING
    // TOTAL and PRODUCT, one row per type code.
    {74, 75, 14, {{1, 6}, {0, 8}}},                      // BYTE, SBYTE
    {76, 76, 14, {{2, 6}, {8, 8}, {0, 6}}},              // UINT
    {77, 77, 14, {{1, 6}, {9, 8}, {0, 6}}},              // INT
    {78, 78, 14, {{2, 6}, {6, 8}, {1, 6}, {0, 4}}},      // ULONG
    {79, 80, 14, {{1, 6}, {7, 8}, {0, 4}}},              // LONG, FLOAT
    {81, 81, 14, {{2, 6}, {5, 8}, {0, 4}}},              // DOUBLE
    {82, 82, 14, {{2, 6}, {5, 8}, {1, 3}, {0, 4}}},      // ULONG64
    {83, 83, 14, {{1, 6}, {6, 8}, {1, 3}, {0, 4}}},      // LONG64
    {84, 84, 14, {{7, 8}, {1, 3}, {0, 4}}},              // COMPLEX
    {85, 85, 14, {{1, 6}, {5, 8}, {0, 4}}},              // DCOMPLEX
    {86, 101, 10, {{1, 2}, {2, 4}, {2, 8}, {1, 4}, {0, 8}}},  // WHERE by type
    // Transcendental element functions cost tens of operations an element: parts of 4096.
    {102, 102, 13, {{1, 2}, {1, 4}, {1, 8}, {1, 16}, {0, 64}}},
};

constexpr s_tpool_plan_table build_defaults() {
    s_tpool_plan_table table{};
    for (const s_plan_template& t : plan_templates) {
        s_tpool_plan_row row{};
        row[0] = t.shift;
        int column = 1;
        for (const s_plan_run& run : t.runs) {
            if (run.limit == 0) break;
            int end = run.times == 0 ? tpool_plan_columns : column + run.times;
            for (; column < end && column < tpool_plan_columns; ++column) row[column] = run.limit;
        }
        for (int r = t.first; r <= t.last; ++r) table[r] = row;
    }
    return table;
}

constexpr s_tpool_plan_table default_table = build_defaults();

// Every row is covered and every limit is at least 1, so planning never divides by zero.
constexpr bool table_complete() {
    for (const s_tpool_plan_row& row : default_table)
        for (int k = 1; k < tpool_plan_columns; ++k)
            if (row[k] == 0) return false;
    return true;
}
static_assert(table_complete());

std::atomic<int32_t> threads_in_use{1};

}  // namespace

s_tpool_plan_table tpool_plan_table = default_table;

s_tpool_plan_table tpool_plan_defaults() { return default_table; }

void tpool_plan_table_fill(s_tpool_plan_table& table) { table = default_table; }

void tpool_plan_table_fill() { tpool_plan_table_fill(tpool_plan_table); }

int32_t tpool_threads_in_use() { return threads_in_use.load(std::memory_order_relaxed); }

void tpool_set_threads_in_use(int32_t threads) {
    threads_in_use.store(threads, std::memory_order_relaxed);
}

bool tpool_plan_row(const s_tpool_plan_row& row, uint32_t threads, int64_t n, int32_t* parts,
                    int64_t* chunk) {
    int64_t m = n >> (row[0] & 63);
    if (m <= 0) return false;
    int k = std::bit_width(uint64_t(m)) - 1;  // floor(log2 m)
    if (k > 30) k = 30;
    int64_t p = row[k + 1];
    uint16_t t = uint16_t(threads);
    if (t < p) p = t;
    if (p < 1) p = 1;  // a thread count of 0 still plans one part
    int64_t c = ((n / p + 1) & ~int64_t(63)) + 64;
    if ((p - 1) * c >= n) --p;
    *parts = int32_t(p);
    *chunk = c;
    return true;
}

void tpool_plan(int32_t plan_class, int64_t n, int32_t* parts, int64_t* chunk) {
    // A class past the table (a type code with no row of its own) gets no plan.
    if (plan_class < 0 || plan_class >= tpool_plan_rows) return;
    tpool_plan_row(tpool_plan_table[plan_class], uint32_t(tpool_threads_in_use()), n, parts, chunk);
}

}  // namespace tl
