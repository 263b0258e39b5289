// The MIN and MAX scans: strided runs, the NaN rules, first occurrences across parts.
#include "arrays/min_max.h"

#include "core/data_cell.h"
#include "core/tpool_plan.h"
#include "ops/op_context.h"
#include "routine_frame_util.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace tl::test {
namespace {

constexpr double nan_d = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_d = std::numeric_limits<double>::infinity();

TEST(MinMaxScan, StridedRunReportsSubscriptsIntoTheWholeArray) {
    std::vector<int32_t> x(20, 0);
    x[10] = 4;
    x[13] = 9;
    x[16] = 9;
    x[19] = 2;
    int32_t mn = 0, mx = 0;
    int64_t imn = -1, imx = -1;
    // Count 4, start 10 and stride 3 visit subscripts 10, 13, 16 and 19 with values 4, 9, 9 and 2.
    // The tie at 9 goes to the earlier subscript, and the results are positions in x, not visit
    // numbers.
    minmax_scan<i4>(4, x.data(), &mn, &mx, &imn, &imx, 0, 10, 3);
    EXPECT_EQ(mn, 2);
    EXPECT_EQ(imn, 19);
    EXPECT_EQ(mx, 9);
    EXPECT_EQ(imx, 13);
}

TEST(MinMaxScan, FloatingRulesWithAndWithoutTheNanFlag) {
    const std::vector<double> x{nan_d, -inf_d, 5, nan_d, 7};
    // The flag decides about infinities: at 0 just the NaN elements are skipped and -infinity at 1
    // is the minimum; at 1 infinities are skipped as well, leaving 5 at 2.
    struct s_case {
        int32_t nan;
        double min;
        int64_t min_at;
        double max;
        int64_t max_at;
    } cases[] = {{0, -inf_d, 1, 7, 4}, {1, 5, 2, 7, 4}};
    for (const s_case& c : cases) {
        double mn = 0, mx = 0;
        int64_t imn = -1, imx = -1;
        minmax_scan<f8>(5, x.data(), &mn, &mx, &imn, &imx, c.nan, 0, 1);
        EXPECT_EQ(mn, c.min);
        EXPECT_EQ(imn, c.min_at);
        EXPECT_EQ(mx, c.max);
        EXPECT_EQ(imx, c.max_at);
        // One extreme alone gives the same answer.
        double only = 0;
        int64_t at = -1;
        minmax_scan<f8>(5, x.data(), nullptr, &only, nullptr, &at, c.nan, 0, 1);
        EXPECT_EQ(only, c.max);
        EXPECT_EQ(at, c.max_at);
    }
    // Nothing usable: the NaN with every fraction bit set, subscripts at start.
    const std::vector<float> bad{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    float mn = 0, mx = 0;
    int64_t imn = -1, imx = -1;
    minmax_scan<f4>(2, bad.data(), &mn, &mx, &imn, &imx, 1, 0, 1);
    // NaN never equals itself, so the bit patterns are compared.
    EXPECT_EQ(std::bit_cast<uint32_t>(mn), 0x7fffffffu);
    EXPECT_EQ(std::bit_cast<uint32_t>(mx), 0x7fffffffu);
    EXPECT_EQ(imn, 0);
    EXPECT_EQ(imx, 0);
}

TEST(MinMaxScan, OrderFollowsTheType) {
    // Read as signed, 4294967295 would be -1 and lose to 1; the i4 case below has that very pair.
    const std::vector<uint32_t> u{4294967295u, 1};
    uint32_t umax = 0;
    minmax_scan<u4>(2, u.data(), nullptr, &umax, nullptr, nullptr, 0, 0, 1);
    EXPECT_EQ(umax, 4294967295u);
    const std::vector<int32_t> s{-1, 1};
    int32_t smax = 0;
    minmax_scan<i4>(2, s.data(), nullptr, &smax, nullptr, nullptr, 0, 0, 1);
    EXPECT_EQ(smax, 1);
    // An empty run: zero values, subscripts at start.
    int32_t mn = 7;
    int64_t at = -1;
    minmax_scan<i4>(0, s.data(), &mn, nullptr, &at, nullptr, 0, 5, 1);
    EXPECT_EQ(mn, 0);
    EXPECT_EQ(at, 5);
}

// Long contiguous runs against a plain reference scan: ties, NaN and infinities anywhere.
TEST(MinMaxScan, LongRunsMatchThePlainRule) {
    std::vector<double> x(5000);
    // A fixed seed, so a failure repeats. The unsigned arithmetic wraps modulo 2^64, and the shift
    // keeps the upper 31 bits.
    uint64_t state = 12345;
    for (double& v : x) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const uint32_t r = uint32_t(state >> 33);
        // Values run from -40 to 56, so 5000 elements hold many ties. The infinity test comes last
        // and wins where r is a multiple of both 89 and 83.
        v = double(r % 97) - 40;
        if (r % 89 == 0) v = nan_d;
        if (r % 83 == 0) v = (r & 1) ? inf_d : -inf_d;
    }
    for (int32_t nan : {0, 1}) {
        double rmin = 0, rmax = 0;
        int64_t imin = -1, imax = -1;
        // A negative subscript marks that no usable element has been met yet, and the strict
        // comparisons keep the first of equal extremes.
        for (int64_t j = 0; j < int64_t(x.size()); ++j) {
            const double v = x[size_t(j)];
            if (std::isnan(v) || (nan && std::isinf(v))) continue;
            if (imin < 0 || v < rmin) rmin = v, imin = j;
            if (imax < 0 || v > rmax) rmax = v, imax = j;
        }
        double mn = 0, mx = 0;
        int64_t jmn = -1, jmx = -1;
        minmax_scan<f8>(int64_t(x.size()), x.data(), &mn, &mx, &jmn, &jmx, nan, 0, 1);
        EXPECT_EQ(mn, rmin);
        EXPECT_EQ(jmn, imin);
        EXPECT_EQ(mx, rmax);
        EXPECT_EQ(jmx, imax);
    }
    // The first of equal extremes, the second one in a later block.
    std::vector<int64_t> w(2000, 5);
    w[700] = 9;
    w[1900] = 9;
    w[300] = -9;
    w[1500] = -9;
    int64_t lo = 0, hi = 0, ilo = -1, ihi = -1;
    minmax_scan<i8>(2000, w.data(), &lo, &hi, &ilo, &ihi, 0, 0, 1);
    EXPECT_EQ(ilo, 300);
    EXPECT_EQ(ihi, 700);
}

// Long arrays through minmax_core with the process-wide pool on 8 threads.
struct MinMaxCore : ArrayRoutineTest {
    // The thread count is process-wide, so the earlier one is kept and put back for the tests that
    // follow.
    int32_t saved = 0;
    void SetUp() override {
        ArrayRoutineTest::SetUp();
        saved = tpool_threads_in_use();
        tpool_set_threads_in_use(8);
    }
    void TearDown() override { tpool_set_threads_in_use(saved); }
};

TEST_F(MinMaxCore, EightPartsFindTheOnlyExtremeWhereverItLies) {
    int32_t parts = 0;
    int64_t chunk = 0;
    // The plan is pinned down first because the positions below are built from chunk. Seven parts
    // of 1000064 cover 7000448 elements and the eighth gets the remaining 999552.
    ASSERT_TRUE(tpool_plan_row(tpool_plan_table[size_t(TPOOL_PLAN_MINMAX)], 8, 8000000, &parts, &chunk));
    EXPECT_EQ(parts, 8);
    EXPECT_EQ(chunk, 1000064);
    c_data b;
    b.make_vector(BYTE, 8000000, false);
    auto* v = static_cast<uint8_t*>(b.address());
    // The first element, both sides of the border between parts one and two, a spot inside part
    // six, and the last element.
    for (int64_t where : {int64_t(0), chunk - 1, chunk, 5 * chunk + 17, int64_t(7999999)}) {
        v[where] = 255;
        c_data mx, imx, imn;
        minmax_core(default_op_context(), b, nullptr, &mx, &imn, &imx, 0, 0, false);
        EXPECT_EQ(mx.value.u1, 255);
        EXPECT_EQ(to_i8(imx), where);
        // The other elements are 0, so the minimum is the first 0: subscript 1 when the 255 stands
        // at 0.
        EXPECT_EQ(to_i8(imn), where == 0 ? 1 : 0);
        // Back to 0, so the next round has a single 255 again and the array is flat for the last
        // check.
        v[where] = 0;
        imx.undef();
        imn.undef();
    }
    c_data flat, at;
    minmax_core(default_op_context(), b, nullptr, &flat, nullptr, &at, 0, 0, false);
    EXPECT_EQ(to_i8(at), 0);
    b.undef();
}

TEST_F(MinMaxCore, TheExtremeTwiceInTwoPartsGivesTheFirst) {
    c_data d;
    d.make_vector(DOUBLE, 1000000, false);
    auto* v = static_cast<double*>(d.address());
    // Both extremes occur twice and far apart, so combining the parts must prefer the lower
    // subscript, whichever part ends first.
    v[999000] = 3;
    v[400000] = 3;
    v[10] = -1;
    v[900000] = -1;
    c_data mn, mx, imn, imx;
    minmax_core(default_op_context(), d, &mn, &mx, &imn, &imx, 0, 0, false);
    EXPECT_EQ(mx.value.f8, 3.0);
    EXPECT_EQ(to_i8(imx), 400000);
    EXPECT_EQ(mn.value.f8, -1.0);
    EXPECT_EQ(to_i8(imn), 10);
    // A part of NaN only is skipped when the parts are combined.
    for (int64_t i = 0; i < 500000; ++i) v[i] = nan_d;
    // The fill also wiped the -1 at 10, leaving 900000 as its one remaining place.
    minmax_core(default_op_context(), d, &mn, nullptr, &imn, nullptr, 0, 0, false);
    EXPECT_EQ(mn.value.f8, -1.0);
    EXPECT_EQ(to_i8(imn), 900000);
    for (c_data* c : {&d, &mn, &mx, &imn, &imx}) c->undef();
}

TEST_F(MinMaxCore, EqualTextsKeepSubscriptZero) {
    c_data s;
    s.make_vector(STRING, 20000, false);
    auto* t = static_cast<c_string<32>*>(s.address());
    for (int64_t i = 0; i < 20000; ++i) t[i].assign("same", 4);
    c_data mn, mx, imn, imx;
    minmax_core(default_op_context(), s, &mn, &mx, &imn, &imx, 0, 0, false);
    EXPECT_EQ(to_i8(imn), 0);
    EXPECT_EQ(to_i8(imx), 0);
    // The last letter makes "samf" sort above "same"; of its two copies the one at 12000 comes
    // first.
    t[15000].assign("samf", 4);
    t[12000].assign("samf", 4);
    minmax_core(default_op_context(), s, nullptr, &mx, nullptr, &imx, 0, 0, false);
    EXPECT_EQ(to_i8(imx), 12000);
    for (c_data* c : {&s, &mn, &mx, &imn, &imx}) c->undef();
}

}  // namespace
}  // namespace tl::test
