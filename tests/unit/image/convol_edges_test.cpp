// Where CONVOL footprint positions land: one coordinate by each edge code, and the 2-D and N-D
// linear indices built from it.
#include "image/convol_edges.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace tl {
namespace {

// All three markers are negative, so the sign of a mapped index tells a data position from an
// outside one; ListedPositions pins them as -1, -2 and -6.
constexpr int64_t O = convol_outside;
constexpr int64_t C = convol_outside_constant;
constexpr int64_t Z = convol_outside_zero;

struct s_edge_row {
    convol_edge code;
    int64_t n;
    std::vector<int64_t> want;  // for i = -n .. 2n - 1
};

TEST(ConvolEdgeIndex, EveryCodeOverOneFoldEachSide) {
    // Mirror repeats the edge element: for n = 5, i = -1 maps to 0 and i = -2 to 1, while i = 5
    // maps back to 4.
    const std::vector<s_edge_row> rows = {
        {CONVOL_EDGE_NONE, 1, {O, 0, O}},
        {CONVOL_EDGE_CONSTANT, 1, {C, 0, C}},
        {CONVOL_EDGE_MIRROR, 1, {0, 0, 0}},
        {CONVOL_EDGE_TRUNCATE, 1, {0, 0, 0}},
        {CONVOL_EDGE_WRAP, 1, {0, 0, 0}},
        {CONVOL_EDGE_ZERO, 1, {Z, 0, Z}},
        {CONVOL_EDGE_NONE, 5, {O, O, O, O, O, 0, 1, 2, 3, 4, O, O, O, O, O}},
        {CONVOL_EDGE_CONSTANT, 5, {C, C, C, C, C, 0, 1, 2, 3, 4, C, C, C, C, C}},
        {CONVOL_EDGE_MIRROR, 5, {4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 4, 3, 2, 1, 0}},
        {CONVOL_EDGE_TRUNCATE, 5, {0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4, 4, 4}},
        {CONVOL_EDGE_WRAP, 5, {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4}},
        {CONVOL_EDGE_ZERO, 5, {Z, Z, Z, Z, Z, 0, 1, 2, 3, 4, Z, Z, Z, Z, Z}},
        {CONVOL_EDGE_MIRROR, 2, {1, 0, 0, 1, 1, 0}},
        {CONVOL_EDGE_WRAP, 2, {0, 1, 0, 1, 0, 1}},
    };
    for (const s_edge_row& row : rows) {
        // One entry per i is needed, because the loop below indexes want with i + n without a
        // bounds check.
        ASSERT_EQ(int64_t(row.want.size()), 3 * row.n);
        for (int64_t i = -row.n; i < 2 * row.n; ++i)
            EXPECT_EQ(convol_edge_index(row.code, i, row.n), row.want[size_t(i + row.n)])
                << "code " << row.code << " n " << row.n << " i " << i;
    }
}

TEST(ConvolEdgeIndex, ListedPositions) {
    struct s_case {
        convol_edge code;
        int64_t i, n, want;
    };
    // The codes and markers are written as plain numbers here, so renumbering a constant fails
    // this test even where the named rows above still agree.
    const s_case cases[] = {
        {3, -1, 5, 0}, {3, 7, 5, 2}, {3, -3, 5, 2}, {3, 5, 5, 4}, {5, -1, 5, 4}, {5, 9, 5, 4}, {5, -5, 5, 0},
        {5, 5, 5, 0},  {4, 8, 5, 4}, {4, -3, 5, 0}, {1, 5, 5, -1}, {2, -1, 5, -2}, {6, 5, 5, -6}, {1, 4, 5, 4},
        {2, 4, 5, 4},  {6, 4, 5, 4},
    };
    for (const s_case& c : cases)
        EXPECT_EQ(convol_edge_index(c.code, c.i, c.n), c.want) << c.code << " " << c.i << " " << c.n;
}

// Codes 1, 2 and 6 test inside-ness with one unsigned comparison: no negative position passes,
// however far out.
TEST(ConvolEdgeIndex, MarkerCodesRefuseEveryNegativePosition) {
    // This is the tightest case for the unsigned comparison: the lowest position becomes 2^63,
    // just one above the largest possible extent, 2^63 - 1.
    const int64_t lowest = std::numeric_limits<int64_t>::min();
    const int64_t big = std::numeric_limits<int64_t>::max();
    for (convol_edge code : {CONVOL_EDGE_NONE, CONVOL_EDGE_CONSTANT, CONVOL_EDGE_ZERO}) {
        const int64_t marker = code == CONVOL_EDGE_NONE ? O : code == CONVOL_EDGE_CONSTANT ? C : Z;
        EXPECT_EQ(convol_edge_index(code, lowest, big), marker);
        EXPECT_EQ(convol_edge_index(code, -1, big), marker);
        // A position equal to the extent is already outside; the last one inside is the extent
        // less one.
        EXPECT_EQ(convol_edge_index(code, big, big), marker);
        EXPECT_EQ(convol_edge_index(code, big - 1, big), big - 1);
    }
}

TEST(ConvolIndex2d, XDecidesFirstThenY) {
    EXPECT_EQ(convol_index_2d(2, -1, 5, -1, 5), C);
    EXPECT_EQ(convol_index_2d(6, 1, 5, 5, 5), Z);
    EXPECT_EQ(convol_index_2d(1, 5, 5, 0, 5), O);
    EXPECT_EQ(convol_index_2d(3, 1, 5, 2, 5), 1 + 5 * 2);
    // Both coordinates wrap before the linear index is formed: x = -1 becomes 3 of 4, y = -1
    // becomes 2 of 3, giving 3 + 4 * 2 = 11.
    EXPECT_EQ(convol_index_2d(5, -1, 4, -1, 3), 3 + 4 * 2);
    EXPECT_EQ(convol_index_2d(3, 4, 4, 3, 3), 3 + 4 * 2);
    EXPECT_EQ(convol_index_2d(4, -2, 4, 7, 3), 0 + 4 * 2);
}

TEST(ConvolIndexNd, StridesGiveTheLinearIndexAndTheFirstOutsideDimensionDecides) {
    // The extents of the three dimensions come first, then their strides: 3 and 3 * 4 = 12 follow
    // the leading 1.
    const int64_t shape[] = {3, 4, 5, 1, 3, 12};
    // Inside the data the edge code must make no difference, so each code gives the same plain
    // index.
    for (convol_edge code = CONVOL_EDGE_NONE; code <= CONVOL_EDGE_ZERO; ++code)
        for (int64_t z = 0; z < 5; ++z)
            for (int64_t y = 0; y < 4; ++y)
                for (int64_t x = 0; x < 3; ++x) {
                    const int64_t p[] = {x, y, z};
                    EXPECT_EQ(convol_index_nd(code, 3, p, shape), x + 3 * y + 12 * z);
                }
    const int64_t wrapped[] = {-1, 4, -5};
    EXPECT_EQ(convol_index_nd(CONVOL_EDGE_WRAP, 3, wrapped, shape), 2 + 0 + 0);
    // Mirrored per dimension: 3 becomes 2, -2 becomes 1 and 5 becomes 4, so the index is 2 + 3 +
    // 48 = 53.
    const int64_t mirrored[] = {3, -2, 5};
    EXPECT_EQ(convol_index_nd(CONVOL_EDGE_MIRROR, 3, mirrored, shape), 2 + 3 * 1 + 12 * 4);
    // The first two dimensions are inside, so the marker has to come from the last one checked.
    const int64_t last_outside[] = {0, 0, 5};
    EXPECT_EQ(convol_index_nd(CONVOL_EDGE_ZERO, 3, last_outside, shape), Z);
    EXPECT_EQ(convol_index_nd(CONVOL_EDGE_NONE, 3, last_outside, shape), O);
    // Strides other than the dense ones are followed as given.
    const int64_t strided[] = {2, 2, 7, 100};
    // Position 1 stays and -1 is clamped to 0, so the index is 1 * 7 + 0 * 100.
    const int64_t q[] = {1, -1};
    EXPECT_EQ(convol_index_nd(CONVOL_EDGE_TRUNCATE, 2, q, strided), 7);
}

}  // namespace
}  // namespace tl
