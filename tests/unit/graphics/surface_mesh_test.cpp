#include "graphics/cell_polygon.h"
#include "graphics/device.h"
#include "graphics/surface.h"
#include "graphics/surface_mesh.h"
#include "graphics/surface_order.h"
#include "graphics/null_device_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tl::test {
namespace {

// Records lines and filled cells.
class c_cell_device final : public c_line_recorder {
public:
    std::vector<std::pair<int32_t, int32_t>> fills;  // fill and outline colours
    std::vector<double> last_x, last_y;

    c_cell_device() {
        x_size = 11;
        y_size = 11;
    }
    void fill_outlined(int64_t n, const double* x, const double* y, const double*, int32_t fill,
                       int32_t outline) override {
        fills.emplace_back(fill, outline);
        last_x.assign(x, x + n);
        last_y.assign(y, y + n);
    }
};

// A horizon over a device `width` columns wide and 10 rows high.
struct s_horizon_fixture {
    std::vector<int32_t> table;
    std::vector<s_surface_segment> segments;
    s_surface_horizon h;
    explicit s_horizon_fixture(int32_t width) : h{table, segments, width + 1} {
        surface_horizon_reset(table, width, 10);
    }
    // One edge as the mesh traces it: the open run closed at the end.
    std::vector<std::vector<int32_t>> trace(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        segments.clear();
        h.run = -1;
        surface_trace_line(x0, y0, x1, y1, h);
        if (h.run == 1) segments.push_back({h.start_x, h.start_y, h.end_x, h.end_y});
        std::vector<std::vector<int32_t>> out;
        for (const s_surface_segment& s : segments) out.push_back({s.x0, s.y0, s.x1, s.y1});
        return out;
    }
};

using segments = std::vector<std::vector<int32_t>>;

TEST(SurfaceMesh, A_LineOnTheHorizonIsHidden) {
    s_horizon_fixture f(10);
    EXPECT_EQ(f.trace(0, 5, 9, 5), (segments{{0, 5, 9, 5}}));
    EXPECT_EQ(f.trace(0, 5, 9, 5), segments{});
    // Above the horizon it shows again; below the lower one too.
    EXPECT_EQ(f.trace(2, 7, 4, 7), (segments{{2, 7, 4, 7}}));
    EXPECT_EQ(f.trace(2, 3, 4, 3), (segments{{2, 3, 4, 3}}));
    // Between the two horizons it is hidden.
    EXPECT_EQ(f.trace(3, 4, 3, 6), segments{});
}

TEST(SurfaceMesh, RunsBreakAndColumnWIsStillTested) {
    s_horizon_fixture f(10);
    f.trace(4, 5, 5, 5);
    // Columns 4 and 5 are taken: the line breaks into two runs around them.
    EXPECT_EQ(f.trace(2, 5, 7, 5), (segments{{2, 5, 3, 5}, {6, 5, 7, 5}}));
    // Column W (10) has its own row; column W + 1 is hidden and closes the run.
    EXPECT_EQ(f.trace(8, 2, 11, 2), (segments{{8, 2, 10, 2}}));
    EXPECT_EQ(f.trace(-2, 1, 0, 1), (segments{{0, 1, 0, 1}}));
}

TEST(SurfaceMesh, SharedCornerAndVerticalEdges) {
    s_horizon_fixture f(10);
    EXPECT_EQ(f.trace(0, 5, 5, 5), (segments{{0, 5, 5, 5}}));
    // The second near edge starts on the corner the first left on the horizon.
    EXPECT_EQ(f.trace(0, 5, 0, 9), (segments{{0, 6, 0, 9}}));
    // Once visible, a vertical edge stays visible: each pixel widens the horizon it passes.
    EXPECT_EQ(f.trace(1, 5, 1, 0), (segments{{1, 4, 1, 0}}));
    // A single visible pixel is a zero-length segment.
    EXPECT_EQ(f.trace(0, 5, 0, 10), (segments{{0, 10, 0, 10}}));
}

TEST(SurfaceMesh, SteepAndShallowStepping) {
    s_horizon_fixture f(10);
    // Bresenham from (0,0) to (4,2): x steps every pixel, y every other.
    f.trace(0, 0, 4, 2);
    const int32_t expected_low[5] = {0, 0, 1, 1, 2};
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(f.table[2 * x], expected_low[x]) << x;
    s_horizon_fixture g(10);
    g.trace(0, 0, 2, 4);  // steep: every row one pixel
    EXPECT_EQ(g.table[0], 0);
    EXPECT_EQ(g.table[1], 1);
    EXPECT_EQ(g.table[2 + 1], 3);
    EXPECT_EQ(g.table[4 + 1], 4);
}

TEST(SurfaceMesh, NonFiniteCornersAndFarEdgesFinishAtOnce) {
    c_cell_device d;
    d.x_size = 100;
    d.y_size = 100;
    // Data 0..1 on normal 0..1e9: every edge but the first spans far beyond the device.
    d.scales[0].set(0, 0, 1, 0, 1e9);
    d.scales[1].set(0, 0, 1, 0, 1);
    d.scales[2].set(0, 0, 1, 0, 1);
    const double x[3] = {0, 1e-9, 1}, y[3] = {0, 0.5, 1};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double z[9] = {0, 0, 0, 0, nan, 0, 0, 0, 0};
    s_cell_order order;
    build_cell_order(3, 3, 2, 3, order);
    const int32_t ranks[4] = {0, 1, 3, 2};
    s_surface_mesh mesh{x, y, z, 3, &order, ranks, nullptr, 0};
    // Walking such an edge pixel by pixel would not end within the test's time limit.
    draw_surface_mesh(d, mesh);
    EXPECT_FALSE(d.lines.empty());
    for (const auto& l : d.lines) {
        for (double v : l) EXPECT_TRUE(std::isfinite(v));
        EXPECT_GE(l[0], 0);
        EXPECT_LE(l[0], 100);
        EXPECT_LE(l[2], 100);
    }
}

// Depths of the four grid corners of the unit box at one height, under a surface view.
void corner_depths(double az, double ax, double* depth) {
    s_plot_job job;
    job.window[0] = 0, job.window[1] = 0, job.window[2] = 1, job.window[3] = 1;
    job.az = az;
    job.ax = ax;
    double m[16];
    surface_view_matrix(job, m);
    const double cx[4] = {0, 1, 1, 0}, cy[4] = {0, 0, 1, 1};
    for (int c = 0; c < 4; ++c) {
        const double w = m[12] * cx[c] + m[13] * cy[c] + m[15];
        depth[c] = (m[8] * cx[c] + m[9] * cy[c] + m[11]) / w;
    }
}

TEST(SurfaceOrder, RanksAndCellOrderOverTheAngles) {
    struct s_case {
        double az;
        int32_t nearest;
    };
    const s_case cases[] = {{0, -1}, {30, 0}, {90, -1}, {180, -1}, {210, 2}, {-30, -1}};
    for (const s_case& c : cases) {
        double depth[4];
        corner_depths(c.az, 30, depth);
        int32_t r[4];
        rank_corners(depth, r);
        SCOPED_TRACE("AZ " + std::to_string(c.az));
        if (c.nearest >= 0) {
            EXPECT_EQ(r[0], c.nearest);
        }
        EXPECT_EQ(r[3], (r[0] + 2) % 4);
        EXPECT_EQ(std::set<int32_t>(r, r + 4).size(), 4u);
        EXPECT_GE(depth[r[1]], depth[r[2]]);
        s_cell_order order;
        build_cell_order(4, 3, r[3], r[2], order);
        ASSERT_EQ(order.i.size(), 6u);
        std::set<std::pair<int32_t, int32_t>> cells;
        for (size_t k = 0; k < order.i.size(); ++k) cells.insert({order.i[k], order.j[k]});
        EXPECT_EQ(cells.size(), 6u);
        // The list starts at the farthest corner's cell.
        EXPECT_EQ(order.i[0], cell_corner_offsets[r[3]][0] ? 2 : 0);
        EXPECT_EQ(order.j[0], cell_corner_offsets[r[3]][1] ? 1 : 0);
    }
}

TEST(SurfaceOrder, EqualHeightsDefaultViewRunsFromCornerTwo) {
    double depth[4];
    corner_depths(30, 30, depth);
    int32_t r[4];
    rank_corners(depth, r);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[3], 2);
    EXPECT_EQ(r[2], 3);
    s_cell_order order;
    build_cell_order(3, 3, r[3], r[2], order);
    EXPECT_EQ(order.i, (std::vector<int32_t>{1, 0, 1, 0}));
    EXPECT_EQ(order.j, (std::vector<int32_t>{1, 1, 0, 0}));
    EXPECT_EQ(order.flags, (std::vector<int32_t>{3, 2, 1, 0}));
    // Every depth equal: the farthest corner is still the one opposite the nearest.
    const double flat[4] = {0.5, 0.5, 0.5, 0.5};
    rank_corners(flat, r);
    EXPECT_EQ(r[3], (r[0] + 2) % 4);
    build_cell_order(3, 3, r[3], r[2], order);
    EXPECT_EQ(order.i.size(), 4u);
}

TEST(CellPolygon, ShadeFromTheDiagonals) {
    c_cell_device d;
    d.x_size = d.y_size = 101;
    struct s_case {
        const char* what;
        double x[4], y[4], z[4];
        int32_t grey;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const s_case cases[] = {
        {"face-on unit square", {0, 1, 1, 0}, {0, 0, 1, 1}, {0, 0, 0, 0}, 255},
        {"edge-on", {0, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 1, 1}, 0},
        {"degenerate", {0.5, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}, {0, 0, 0, 0}, 0},
        {"not finite", {0, 1, 1, nan}, {0, 0, 1, 1}, {0, 0, 0, 0}, 0},
        // Tilted by 60 degrees out of the screen: v = sqrt(cos 60) = 0.7071.
        {"tilted", {0, 1, 1, 0}, {0, 0, 0.5, 0.5}, {0, 0, 0.8660254037844386, 0.8660254037844386}, 181},
    };
    for (const s_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cell_shade(c.x, c.y, c.z), c.grey * 65793);
        d.fills.clear();
        draw_cell_polygon(d, CELL_POINTS_TRANSFORMED, 4, c.x, c.y, c.z, 1, -1);
        ASSERT_EQ(d.fills.size(), 1u);
        EXPECT_EQ(d.fills[0], std::make_pair(c.grey * 65793, c.grey * 65793));
    }
    EXPECT_EQ(cell_shade(cases[0].x, cases[0].y, cases[0].z), 16777215);
    // A given colour is used for fill and outline; points become pixels.
    d.fills.clear();
    draw_cell_polygon(d, CELL_POINTS_TRANSFORMED, 4, cases[0].x, cases[0].y, cases[0].z, 1, 7);
    EXPECT_EQ(d.fills[0], std::make_pair(7, 7));
    EXPECT_DOUBLE_EQ(d.last_x[1], 100.499);
    // Without shading the device's current colours are kept.
    d.fill_color = 3;
    d.line_color = 4;
    d.fills.clear();
    draw_cell_polygon(d, CELL_POINTS_NORMAL, 3, cases[0].x, cases[0].y, cases[0].z, 0, -1);
    EXPECT_EQ(d.fills[0], std::make_pair(3, 4));
    EXPECT_EQ(d.last_x.size(), 3u);
}

}  // namespace
}  // namespace tl::test
