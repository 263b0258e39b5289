// The dimension kernels of MOMENT: complex arithmetic with the stored (rounded) mean, planes above
// the order left alone, NaN elements left out per line.
#include "arrays/moment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tl::test {
namespace {

TEST(MomentKernel, ComplexLineGivesComplexVariance) {
    const std::vector<s_complex> x{{1, 1}, {-1, -1}};
    std::vector<s_complex> planes(4, s_complex{7, 7});
    std::vector<s_complex> sdev(1);
    s_moment_args p{};
    p.inner = 1;
    p.len = 2;
    p.outer = 1;
    p.order = 2;
    p.input = x.data();
    p.planes = planes.data();
    p.sdev = sdev.data();
    kernel_args k{};
    k.extra = reinterpret_cast<uint64_t>(&p);
    moment_kernel<c4, c4>(&k);
    EXPECT_EQ(planes[0].re, 0.0f);
    EXPECT_EQ(planes[0].im, 0.0f);
    EXPECT_EQ(planes[1].re, 0.0f);
    EXPECT_EQ(planes[1].im, 4.0f);
    EXPECT_FLOAT_EQ(sdev[0].re, std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(sdev[0].im, std::sqrt(2.0f));
    EXPECT_EQ(planes[2].re, 7.0f);  // above the order: untouched
}

TEST(MomentKernel, RealLinesAlongTheOuterDimensionWithNanLeftOut) {
    // Two lines of three along the second dimension of a [2, 3] array.
    const float nan = std::nanf("");
    const std::vector<float> x{1, 10, nan, 20, 3, 30};
    std::vector<float> planes(8, -1);
    std::vector<float> mdev(2);
    s_moment_args p{};
    p.inner = 2;
    p.len = 3;
    p.outer = 1;
    p.nan = 1;
    p.order = 4;
    p.input = x.data();
    p.planes = planes.data();
    p.mdev = mdev.data();
    kernel_args k{};
    k.extra = reinterpret_cast<uint64_t>(&p);
    moment_kernel<f4, f4>(&k);
    EXPECT_EQ(planes[0], 2.0f);
    EXPECT_EQ(planes[1], 20.0f);
    EXPECT_EQ(planes[2], 2.0f);
    EXPECT_EQ(planes[3], 100.0f);
    EXPECT_EQ(mdev[0], 1.0f);
    EXPECT_NEAR(planes[4], 0.0f, 1e-7);
    EXPECT_FLOAT_EQ(planes[6], -2.75f);
    EXPECT_FLOAT_EQ(planes[7], float(2.0 / 3.0 - 3.0));  // w = -1, 0, 1
}

}  // namespace
}  // namespace tl::test
