// The subscript sort: ordered results for consistent predicates over many shapes of data, and
// for predicates that contradict themselves a permutation of the subscripts in finite time.
#include "arrays/sort.h"
#include "arrays/sort_comparators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace tl::test {
namespace {

// Takes its own copy, so the caller's order survives the sort. Sorted, the copy must read 0, 1, 2
// and so on; a lost, doubled or foreign subscript breaks that at some position.
template <class I>
bool is_permutation_of_subscripts(std::vector<I> index) {
    std::sort(index.begin(), index.end());
    for (size_t i = 0; i < index.size(); ++i)
        if (index[i] != I(i)) return false;
    return true;
}

TEST(SortIndices, OrdersKeysOfManyShapes) {
    // The fixed seed gives the same keys on each run, so a failure can be repeated.
    std::mt19937 random(11);
    for (int64_t n : {0, 1, 2, 3, 16, 17, 100, 5000}) {
        for (int shape = 0; shape < 4; ++shape) {
            std::vector<int32_t> key(static_cast<size_t>(n));
            for (int64_t i = 0; i < n; ++i)
                key[size_t(i)] = shape == 0 ? int32_t(random() % 7)          // many duplicates
                                 : shape == 1 ? int32_t(i)                      // sorted
                                 : shape == 2 ? int32_t(n - i)                  // reversed
                                              : int32_t(random());              // distinct
            std::vector<int64_t> index(static_cast<size_t>(n));
            std::iota(index.begin(), index.end(), 0);
            sort_indices(index.data(), n, sort_ascending<i4, int64_t>{key.data()});
            // Equal neighbours pass, as the many-duplicates shape needs. For n of 0 or 1 the loop
            // has no pair to compare and the permutation check alone counts.
            for (int64_t i = 1; i < n; ++i) ASSERT_LE(key[size_t(index[i - 1])], key[size_t(index[i])]);
            ASSERT_TRUE(is_permutation_of_subscripts(index));
        }
    }
}

TEST(SortIndices, ContradictoryPredicatesStayInsideAndEnd) {
    for (int64_t n : {2, 17, 300, 3000}) {
        std::vector<int32_t> index(static_cast<size_t>(n));
        std::iota(index.begin(), index.end(), 0);
        // This predicate puts a before b and b before a at once, so no order can be expected, just
        // that each subscript is still there once.
        sort_indices(index.data(), n, [](int32_t, int32_t) { return true; });
        EXPECT_TRUE(is_permutation_of_subscripts(index));
        std::mt19937 random(5);
        // The generator is captured by reference, so its state moves on with each comparison, and
        // the same pair can get different answers.
        sort_indices(index.data(), n, [&random](int32_t, int32_t) { return (random() & 1) != 0; });
        EXPECT_TRUE(is_permutation_of_subscripts(index));
    }
}

}  // namespace
}  // namespace tl::test
