#include "core/tpool_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tl {
namespace {

// The table written as ranges of k = floor(log2(n >> shift)); a range with k_hi -1 runs to the end.
struct s_limit_range {
    int k_lo, k_hi;
    uint16_t limit;
};
struct s_row_case {
    int first_row, last_row;
    uint16_t shift;
    std::vector<s_limit_range> ranges;
};

const std::vector<s_row_case> row_cases = {
    {0, 15, 16, {{0, -1, 1}}},
    {16, 31, 15, {{0, 0, 1}, {1, 1, 2}, {2, 2, 4}, {3, 3, 8}, {4, 4, 16}, {5, -1, 64}}},
    {32, 47, 15, {{0, 0, 1}, {1, 1, 2}, {2, 2, 4}, {3, 3, 8}, {4, 4, 16}, {5, -1, 64}}},
    {48, 60, 16, {{0, 0, 2}, {1, 1, 4}, {2, 7, 8}, {8, -1, 4}}},
    {61, 72, 16, {{0, 1, 1}, {2, 3, 2}, {4, 5, 4}, {6, -1, 8}}},
    {73, 73, 8, {{0, -1, 8}}},
    {74, 75, 14, {{0, 0, 6}, {1, -1, 8}}},
    {76, 76, 14, {{0, 1, 6}, {2, 9, 8}, {10, -1, 6}}},
    {77, 77, 14, {{0, 0, 6}, {1, 9, 8}, {10, -1, 6}}},
    {78, 78, 14, {{0, 1, 6}, {2, 7, 8}, {8, 8, 6}, {9, -1, 4}}},
    {79, 80, 14, {{0, 0, 6}, {1, 7, 8}, {8, -1, 4}}},
    {81, 81, 14, {{0, 1, 6}, {2, 6, 8}, {7, -1, 4}}},
    {82, 82, 14, {{0, 1, 6}, {2, 6, 8}, {7, 7, 3}, {8, -1, 4}}},
    {83, 83, 14, {{0, 0, 6}, {1, 6, 8}, {7, 7, 3}, {8, -1, 4}}},
    {84, 84, 14, {{0, 6, 8}, {7, 7, 3}, {8, -1, 4}}},
    {85, 85, 14, {{0, 0, 6}, {1, 5, 8}, {6, -1, 4}}},
    {86, 101, 10, {{0, 0, 2}, {1, 2, 4}, {3, 4, 8}, {5, 5, 4}, {6, -1, 8}}},
    {102, 102, 13, {{0, 0, 2}, {1, 1, 4}, {2, 2, 8}, {3, 3, 16}, {4, -1, 64}}},
};

TEST(TpoolPlanTable, DefaultsMatchEveryRow) {
    s_tpool_plan_table table = tpool_plan_defaults();
    int covered = 0;
    for (const s_row_case& c : row_cases) {
        for (int row = c.first_row; row <= c.last_row; ++row, ++covered) {
            SCOPED_TRACE(row);
            EXPECT_EQ(table[row][0], c.shift);
            for (int k = 0; k <= 30; ++k) {
                uint16_t expected = 0;
                for (const s_limit_range& r : c.ranges)
                    if (k >= r.k_lo && (r.k_hi < 0 || k <= r.k_hi)) expected = r.limit;
                EXPECT_EQ(table[row][k + 1], expected) << "k " << k;
            }
        }
    }
    EXPECT_EQ(covered, tpool_plan_rows);
}

TEST(TpoolPlanTable, FillRestoresTheDefaults) {
    s_tpool_plan_table table{};
    tpool_plan_table_fill(table);
    EXPECT_EQ(table, tpool_plan_defaults());
    // The process-wide table is usable before host detection fills it.
    EXPECT_EQ(tpool_plan_table, tpool_plan_defaults());
    s_tpool_plan_table saved = tpool_plan_table;
    tpool_plan_table[32][5] = 77;
    tpool_plan_table_fill();
    EXPECT_EQ(tpool_plan_table, saved);
}

struct s_plan_case {
    int row;
    uint32_t threads;
    int64_t n;
    bool planned;
    int32_t parts;
    int64_t chunk;
};

const s_plan_case plan_cases[] = {
    // binary operators, shift 15: parts of at least 32768 elements, then one per thread
    {TPOOL_PLAN_BINARY, 8, 100000, true, 2, 50048},
    {TPOOL_PLAN_BINARY, 4, 100000, true, 2, 50048},
    {TPOOL_PLAN_BINARY, 8, 32767, false, 0, 0},
    {TPOOL_PLAN_BINARY, 8, 32768, true, 1, 32832},              // a 32K operator stays on one thread
    {TPOOL_PLAN_BINARY, 8, 4194304, true, 8, 524352},           // k 7: every thread
    {TPOOL_PLAN_BINARY, 15, 50000000, true, 15, 3333376},
    {TPOOL_PLAN_BINARY, 8, int64_t(1) << 62, true, 8, (int64_t(1) << 59) + 64},  // k capped at 30
    {TPOOL_PLAN_BINARY, 0, 100000, true, 1, 100032},            // no threads: one part
    {TPOOL_PLAN_BINARY, 65536 + 8, 100000, true, 2, 50048},     // read as 16 bits
    {TPOOL_PLAN_BINARY, 65536 + 8, 4194304, true, 8, 524352},
    {TPOOL_PLAN_BINARY, 8, 0, false, 0, 0},
    {TPOOL_PLAN_BINARY, 8, -5, false, 0, 0},
    // unary operators and conversions, the same limits
    {TPOOL_PLAN_UNARY, 8, 32767, false, 0, 0},
    {TPOOL_PLAN_UNARY, 8, 65536, true, 2, 32832},
    {TPOOL_PLAN_UNARY, 8, 1048576, true, 8, 131136},
    // transcendental element functions, shift 13: parts of at least 4096 elements
    {TPOOL_PLAN_ELEMENT_FN, 8, 8191, false, 0, 0},
    {TPOOL_PLAN_ELEMENT_FN, 8, 8192, true, 2, 4160},
    {TPOOL_PLAN_ELEMENT_FN, 15, 1048576, true, 15, 69952},
    // STRING: the chunk covers the loop with one part fewer
    {TPOOL_PLAN_STRING, 8, 256, true, 7, 64},
    {TPOOL_PLAN_STRING, 8, 10000, true, 8, 1280},
    // MIN and MAX on LONG: 1 part below 262144, 2 from there, 4 from 2^20, 8 from 2^22
    {TPOOL_PLAN_MINMAX + 5, 8, 262143, true, 1, 262208},
    {TPOOL_PLAN_MINMAX + 5, 8, 262144, true, 2, 131136},
    {TPOOL_PLAN_MINMAX + 5, 8, 1048576, true, 4, 262208},
    {TPOOL_PLAN_MINMAX + 5, 8, 4194304, true, 8, 524352},
    // TOTAL on COMPLEX, k 7 allows 3 parts
    {TPOOL_PLAN_TOTAL + 10, 8, 2097152, true, 3, 699072},
    // WHERE on BYTE, shift 10
    {TPOOL_PLAN_WHERE, 2, 1024, true, 2, 576},
    {TPOOL_PLAN_WHERE, 8, 1023, false, 0, 0},
};

TEST(TpoolPlan, RowCases) {
    s_tpool_plan_table table = tpool_plan_defaults();
    for (const s_plan_case& c : plan_cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " threads " << c.threads << " n " << c.n);
        int32_t parts = -99;
        int64_t chunk = -99;
        bool planned = tpool_plan_row(table[c.row], c.threads, c.n, &parts, &chunk);
        EXPECT_EQ(planned, c.planned);
        if (c.planned) {
            EXPECT_EQ(parts, c.parts);
            EXPECT_EQ(chunk, c.chunk);
            // The parts cover the loop (the one-fewer rule is applied once, so a few
            // trailing parts may still find no elements: the pool then runs fewer).
            EXPECT_GE(int64_t(parts) * chunk, c.n);
            EXPECT_EQ(chunk % 64, 0);
        } else {
            EXPECT_EQ(parts, -99);
            EXPECT_EQ(chunk, -99);
        }
    }
}

TEST(TpoolPlan, UsesTheProcessTableAndThreadCount) {
    int32_t saved = tpool_threads_in_use();
    struct {
        int32_t threads;
        int32_t parts;
        int64_t chunk;
    } cases[] = {{8, 8, 524352}, {3, 3, 1398144}, {1, 1, 4194368}};
    for (auto& c : cases) {
        tpool_set_threads_in_use(c.threads);
        int32_t parts = 0;
        int64_t chunk = 0;
        tpool_plan(TPOOL_PLAN_BINARY, 4194304, &parts, &chunk);
        EXPECT_EQ(parts, c.parts) << c.threads;
        EXPECT_EQ(chunk, c.chunk) << c.threads;
    }
    // Classes without a row (and small loops) leave the caller's one-part defaults.
    tpool_set_threads_in_use(8);
    for (int32_t plan_class : {-1, tpool_plan_rows, 130}) {
        int32_t parts = 1;
        int64_t chunk = 100000;
        tpool_plan(plan_class, 100000, &parts, &chunk);
        EXPECT_EQ(parts, 1);
        EXPECT_EQ(chunk, 100000);
    }
    tpool_set_threads_in_use(saved);
}

}  // namespace
}  // namespace tl
