/*
 * Checks how a clip window cuts segments and polygons, first by calling the window directly and
 * then through the point drawing that uses it. The direct tests run tables of cases against a
 * rectangle or a convex quadrilateral and compare coordinates, cut marks and filled area. The
 * drawing tests hand a point list and an optional window to draw_device_points and read back, as
 * text, the calls a recording device received.
 */
#include "graphics/window_clip.h"

#include "graphics/device.h"
#include "graphics/plot_points.h"
#include "graphics/null_device_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tl::test {
namespace {

// The window of every case: x 0 … 10, y 0 … 5.
c_window_clip window() {
    c_window_clip w;
    w.set_rect(10, 5, 0, 0);  // corners in either order
    return w;
}

// in and out hold x0, y0, z0, x1, y1, z1 in that order. A case that is not drawn leaves out empty,
// and the loop moves on before reading it.
struct s_segment_case {
    const char* what;
    double in[6];
    bool drawn;
    double out[6];
    bool start_cut, end_cut;
};

TEST(WindowClip, SegmentsAreCutOntoTheBorderAndWholeOnesKeepTheirBits) {
    // From (0,0,0) to (10,10,10), y reaches 5 halfway, hence the end (5,5,5) with z cut in the
    // same proportion. One shared point is not enough to be drawn: the line from (-1,4) to (3,8)
    // meets the window only at the corner (0,5). An end 1e-9 beyond the border counts as inside
    // and must come back unchanged, not pulled to 5.
    const s_segment_case cases[] = {
        {"inside", {1, 1, 0, 9, 4, 0}, true, {1, 1, 0, 9, 4, 0}, false, false},
        {"on the border", {0, 5, 0, 10, 5, 0}, true, {0, 5, 0, 10, 5, 0}, false, false},
        {"a rounding outside", {0, 0, 0, 10, 5 + 1e-9, 0}, true, {0, 0, 0, 10, 5 + 1e-9, 0}, false, false},
        {"leaves at the top", {0, 0, 0, 10, 10, 10}, true, {0, 0, 0, 5, 5, 5}, false, true},
        {"enters from the left", {-5, 1, 2, 5, 1, 4}, true, {0, 1, 3, 5, 1, 4}, true, false},
        {"crosses", {-2, 2.5, 0, 12, 2.5, 0}, true, {0, 2.5, 0, 10, 2.5, 0}, true, true},
        {"touches a corner", {-1, 4, 0, 3, 8, 0}, false, {}, false, false},
        {"outside", {11, 0, 0, 12, 5, 0}, false, {}, false, false},
        {"leaves from the border", {10, 0, 0, 12, 0, 0}, false, {}, false, false},
        {"passes a corner outside", {8, 7, 0, 12, 3, 0}, false, {}, false, false},
        {"a point outside", {3, 6, 0, 3, 6, 0}, false, {}, false, false},
    };
    const c_window_clip w = window();
    for (const s_segment_case& c : cases) {
        SCOPED_TRACE(c.what);
        c_window_clip::s_segment s{c.in[0], c.in[1], c.in[2], c.in[3], c.in[4], c.in[5]};
        const bool drawn = w.cut_segment(s);
        ASSERT_EQ(drawn, c.drawn);
        if (!drawn) continue;
        // x and y are compared exactly, because a cut end must lie on the border itself and an
        // uncut one must keep its value. z is interpolated, so the last few units may differ.
        EXPECT_EQ(s.x0, c.out[0]);
        EXPECT_EQ(s.y0, c.out[1]);
        EXPECT_DOUBLE_EQ(s.z0, c.out[2]);
        EXPECT_EQ(s.x1, c.out[3]);
        EXPECT_EQ(s.y1, c.out[4]);
        EXPECT_DOUBLE_EQ(s.z1, c.out[5]);
        EXPECT_EQ(s.start_cut, c.start_cut);
        EXPECT_EQ(s.end_cut, c.end_cut);
    }
}

// Shoelace formula: the modulo closes the ring, and the absolute value drops the turning sense.
// Lobes turning opposite ways cancel, so it suits only outlines that do not cross themselves.
double area_of(const c_window_clip::s_polygon& p) {
    double a = 0;
    for (size_t i = 0, n = p.x.size(); i < n; ++i) a += p.x[i] * p.y[(i + 1) % n] - p.x[(i + 1) % n] * p.y[i];
    return std::fabs(a) / 2;
}

struct s_polygon_case {
    const char* what;
    int32_t n;
    double x[4], y[4];
    double area;  // 0: nothing left
};

TEST(WindowClip, PolygonsKeepTheirPartInsideWithCornersOnTheBorder) {
    // The triangle (-4,1), (4,1), (4,3) has area 8. Cut at x = 0 it keeps (0,1), (4,1), (4,3),
    // (0,2), which is 4 wide and between 1 and 2 high, so 6. Shapes sharing just an edge or a
    // corner with the window must leave no corners at all.
    const s_polygon_case cases[] = {
        {"inside", 4, {1, 4, 4, 1}, {1, 1, 3, 3}, 6},
        {"over the top right corner", 4, {5, 15, 15, 5}, {2, 2, 8, 8}, 15},
        {"triangle over the left side", 3, {-4, 4, 4}, {1, 1, 3}, 6},
        {"covering the window", 4, {-1, 11, 11, -1}, {-1, -1, 6, 6}, 50},
        {"outside", 3, {11, 14, 12}, {1, 1, 4}, 0},
        {"sharing an edge from outside", 4, {10, 12, 12, 10}, {0, 0, 5, 5}, 0},
        {"sharing a corner from outside", 3, {10, 12, 12}, {5, 5, 7}, 0},
    };
    const c_window_clip w = window();
    for (const s_polygon_case& c : cases) {
        SCOPED_TRACE(c.what);
        const double z[4] = {1, 1, 1, 1};
        c_window_clip::s_polygon part;
        w.cut_polygon(c.n, c.x, c.y, z, part);
        if (c.area == 0) {
            EXPECT_TRUE(part.x.empty());
            continue;
        }
        ASSERT_GE(part.x.size(), 3u);
        EXPECT_NEAR(area_of(part), c.area, 1e-12);
        for (size_t i = 0; i < part.x.size(); ++i) {
            EXPECT_TRUE(part.x[i] >= 0 && part.x[i] <= 10 && part.y[i] >= 0 && part.y[i] <= 5)
                << part.x[i] << " " << part.y[i];
            EXPECT_EQ(part.z[i], 1);
        }
        // holds must be true just for the polygon that needs no cutting. The expectation hangs on
        // the case name, so renaming that row breaks the check.
        EXPECT_EQ(w.holds(c.n, c.x, c.y), std::string(c.what) == "inside");
    }
}

// Whether an odd number of the polygon's edges cross the ray from (x, y) to the right.
bool even_odd_inside(const c_window_clip::s_polygon& p, double x, double y) {
    // Comparing both ends with > puts a corner at the height of the ray below it, so an outline
    // passing upward through that corner is counted once. It also skips horizontal edges, which
    // keeps the divisor below from being 0.
    bool inside = false;
    for (size_t i = 0, n = p.x.size(); i < n; ++i) {
        const size_t j = (i + 1) % n;
        if ((p.y[i] > y) != (p.y[j] > y) && p.x[i] + (y - p.y[i]) / (p.y[j] - p.y[i]) * (p.x[j] - p.x[i]) > x)
            inside = !inside;
    }
    return inside;
}

TEST(WindowClip, APolygonCrossingItselfKeepsWhatTheEvenOddRuleFills) {
    // A bow-tie crossing at the middle of the window: its lobes inside have equal areas turning
    // opposite ways, so that its signed area is nothing. A five-pointed star around the window
    // covers it twice: the even-odd rule fills none of it.
    const double bow_x[] = {-15, 25, 25, -15}, bow_y[] = {-17.5, 22.5, -17.5, 22.5};
    // Turning 144 degrees from corner to corner draws the star in one stroke. With radius 1000 its
    // edges pass about 309 from the centre, so the window lies wholly in the doubly covered
    // pentagon.
    const double t0 = 0.3, step = 4 * std::acos(-1.0) / 5;
    double star_x[5], star_y[5];
    for (int k = 0; k < 5; ++k) star_x[k] = 5 + 1e3 * std::cos(t0 + k * step), star_y[k] = 2.5 + 1e3 * std::sin(t0 + k * step);
    const struct {
        const char* what;
        int32_t n;
        const double *x, *y;
        double px[3], py[3];
        bool inside[3];
    } cases[] = {
        {"bow-tie", 4, bow_x, bow_y, {1, 9, 5}, {2.5, 2.5, 4.5}, {true, true, false}},
        {"star", 5, star_x, star_y, {1, 5, 9}, {1, 2.5, 4}, {false, false, false}},
    };
    const c_window_clip w = window();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c_window_clip::s_polygon part;
        w.cut_polygon(c.n, c.x, c.y, nullptr, part);
        // The cut star still has corners although no sample point in it is filled, so a result
        // with corners does not mean that something is filled.
        ASSERT_GE(part.x.size(), 3u);
        // At height 4.5 the bow-tie's diagonals lie at x = 3 and 7, so the ray from x = 5 meets
        // one diagonal and the right side: two crossings, not filled.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(even_odd_inside(part, c.px[k], c.py[k]), c.inside[k]) << k;
    }
}

TEST(WindowClip, AConvexQuadrilateralCutsInEitherTurningSenseAndAnyOtherShapeCutsNothing) {
    // A diamond around (5, 5) with corners 5 away from the centre.
    const double cx[4] = {5, 10, 5, 0}, cy[4] = {0, 5, 10, 5};
    // The same four corners in the opposite direction. (1,1) lies in the bounding box of the
    // diamond, but |x - 5| + |y - 5| is 8 there, so it is out.
    const double rx[4] = {0, 5, 10, 5}, ry[4] = {5, 10, 5, 0};
    for (const auto& corners : {std::pair{cx, cy}, std::pair{rx, ry}}) {
        c_window_clip w;
        w.set_polygon(4, corners.first, corners.second);
        ASSERT_TRUE(w.active());
        EXPECT_TRUE(w.inside(5, 5));
        EXPECT_FALSE(w.inside(1, 1));
        c_window_clip::s_segment s{-5, 5, 0, 15, 5, 0};
        ASSERT_TRUE(w.cut_segment(s));
        EXPECT_NEAR(s.x0, 0, 1e-12);
        EXPECT_NEAR(s.x1, 10, 1e-12);
        EXPECT_TRUE(s.start_cut && s.end_cut);
    }
    const double bent_x[4] = {0, 10, 5, 10}, bent_y[4] = {0, 0, 2, 10};  // not convex
    const double flat_x[4] = {0, 1, 2, 3}, flat_y[4] = {0, 1, 2, 3};      // no area
    for (const auto& corners : {std::pair{bent_x, bent_y}, std::pair{flat_x, flat_y}}) {
        c_window_clip w;
        // The rectangle comes first so that a refused polygon is seen to switch clipping off, and
        // not to leave the earlier window in force.
        w.set_rect(0, 0, 1, 1);
        w.set_polygon(4, corners.first, corners.second);
        EXPECT_FALSE(w.active());
    }
}

// Records the path and line calls of the point drawing.
class c_path_recorder final : public c_null_device {
public:
    std::vector<std::string> calls;

    c_path_recorder() {
        x_size = 100;
        y_size = 100;
        char_height = 4;
    }
    // int() drops the fraction, so a cut at x = 32.5 is recorded as 32. The hyphen marks a line
    // call, and the symbol test counts on it.
    void draw_line(double x0, double y0, double, double x1, double y1, double) override {
        calls.push_back(std::to_string(int(x0)) + "," + std::to_string(int(y0)) + "-" + std::to_string(int(x1)) +
                        "," + std::to_string(int(y1)));
    }
    void fill_quad(const double*, const double*, const double*) override { calls.push_back("quad"); }
    void fill_polygon(int64_t, const double*, const double*, const double*) override { calls.push_back("polygon"); }
    void path_begin() override { calls.push_back("("); }
    void path_end() override { calls.push_back(")"); }
    void set_dash_phase(double along) override {
        if (record_phases) calls.push_back("phase " + std::to_string(int(along)));
    }
    bool record_phases = false;
};

s_point_drawing drawing(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z,
                        int32_t psym, const c_window_clip* clip) {
    // The drawing holds pointers into the vectors, which must stay alive and unresized until it
    // has been drawn. The count comes from x alone, so y and z need as many values.
    return s_point_drawing{x.data(), y.data(), z.data(), static_cast<int64_t>(x.size()), 1, psym, 1.0, nullptr, 0, 0,
                           false, clip};
}

TEST(WindowClip, RunsOfWholeSegmentsShareOnePathAndCutEndsBreakIt) {
    c_window_clip w;
    w.set_rect(0, 0, 50, 50);
    // In, in, out over the top and back, in.
    const std::vector<double> x{10, 20, 30, 40, 45, 48}, y{10, 20, 40, 80, 40, 30}, z(6, 0);
    c_path_recorder cut;
    draw_device_points(cut, drawing(x, y, z, 0, &w));
    // The segment from (30,40) to (40,80) reaches y = 50 at x = 32.5 and ends the path there. The
    // next one comes back at x = 43.75; its start is cut, so it must open a new path, or two
    // separate pieces would run together.
    EXPECT_EQ(cut.calls, (std::vector<std::string>{"(", "10,10-20,20", "20,20-30,40", "30,40-32,50", ")", "(",
                                                   "43,50-45,40", "45,40-48,30", ")"}));
    c_path_recorder whole;
    draw_device_points(whole, drawing(x, y, z, 0, nullptr));
    EXPECT_EQ(whole.calls, (std::vector<std::string>{"(", "10,10-20,20", "20,20-30,40", "30,40-40,80", "40,80-45,40",
                                                     "45,40-48,30", ")"}));
}

TEST(WindowClip, AHistogramStepOutOfTheWindowBreaksThePathUntilItComesBack) {
    c_window_clip w;
    w.set_rect(0, 0, 50, 50);
    // The third step lies above the window: its riser leaves, its tread misses, the next riser returns.
    const std::vector<double> x{10, 20, 30, 40}, y{10, 40, 80, 20}, z(4, 0);
    c_path_recorder cut;
    draw_device_points(cut, drawing(x, y, z, 10, &w));
    // Risers stand halfway between the points, at x = 15, 25 and 35. The one at 25 climbs from 40
    // toward 80 and is cut at 50; the one at 35 comes down from 80 and starts at 50.
    EXPECT_EQ(cut.calls, (std::vector<std::string>{"(", "10,10-15,10", "15,10-15,40", "15,40-25,40", "25,40-25,50",
                                                   ")", "(", "35,50-35,20", "35,20-40,20", ")"}));
}

TEST(WindowClip, SymbolsAtPointsOutsideTheWindowAreNotDrawn) {
    c_window_clip w;
    w.set_rect(0, 0, 50, 50);
    // Inside, on the border (drawn whole, even where it reaches out), outside.
    const std::vector<double> x{10, 50, 60}, y{10, 25, 25}, z(3, 0);
    auto symbols = [&](const c_window_clip* clip) {
        c_path_recorder d;
        draw_device_points(d, drawing(x, y, z, 6, clip));  // a square of four lines
        int32_t lines = 0;
        for (const std::string& c : d.calls) lines += c.find('-') != std::string::npos;
        return lines;
    };
    // Three squares of four lines without a window. With it, the point at x = 60 loses its whole
    // symbol and the one at x = 50 keeps all four lines, so 8.
    EXPECT_EQ(symbols(nullptr), 12);
    EXPECT_EQ(symbols(&w), 8);
}

TEST(WindowClip, ACutNextToAnEndInsideIsExactHoweverFarTheOtherEndLies) {
    const c_window_clip w = window();
    // From (4, 2) toward a far point along (dx, dy) times the distance: the crossing stays put.
    struct s_direction {
        const char* what;
        double dx, dy;
        double x, y;  // where the line leaves the window
    };
    // Upward from (4,2), y = 5 is reached after 3 steps of (0.5, 1), at x = 5.5. Down left, 4
    // steps of (-1, -0.5) lead straight into the corner (0,0), where two borders cut at once.
    const s_direction directions[] = {
        {"up", 0.5, 1, 5.5, 5}, {"right", 1, -0.25, 10, 0.5}, {"diagonal", 1, 1, 7, 5}, {"down left", -1, -0.5, 0, 0},
    };
    for (const s_direction& d : directions) {
        // From 1e20 on, adding 4 or 2 no longer changes the far coordinate, and at 1e300 the
        // product of two far coordinates overflows. The crossing must still come out within 1e-12.
        for (double far : {1e5, 1e16, 1e20, 9.96921e36, 1e300, 1.7e308}) {
            SCOPED_TRACE(std::string(d.what) + " " + std::to_string(far));
            c_window_clip::s_segment out{4, 2, 0, 4 + d.dx * far, 2 + d.dy * far, 1};
            ASSERT_TRUE(w.cut_segment(out));
            EXPECT_TRUE(out.end_cut && !out.start_cut);
            EXPECT_NEAR(out.x1, d.x, 1e-12);
            EXPECT_NEAR(out.y1, d.y, 1e-12);
            EXPECT_EQ(out.x0, 4);
            EXPECT_EQ(out.y0, 2);
            c_window_clip::s_segment in{4 + d.dx * far, 2 + d.dy * far, 1, 4, 2, 0};
            ASSERT_TRUE(w.cut_segment(in));
            EXPECT_TRUE(in.start_cut && !in.end_cut);
            EXPECT_NEAR(in.x0, d.x, 1e-12);
            EXPECT_NEAR(in.y0, d.y, 1e-12);
            // A polygon with the far corner keeps its part inside exactly.
            const double px[3] = {4, 4 + d.dx * far, 3}, py[3] = {2, 2 + d.dy * far, 2};
            c_window_clip::s_polygon part;
            w.cut_polygon(3, px, py, nullptr, part);
            ASSERT_FALSE(part.x.empty());
            for (size_t i = 0; i < part.x.size(); ++i) {
                EXPECT_TRUE(part.x[i] >= 0 && part.x[i] <= 10 && part.y[i] >= 0 && part.y[i] <= 5)
                    << part.x[i] << " " << part.y[i];
                // A null z array gives z = 0 at each corner of the part.
                EXPECT_EQ(part.z[i], 0);
            }
        }
    }
}

TEST(WindowClip, EndsAtNoFinitePlaceDrawNothing) {
    const c_window_clip w = window();
    const double inf = INFINITY, nan = NAN;
    for (const double far : {inf, -inf, nan}) {
        // The non-finite value stands in the x of the end, in its y, and in both coordinates of
        // the start. The other end is inside the window, yet nothing may be drawn.
        c_window_clip::s_segment a{4, 2, 0, far, 2, 0}, b{4, 2, 0, 4, far, 0}, c{far, far, 0, 4, 2, 0};
        EXPECT_FALSE(w.cut_segment(a));
        EXPECT_FALSE(w.cut_segment(b));
        EXPECT_FALSE(w.cut_segment(c));
    }
}

TEST(WindowClip, APieceAfterACutStartsWhereTheUncutCurveStandsInItsPattern) {
    c_window_clip w;
    w.set_rect(0, 0, 50, 50);
    // Up and out over the top, across outside, and back down.
    const std::vector<double> x{10, 10, 10, 40, 40}, y{30, 40, 70, 70, 40}, z(5, 0);
    c_path_recorder cut;
    cut.record_phases = true;
    // The phase must reach the device before the new path opens. The first path begins at 0 along
    // the curve and gets no phase call.
    draw_device_points(cut, drawing(x, y, z, 0, &w));
    // Up 10, up 10 inside then 20 cut away, 30 across outside, 20 down outside: 90 along.
    EXPECT_EQ(cut.calls, (std::vector<std::string>{"(", "10,30-10,40", "10,40-10,50", ")", "phase 90", "(",
                                                   "40,50-40,40", ")"}));
    // A curve starting outside: its first piece is already some way into the pattern.
    const std::vector<double> x2{-20, 10}, y2{10, 10}, z2(2, 0);
    c_path_recorder first;
    first.record_phases = true;
    draw_device_points(first, drawing(x2, y2, z2, 0, &w));
    // The curve enters at x = 0 after 20 of its 30 units, so here even the first path is preceded
    // by a phase.
    EXPECT_EQ(first.calls, (std::vector<std::string>{"phase 20", "(", "0,10-10,10", ")"}));
}

}  // namespace
}  // namespace tl::test
