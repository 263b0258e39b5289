#include "graphics/contour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tl::test {
namespace {

// The case of each class triple (A, C, B) as the table lists them.
TEST(ContourCases, AllTwentySevenClassTriples) {
    const std::vector<std::vector<std::string>> by_case = {
        {"000", "001", "010", "100", "122", "212", "221", "222"},
        {"110", "112"},
        {"011", "211"},
        {"101", "111", "121"},
        {"102", "120"},
        {"012", "210"},
        {"021", "201"},
        {"020", "202"},
        {"002", "220"},
        {"022", "200"},
    };
    int seen = 0;
    for (size_t c = 0; c < by_case.size(); ++c)
        for (const std::string& t : by_case[c]) {
            EXPECT_EQ(contour_case(t[0] - '0', t[1] - '0', t[2] - '0'), static_cast<int32_t>(c)) << t;
            ++seen;
        }
    EXPECT_EQ(seen, 27);
}

double polygon_area(const std::vector<double>& x, const std::vector<double>& y) {
    double a = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const size_t j = (i + 1) % x.size();
        a += x[i] * y[j] - x[j] * y[i];
    }
    return std::fabs(a) / 2;
}

// The part of the triangle where the linear interpolant is at or above 0, clipped exactly.
double area_at_or_above(const double* x, const double* y, const double* v) {
    std::vector<double> ox, oy;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        if (v[i] >= 0) ox.push_back(x[i]), oy.push_back(y[i]);
        if ((v[i] < 0) != (v[j] < 0) && v[i] != v[j]) {
            const double t = v[i] / (v[i] - v[j]);
            ox.push_back(x[i] + t * (x[j] - x[i]));
            oy.push_back(y[i] + t * (y[j] - y[i]));
        }
    }
    return ox.size() < 3 ? 0 : polygon_area(ox, oy);
}

TEST(ContourCases, EveryCaseDrawsOnTheLevelAndFillsThePartAbove) {
    const double x[3] = {0, 2, 0.5}, y[3] = {0, 1, 3};
    const double value_of_class[3] = {-1, 0, 2};
    for (int code = 0; code < 27; ++code) {
        const int ca = code / 9, cc = (code / 3) % 3, cb = code % 3;
        const double v[3] = {value_of_class[ca], value_of_class[cc], value_of_class[cb]};
        SCOPED_TRACE(std::to_string(ca) + std::to_string(cc) + std::to_string(cb));
        s_contour_piece line;
        contour_triangle(x, y, v, 0.0, false, line);
        const int32_t c = contour_case(ca, cc, cb);
        EXPECT_EQ(line.n, c == 0 ? 0 : 2);
        // Each end lies on the level: the interpolant there is 0.
        for (int k = 0; k < line.n; ++k) {
            // Barycentric coordinates of the end, then the value there.
            const double det = (y[1] - y[2]) * (x[0] - x[2]) + (x[2] - x[1]) * (y[0] - y[2]);
            const double l0 = ((y[1] - y[2]) * (line.x[k] - x[2]) + (x[2] - x[1]) * (line.y[k] - y[2])) / det;
            const double l1 = ((y[2] - y[0]) * (line.x[k] - x[2]) + (x[0] - x[2]) * (line.y[k] - y[2])) / det;
            const double at = l0 * v[0] + l1 * v[1] + (1 - l0 - l1) * v[2];
            EXPECT_NEAR(at, 0.0, 1e-12);
        }
        s_contour_piece fill;
        contour_triangle(x, y, v, 0.0, true, fill);
        const double got = fill.n >= 3 ? polygon_area(std::vector<double>(fill.x, fill.x + fill.n),
                                                      std::vector<double>(fill.y, fill.y + fill.n))
                                       : 0.0;
        EXPECT_NEAR(got, area_at_or_above(x, y, v), 1e-12);
    }
}

TEST(ContourCases, CrossingPoint) {
    EXPECT_DOUBLE_EQ(contour_crossing(-1, 3, 0, 4), 1.0);
    EXPECT_DOUBLE_EQ(contour_crossing(2, -2, 1, 3), 2.0);
    EXPECT_DOUBLE_EQ(contour_crossing(0, 0, 1, 3), 2.0);  // no difference: the midpoint
}

// Vertices far out whose level line passes near the origin: the plain crossing loses the
// vertices' size of precision, the exact one keeps the crossing's own.
TEST(ContourCases, ExactCrossingsOfFarVertices) {
    for (const double d : {0x1p20, 0x1p60, 0x1p120}) {
        SCOPED_TRACE(d);
        // The plane v = x + 2 y, crossed at the level 0.75 along the edge from (-d, -d) to (d, d)
        // at x = y = 0.25.
        const double x[3] = {-d, d, -d}, y[3] = {-d, d, d};
        const double v[3] = {x[0] + 2 * y[0], x[1] + 2 * y[1], x[2] + 2 * y[2]};
        s_contour_piece exact;
        contour_triangle(x, y, v, 0.75, false, exact, true);
        ASSERT_EQ(exact.n, 2);
        bool found = false;
        for (int k = 0; k < 2; ++k)
            if (exact.x[k] == 0.25 && exact.y[k] == 0.25) found = true;
        EXPECT_TRUE(found) << exact.x[0] << " " << exact.y[0] << " " << exact.x[1] << " " << exact.y[1];
    }
}

}  // namespace
}  // namespace tl::test
