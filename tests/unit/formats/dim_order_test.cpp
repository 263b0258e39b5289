/*
 * Checks the in-place reversal of dimension lists, in which the caller gives the number of leading
 * elements to reverse and the rest must stay as they are.
 */
#include "formats/dim_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tl {
namespace {

struct s_reverse_case {
    int64_t n;
    std::vector<uint64_t> before;
    std::vector<uint64_t> after;
};

TEST(DimOrder, ReversesOnlyTheFirstNElements) {
    // Counts below the array's length show that the tail is untouched; 0 and 1 leave the whole
    // list alone.
    const s_reverse_case cases[] = {
        {0, {7, 8, 9}, {7, 8, 9}},
        {1, {7, 8, 9}, {7, 8, 9}},
        {2, {7, 8, 9}, {8, 7, 9}},
        {3, {7, 8, 9, 10}, {9, 8, 7, 10}},  // the middle element stays
        {4, {1, 2, 3, 4}, {4, 3, 2, 1}},
    };
    for (const s_reverse_case& c : cases) {
        std::vector<uint64_t> sizes = c.before;
        reverse_dims_size(c.n, sizes.data());
        EXPECT_EQ(sizes, c.after) << "n = " << c.n;
    }
}

TEST(DimOrder, EveryWidthReversesAlike) {
    // The -1 shows that the sign survives at both widths.
    int32_t narrow[] = {-1, 2, 3};
    int64_t wide[] = {-1, 2, 3};
    reverse_dims32(3, narrow);
    reverse_dims64(3, wide);
    EXPECT_EQ(narrow[0], 3);
    EXPECT_EQ(narrow[2], -1);
    EXPECT_EQ(wide[0], 3);
    EXPECT_EQ(wide[2], -1);
    reverse_dims32(-2, narrow);  // a negative count changes nothing
    EXPECT_EQ(narrow[0], 3);
}

}  // namespace
}  // namespace tl
