#include "graphics/box_chord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tl::test {
namespace {

// Distances the far ends lie at; the ends are multiples of them on lines y = k x with k a power
// of 2, so the line through the ends as stored is y = k x exactly.
constexpr double distances[] = {1e5, 1e14, 1e16, 1e20, 9.96921e36, 1e300};

void expect_near_exact(double got, double want, const char* what, double d) {
    EXPECT_LE(std::fabs(got - want), 4e-16 * std::fmax(1, std::fabs(want))) << what << " at " << d << ": " << got;
}

struct s_chord_case {
    const char* what;
    s_box box;
    double k;       // slope of the line through the origin
    double m0, m1;  // the ends' x as multiples of the distance
    double out[4];  // the chord, in the segment's direction
};

TEST(BoxChord, TheCrossingsOfALineBetweenFarEndsAreExactHoweverFarTheEndsLie) {
    const s_chord_case cases[] = {
        {"rising across", {-0.4, -0.3, 0.6, 0.7}, 1, -1, 3, {-0.3, -0.3, 0.6, 0.6}},
        {"falling steeply", {-0.4, -0.3, 0.6, 0.7}, -2, -3, 1, {-0.35, 0.7, 0.15, -0.3}},
        {"shallow, leftward", {-0.4, -0.3, 0.6, 0.7}, 0.5, 2, -1, {0.6, 0.3, -0.4, -0.2}},
        {"a box away from the line's origin", {0.1, 0.05, 0.6, 1.3}, 2, -5, 1, {0.1, 0.2, 0.6, 1.2}},
        {"nearly upright", {-0.4, -0.3, 0.6, 0.7}, 1024, 1, -1, {0.7 / 1024, 0.7, -0.3 / 1024, -0.3}},
        {"through two corners", {-0.5, -0.25, 0.5, 0.25}, 0.5, -1, 1, {-0.5, -0.25, 0.5, 0.25}},
    };
    for (const s_chord_case& c : cases) {
        for (double d : distances) {
            double x0 = c.m0 * d, x1 = c.m1 * d, y0 = c.k * x0, y1 = c.k * x1;
            ASSERT_TRUE(box_chord(c.box, x0, y0, x1, y1)) << c.what << " at " << d;
            expect_near_exact(x0, c.out[0], c.what, d);
            expect_near_exact(y0, c.out[1], c.what, d);
            expect_near_exact(x1, c.out[2], c.what, d);
            expect_near_exact(y1, c.out[3], c.what, d);
        }
    }
}

TEST(BoxChord, SegmentsAlongAnAxisCrossTheWholeBoxAndOnesThatMissItGiveNothing) {
    const s_box box{-0.4, -0.3, 0.6, 0.7};
    for (double d : distances) {
        double x0 = -d, y0 = 0.4, x1 = 2 * d, y1 = 0.4;
        ASSERT_TRUE(box_chord(box, x0, y0, x1, y1));
        EXPECT_EQ(x0, -0.4);
        EXPECT_EQ(y0, 0.4);
        EXPECT_EQ(x1, 0.6);
        EXPECT_EQ(y1, 0.4);
        x0 = 0.2, y0 = d, x1 = 0.2, y1 = -3 * d;
        ASSERT_TRUE(box_chord(box, x0, y0, x1, y1));
        EXPECT_EQ(x0, 0.2);
        EXPECT_EQ(y0, 0.7);
        EXPECT_EQ(x1, 0.2);
        EXPECT_EQ(y1, -0.3);
        // Both ends beyond the same side, on the line through the box.
        x0 = -3 * d, y0 = 2 * x0, x1 = -d, y1 = 2 * x1;
        EXPECT_FALSE(box_chord(box, x0, y0, x1, y1)) << d;
        // The line y = x / 4 passes below the corner (0.2, 0.05 + 1e-10) of the box above it.
        const s_box above{-0.4, 0.05 + 1e-10, 0.2, 0.7};
        x0 = -d, y0 = -d / 4, x1 = d, y1 = d / 4;
        EXPECT_FALSE(box_chord(above, x0, y0, x1, y1)) << d;
        // y = x / 2 through the corner (0.6, 0.3) of the box below it: nothing, or a rounding of
        // the corner.
        const s_box below{0.6, -0.3, 1.6, 0.3};
        x0 = -d, y0 = -d / 2, x1 = d, y1 = d / 2;
        if (box_chord(below, x0, y0, x1, y1)) {
            EXPECT_LT(std::hypot(x1 - x0, y1 - y0), 1e-15) << d;
        }
    }
}

TEST(BoxChord, APolygonIsCutOnTheExactLinesOfItsSides) {
    const s_box box{-0.4, -0.3, 0.6, 0.7};
    for (double d : distances) {
        // The part below y = 2 x: the box's lower right corners and two points on the line,
        // whichever sides the polygon's far corners lie beyond.
        const double x[3] = {-3 * d, d, d}, y[3] = {-6 * d, 2 * d, -6 * d}, z[3] = {1, 1, 1};
        s_box_polygon part;
        box_polygon(box, 3, x, y, z, part);
        const double want_x[4] = {0.6, 0.6, -0.15, 0.35}, want_y[4] = {0.7, -0.3, -0.3, 0.7};
        ASSERT_EQ(part.x.size(), 4u) << d;
        for (int i = 0; i < 4; ++i) {
            expect_near_exact(part.x[i], want_x[i], "corner x", d);
            expect_near_exact(part.y[i], want_y[i], "corner y", d);
            EXPECT_EQ(part.z[i], 1);
        }
        // Wholly beyond the right side: nothing.
        const double beyond_x[3] = {d, 3 * d, 3 * d};
        box_polygon(box, 3, beyond_x, y, z, part);
        EXPECT_TRUE(part.x.empty()) << d;
    }
    // Corners inside are kept as they are.
    const double x[3] = {0, 0.5, 0.5}, y[3] = {0, 0, 0.5}, z[3] = {0, 0, 0};
    s_box_polygon part;
    box_polygon(box, 3, x, y, z, part);
    EXPECT_EQ(part.x, std::vector<double>(x, x + 3));
    EXPECT_EQ(part.y, std::vector<double>(y, y + 3));
}

TEST(BoxChord, LineValuesKeepTheirPrecisionAtTheEdgesOfTheDoubles) {
    // Ends near the largest doubles (the products would overflow) and near the smallest normal
    // ones (they would underflow).
    EXPECT_NEAR(line_y_at(-1e308, -0.5e308, 1e308, 0.5e308, 0.25), 0.125, 1e-16);
    EXPECT_NEAR(line_y_at(-1.7e308, 1.7e308, 1.7e308, -1.7e308, 0.3), -0.3, 2e-16);
    EXPECT_NEAR(line_y_at(-1e-290, -2e-290, 3e-290, 6e-290, 1e-300), 2e-300, 1e-315);
    // A line off the origin, y = 3 x + 1, from ends on both sides.
    EXPECT_NEAR(line_y_at(-4096, -12287, 8192, 24577, 0.5), 2.5, 1e-15);
}

}  // namespace
}  // namespace tl::test
