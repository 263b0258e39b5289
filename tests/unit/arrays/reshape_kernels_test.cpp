// The kernels behind REVERSE, SHIFT, INTERPOLATE, LABEL_REGION and DILATE/ERODE, called directly.
#include "arrays/interpolate.h"
#include "arrays/label_region.h"
#include "arrays/morphology.h"
#include "arrays/reform_reverse.h"
#include "arrays/shift_rotate.h"

#include "core/type_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

namespace tl::test {
namespace {

TEST(ReverseKernels, InPlaceAlongTheSecondDimensionSwapsWholeRuns) {
    std::vector<int32_t> a(12);
    std::iota(a.begin(), a.end(), 0);  // 3 x 4: row r holds 3r .. 3r + 2
    s_reverse_geometry g{3, 4, 1, 4};
    // Run length 3, extent 4, one slab, 4 bytes an element. Two swaps do for four rows: 0 with 3,
    // then 1 with 2.
    kernel_args k{};
    k.count = 2;  // pairs of blocks
    k.a = a.data();
    k.result = &g;
    reverse_inplace_kernels[LONG](&k);
    EXPECT_EQ(a, (std::vector<int32_t>{9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2}));
}

TEST(ReverseKernels, CopyOfAnOddExtentKeepsTheMiddleAndSlabsStaySeparate) {
    std::vector<double> s{0, 1, 2, 3, 4, 10, 11, 12, 13, 14}, d(10, -1);
    // Runs of one element, extent 5, two slabs, 8 bytes an element. The middle values 2 and 12
    // keep their places but must still be copied, since d starts at -1.
    s_reverse_geometry g{1, 5, 2, 8};
    kernel_args k{};
    k.count = 2;  // slabs
    k.a = s.data();
    k.b = d.data();
    k.result = &g;
    reverse_copy_kernels[DOUBLE](&k);
    EXPECT_EQ(d, (std::vector<double>{4, 3, 2, 1, 0, 14, 13, 12, 11, 10}));
    // A type may have no kernel in a table, so an entry needs a null check before it is called.
    EXPECT_EQ(reverse_copy_kernels[STRING], nullptr);
    EXPECT_NE(reverse_inplace_kernels[STRUCT], nullptr);
}

TEST(ShiftPlane, RowsAndColumnsMoveCircularlyAndNoRowsWriteNothing) {
    const std::vector<int32_t> s{0, 1, 2, 3, 4, 5};  // 3 x 2
    std::vector<int32_t> t(6, -1);
    shift_plane_params p{s.data(), t.data(), 3, 2, 4, 1, 1, nullptr};
    kernel_args k{};
    k.a = &p;
    shift_kernel_table[LONG](&k);
    // k.count is still 0 from the value initialisation, so no row may be written.
    EXPECT_EQ(t, std::vector<int32_t>(6, -1));
    k.count = 2;
    shift_kernel_table[LONG](&k);
    // Elements move up by one column and one row, wrapping round: t[0] comes from s[2 + 3 * 1] =
    // 5.
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y) EXPECT_EQ(t[size_t(x + 3 * y)], s[size_t((x + 2) % 3 + 3 * ((y + 1) % 2))]);
    EXPECT_EQ(shift_kernel_table[POINTER], nullptr);
}

TEST(MorphologyBox, AnyOriginGivesTheWindowsThatFitWithoutOverflow) {
    struct row {
        int64_t n, m, origin, first, last;
    };
    constexpr int64_t big = std::numeric_limits<int64_t>::max(), small = std::numeric_limits<int64_t>::min();
    // With n = 4 and m = 3, an origin of 1 allows positions 1 to 4 - 3 + 1 = 2, an origin of 3 is
    // cut to the last position 3, and 4 leaves none. For the largest origin that same sum would
    // overflow.
    const row rows[] = {
        {4, 3, 1, 1, 2},  {4, 3, 0, 0, 1},  {4, 4, 2, 2, 2}, {4, 3, 3, 3, 3},
        {4, 3, -10, 0, -1}, {4, 3, small, 0, -1}, {4, 3, big, 0, -1}, {4, 3, 4, 0, -1},
    };
    for (const row& r : rows) {
        const s_box_range b = box_range(r.n, r.m, r.origin);
        // An empty range is any with first above last; its exact bounds are left open.
        if (r.last < r.first) {
            EXPECT_GT(b.first, b.last) << r.origin;
        } else {
            EXPECT_EQ(b.first, r.first) << r.origin;
            EXPECT_EQ(b.last, r.last) << r.origin;
        }
    }
}

// One coordinate on the FLOAT samples 10, 20, 30, with and without MISSING = -1.
std::vector<float> sample_1d(const std::vector<double>& x, const float* missing) {
    const std::vector<float> s{10, 20, 30};
    std::vector<float> out(x.size(), 0);
    s_interp_params p{};
    p.source = s.data();
    p.result = out.data();
    p.extent_x = 3;
    p.stride_x = 1;
    p.count_x = int64_t(x.size());
    p.x = x.data();
    p.missing = missing;
    kernel_args k{};
    k.count = int64_t(x.size());
    k.extra = reinterpret_cast<uint64_t>(&p);
    interp_1d_table[FLOAT](&k);
    return out;
}

TEST(InterpolateClasses, NanInfinitiesAndHugeCoordinatesFallOnTheirSide) {
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    const std::vector<double> x{nan, inf, -inf, 9.3e18, -9.3e18, 0.5, 2.0, 2.5, 3.0};
    // Without MISSING the coordinates are clamped, NaN to the low end. 9.3e18 is above the largest
    // int64_t, about 9.22e18, so it must be sorted out before any conversion to that type.
    EXPECT_EQ(sample_1d(x, nullptr), (std::vector<float>{10, 30, 10, 30, 10, 15, 30, 30, 30}));
    const float missing = -1;
    // With MISSING the accepted range ends just below the extent 3: 2.5 still gives the last
    // sample, 3.0 does not.
    EXPECT_EQ(sample_1d(x, &missing), (std::vector<float>{-1, -1, -1, -1, -1, 15, 30, 30, -1}));
}

TEST(InterpolateClasses, CubicWeightsReproduceTheSamples) {
    for (double a : {-1.0, -0.5}) {
        // Weight 1 at distance 0 and 0 at distances 1 and 2 means that a coordinate on a sample
        // returns that sample.
        EXPECT_DOUBLE_EQ(cubic_weight(0, a), 1);
        EXPECT_DOUBLE_EQ(cubic_weight(1, a), 0);
        EXPECT_DOUBLE_EQ(cubic_weight(2, a), 0);
    }
}

TEST(LabelEquiv, UnionKeepsTheSmallerRootAndFindCompressesPaths) {
    c_label_equiv<uint16_t> t;
    t.parent = {0, 1, 2, 3, 4};
    EXPECT_EQ(t.unite(4, 3), 3);
    EXPECT_EQ(t.unite(3, 2), 2);
    // Joining 3 to 2 changes parent[3] alone; find(4) then walks 4, 3, 2 and points 4 straight at
    // 2.
    EXPECT_EQ(t.parent[4], 3);
    EXPECT_EQ(t.find(4), 2);
    EXPECT_EQ(t.parent[4], 2);
    // The roots are 1 and 2, so 2 goes under 1 and find(3) ends at 1.
    EXPECT_EQ(t.unite(1, 4), 1);
    EXPECT_EQ(t.find(3), 1);
}

}  // namespace
}  // namespace tl::test
