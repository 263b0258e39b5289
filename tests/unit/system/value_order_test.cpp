// Sorting the plain types in place: NaN of either sign goes last, the other elements in order,
// and nothing is read or written outside the range (the sanitizer build runs this too).
#include "system/value_order.h"

#include "core/data_cell.h"
#include "core/type_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace tl::test {
namespace {

// Returns a copy, so a result taken before a second sort of the same cell keeps its order.
std::vector<double> doubles_of(c_data& cell) {
    const auto* p = static_cast<const double*>(cell.address());
    return std::vector<double>(p, p + cell.n_elements());
}

void fill(c_data& cell, const std::vector<double>& values) {
    cell.make_vector(DOUBLE, int64_t(values.size()), false);
    auto* p = static_cast<double*>(cell.address());
    for (size_t i = 0; i < values.size(); ++i) p[i] = values[i];
}

TEST(ValueOrder, NaNOfEitherSignSortsLastWhateverTheMix) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        const size_t n = 1 + random() % 300;  // past the insertion-sort runs into the introsort
        std::vector<double> values(n);
        size_t nans = 0;
        for (double& v : values) {
            const unsigned pick = random() % 4;
            // About a quarter of the elements are NaN, a quarter are negated NaN, and the rest are
            // whole numbers from -25 to 24, so longer rounds contain many equal values.
            v = pick == 0 ? nan : pick == 1 ? -nan : double(int(random() % 50) - 25);
            nans += std::isnan(v) ? 1 : 0;
        }
        c_data cell;
        fill(cell, values);
        sort_plain_prefix(cell, int64_t(n), false);
        const std::vector<double> sorted = doubles_of(cell);
        for (size_t i = 0; i + nans < n; ++i) {
            EXPECT_FALSE(std::isnan(sorted[i]));
            if (i > 0) {
                EXPECT_LE(sorted[i - 1], sorted[i]);
            }
        }
        for (size_t i = n - nans; i < n; ++i) EXPECT_TRUE(std::isnan(sorted[i]));
        // Passing true reverses the order completely, so the NaNs now come first. The cell is
        // already sorted upward at this point.
        sort_plain_prefix(cell, int64_t(n), true);
        const std::vector<double> reversed = doubles_of(cell);
        for (size_t i = 0; i < nans; ++i) EXPECT_TRUE(std::isnan(reversed[i]));
        // Starts one past the first number because a comparison with NaN is false and would fail
        // the check.
        for (size_t i = nans + 1; i < n; ++i) EXPECT_GE(reversed[i - 1], reversed[i]);
        cell.undef();
    }
}

// Only 5, 4, 3 are sorted; 2 and 1 stay behind them although they are smaller.
TEST(ValueOrder, OnlyThePrefixMoves) {
    c_data cell;
    fill(cell, {5, 4, 3, 2, 1});
    sort_plain_prefix(cell, 3, false);
    EXPECT_EQ(doubles_of(cell), (std::vector<double>{3, 4, 5, 2, 1}));
    cell.undef();
}

// Neighbours are collapsed when equal, and NaN does not equal itself, so both NaNs stay and seven
// values become five. The 3 remains after them, which shows that the input is taken in its given
// order and not sorted first.
TEST(ValueOrder, DistinctRunsKeepEveryNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    c_data cell;
    fill(cell, {1, 1, 2, nan, nan, 3, 3});
    c_data out;
    distinct_values(cell, out);
    const std::vector<double> kept = doubles_of(out);
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_EQ(kept[0], 1);
    EXPECT_EQ(kept[1], 2);
    EXPECT_TRUE(std::isnan(kept[2]) && std::isnan(kept[3]));
    EXPECT_EQ(kept[4], 3);
    cell.undef();
    out.undef();
}

// The distance between the two extremes does not fit in 64 bits, so an ordering based on
// subtraction would fail here. The checks read through p because the sort works within the cell's
// own buffer.
TEST(ValueOrder, IntegerExtremesAndTheSortableTypes) {
    c_data cell;
    cell.make_vector(LONG64, 3, false);
    auto* p = static_cast<int64_t*>(cell.address());
    p[0] = std::numeric_limits<int64_t>::max();
    p[1] = std::numeric_limits<int64_t>::min();
    p[2] = 0;
    sort_plain_prefix(cell, 3, false);
    EXPECT_EQ(p[0], std::numeric_limits<int64_t>::min());
    EXPECT_EQ(p[2], std::numeric_limits<int64_t>::max());
    cell.undef();
    for (int32_t type : {BYTE, SBYTE, UINT, INT, ULONG, LONG, FLOAT, DOUBLE, ULONG64, LONG64})
        EXPECT_TRUE(is_plain_sortable(type));
    for (int32_t type : {COMPLEX, DCOMPLEX, STRING, STRUCT, POINTER, OBJREF}) EXPECT_FALSE(is_plain_sortable(type));
}

}  // namespace
}  // namespace tl::test
