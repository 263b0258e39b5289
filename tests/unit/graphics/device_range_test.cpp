/*
 * Checks the helpers that bring coordinates within device_range_limit on both sides of zero. Lines
 * are cut in place through their arguments, polygons are fitted into an s_device_polygon and
 * single values are clamped. A false result means that nothing is left to draw.
 */
#include "graphics/device_range.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tl::test {
namespace {

TEST(DeviceRange, LinesReachingFartherAreCutAlongThemselvesAndOthersKeepTheirBits) {
    double x0 = 9659.25, y0 = 6699.5, x1 = 1e30, y1 = 6699.5;
    ASSERT_TRUE(cut_to_device_range(x0, y0, x1, y1));
    EXPECT_EQ(x0, 9659.25);
    EXPECT_EQ(y0, 6699.5);
    EXPECT_EQ(x1, device_range_limit);
    EXPECT_EQ(y1, 6699.5);
    // A diagonal keeps its direction.
    double a0 = 100, b0 = 200, a1 = 100 - 3e25, b1 = 200 + 4e25;
    // The far end lies 3e25 away in x and 4e25 in y, so y meets the limit first and x has to
    // follow at -0.75 of the y distance.
    ASSERT_TRUE(cut_to_device_range(a0, b0, a1, b1));
    EXPECT_EQ(b1, device_range_limit);
    EXPECT_NEAR((a1 - 100) / (b1 - 200), -0.75, 1e-15);
    // In range: untouched; wholly past it, or an end at no finite place: nothing.
    double c0 = -1e6, d0 = 3.125, c1 = 4e6, d1 = -0.5;
    ASSERT_TRUE(cut_to_device_range(c0, d0, c1, d1));
    EXPECT_EQ(c0, -1e6);
    EXPECT_EQ(c1, 4e6);
    double e0 = 1e7, f0 = 0, e1 = 2e7, f1 = 5;
    EXPECT_FALSE(cut_to_device_range(e0, f0, e1, f1));
    double g0 = 0, h0 = 0, g1 = NAN, h1 = 1;
    EXPECT_FALSE(cut_to_device_range(g0, h0, g1, h1));
}

TEST(DeviceRange, PolygonsAreFittedToTheRangeAndPointsClamped) {
    const double x[3] = {5184, 1e30, 5184}, y[3] = {3520, 6699, 9879};
    s_device_polygon p;
    ASSERT_TRUE(fit_to_device_range(3, x, y, p));
    // Cutting off the one far corner replaces it by two points on the limit: 3 - 1 + 2 = 4.
    ASSERT_EQ(p.n, 4);
    for (int64_t i = 0; i < p.n; ++i) EXPECT_LE(std::fabs(p.x[i]), device_range_limit);
    // Corners in range are handed on as they are.
    const double ix[3] = {1, 2, 3}, iy[3] = {4, 5, 9};
    s_device_polygon q;
    ASSERT_TRUE(fit_to_device_range(3, ix, iy, q));
    // This compares pointers: a polygon in range is not copied, so the caller's arrays must
    // outlive q.
    EXPECT_EQ(q.x, ix);
    EXPECT_EQ(q.n, 3);
    const double nx[3] = {1, NAN, 3};
    EXPECT_FALSE(fit_to_device_range(3, nx, iy, q));
    EXPECT_EQ(clamp_to_device_range(-1e300), -device_range_limit);
    EXPECT_EQ(clamp_to_device_range(12.5), 12.5);
    EXPECT_EQ(clamp_to_device_range(NAN), 0);
}

}  // namespace
}  // namespace tl::test
