// Work planning: how many parts a long element loop is cut into, and how long each part is.
#pragma once

#include <array>
#include <cstdint>

namespace tl {

// One row per operation class; entry 0 is a shift s, entry k (1..31) the largest number of
// parts for loops with floor(log2(n >> s)) = k - 1 (entry 31 for all larger loops).
inline constexpr int tpool_plan_rows = 103;
inline constexpr int tpool_plan_columns = 32;
using s_tpool_plan_row = std::array<uint16_t, tpool_plan_columns>;
using s_tpool_plan_table = std::array<s_tpool_plan_row, tpool_plan_rows>;

// Operation classes that callers name; per-type classes add the type code.
enum : int32_t {
    TPOOL_PLAN_UNARY = 16,
    TPOOL_PLAN_BINARY = 32,
    TPOOL_PLAN_MINMAX = 61,   // + type code 0..11
    TPOOL_PLAN_STRING = 73,
    TPOOL_PLAN_TOTAL = 74,    // TOTAL and PRODUCT, + type code 0..11
    TPOOL_PLAN_WHERE = 86,    // WHERE, + type code 0..15
    TPOOL_PLAN_ELEMENT_FN = 102,  // element functions of many operations each (SIN, EXP, ...)
};

// The process-wide table. It holds the default contents from the start, so planning is
// sound even before host detection has (re)filled it.
extern s_tpool_plan_table tpool_plan_table;

// The table's contents, built from the row templates; needs no host facts.
s_tpool_plan_table tpool_plan_defaults();
// Fills a table with the default contents (host detection calls the second form at start-up).
void tpool_plan_table_fill(s_tpool_plan_table& table);
void tpool_plan_table_fill();

// Threads that work may be split over, as the planner reads it (the host record's thread
// count: set after host detection, by -ncpu and by the processor settings).
int32_t tpool_threads_in_use();
void tpool_set_threads_in_use(int32_t threads);

// Plans n elements by one row for the given thread count (read as an unsigned 16-bit number).
// Returns false and writes nothing when n is too small for the row.
bool tpool_plan_row(const s_tpool_plan_row& row, uint32_t threads, int64_t n, int32_t* parts,
                    int64_t* chunk);

// Plans n elements of an operation class with the process-wide table and thread count.
// Writes nothing when n is too small (or the class has no row): the caller then runs the
// loop as one part without the pool.
void tpool_plan(int32_t plan_class, int64_t n, int32_t* parts, int64_t* chunk);

}  // namespace tl
