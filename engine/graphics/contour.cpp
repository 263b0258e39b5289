/*
 * Draws contour lines or filled bands of a grid or a list of triangles, in two stages. sp_contour
 * checks the arguments, copies the data into the cells of the device's job record, settles ranges,
 * levels and colours, and passes draw_contour to run_device_job. draw_contour takes the levels in
 * turn and, for each, the cells or triangles it concerns. contour_triangle turns a triangle into a
 * line or polygon by table, and draw_piece maps that to the device and cuts it to the window.
 */
#include "graphics/contour.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "graphics/array_args.h"
#include "graphics/cell_polygon.h"
#include "graphics/device.h"
#include "graphics/device_range.h"
#include "graphics/device_selection.h"
#include "graphics/device_sysvars.h"
#include "graphics/graphics_frame.h"
#include "graphics/plot_axes.h"
#include "graphics/plot_points.h"
#include "graphics/plot_setup.h"
#include "graphics/segment_chains.h"
#include "graphics/triangulation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tl {

using routine_args::follow;

const char* const kw_contour[] = {
#define TL_CONTOUR_KEYWORD(name) #name,
#include "graphics/contour_keywords.def"
#undef TL_CONTOUR_KEYWORD
    nullptr};

namespace {

// Made from the same list as kw_contour, so that a CK_ value is the slot of the keyword with that
// name.
enum e_contour_keyword : int32_t {
#define TL_CONTOUR_KEYWORD(name) CK_##name,
#include "graphics/contour_keywords.def"
#undef TL_CONTOUR_KEYWORD
};

constexpr s_plot_setup_slots contour_slots = TL_PLOT_SETUP_SLOTS(CK_);

// The case of every class triple, indexed 9 class(A) + 3 class(C) + class(B).
constexpr int8_t contour_case_table[27] = {
    0, 0, 8,  // 000 001 002
    0, 2, 5,  // 010 011 012
    7, 6, 9,  // 020 021 022
    0, 3, 4,  // 100 101 102
    1, 3, 1,  // 110 111 112
    4, 3, 0,  // 120 121 122
    9, 6, 7,  // 200 201 202
    5, 2, 0,  // 210 211 212
    8, 0, 0,  // 220 221 222
};

// Points of a triangle's piece: its vertices and the three crossings.
enum e_piece_point : int8_t { PA, PC, PB, XAC, XCB, XBA, NONE = -1 };
// A condition on one vertex's class.
enum e_piece_test : int8_t { ALWAYS, NONE_BELOW, NOT_BELOW, ABOVE };

// One polygon a case may fill: it is used when the test passes. The vertex matters for NOT_BELOW
// and ABOVE alone, and NONE ends the list of points early.
struct s_piece_choice {
    e_piece_test test;
    int8_t vertex;  // 0 A, 1 C, 2 B
    int8_t points[4];
};

// Per case: the segment of line mode, then the polygons of fill mode tried in order.
struct s_case_action {
    int8_t segment[2];
    s_piece_choice fill[2];
};

// Vertices are in the order A, C, B. With A and B below and C above, the case is 7: the line runs
// from XAC to XCB and the fill is the triangle XAC, XCB, PC. With A and B above and C below the
// case is 7 again, but the ABOVE test on C fails and the fill is the quadrilateral XAC, XCB, PB,
// PA.
constexpr s_case_action case_actions[10] = {
    {{NONE, NONE}, {{NONE_BELOW, 0, {PA, PC, PB, NONE}}, {ALWAYS, 0, {NONE, NONE, NONE, NONE}}}},
    {{PA, PC}, {{NOT_BELOW, 2, {PA, PC, PB, NONE}}, {ALWAYS, 0, {NONE, NONE, NONE, NONE}}}},
    {{PC, PB}, {{NOT_BELOW, 0, {PC, PB, PA, NONE}}, {ALWAYS, 0, {NONE, NONE, NONE, NONE}}}},
    {{PB, PA}, {{NOT_BELOW, 1, {PB, PA, PC, NONE}}, {ALWAYS, 0, {NONE, NONE, NONE, NONE}}}},
    {{PA, XCB}, {{ABOVE, 1, {PA, XCB, PC, NONE}}, {ALWAYS, 0, {PA, XCB, PB, NONE}}}},
    {{PC, XBA}, {{NOT_BELOW, 2, {PC, XBA, PB, NONE}}, {ABOVE, 0, {PC, XBA, PA, NONE}}}},
    {{PB, XAC}, {{ABOVE, 0, {PB, XAC, PA, NONE}}, {ABOVE, 1, {PB, XAC, PC, NONE}}}},
    {{XAC, XCB}, {{ABOVE, 1, {XAC, XCB, PC, NONE}}, {ALWAYS, 0, {XAC, XCB, PB, PA}}}},
    {{XCB, XBA}, {{NOT_BELOW, 2, {XCB, XBA, PB, NONE}}, {ALWAYS, 0, {XCB, XBA, PA, PC}}}},
    {{XBA, XAC}, {{ABOVE, 0, {XBA, XAC, PA, NONE}}, {ALWAYS, 0, {XBA, XAC, PC, PB}}}},
};

// 0 is below the level, 1 on it, 2 above it. A NaN fails both comparisons and so counts as on the
// level; draw_contour keeps cells with a NaN corner away from here.
int32_t classify(double d) { return d < 0 ? 0 : (d > 0 ? 2 : 1); }

bool passes(const s_piece_choice& c, const int32_t* classes) {
    switch (c.test) {
        case ALWAYS: return true;
        case NONE_BELOW: return classes[0] != 0 && classes[1] != 0 && classes[2] != 0;
        case NOT_BELOW: return classes[c.vertex] != 0;
        // The default stands for ABOVE, which is stricter than NOT_BELOW: a vertex exactly on the
        // level fails it.
        default: return classes[c.vertex] == 2;
    }
}

const double* doubles(const c_data& c) { return static_cast<const double*>(c.address()); }

// A line piece in device units: drawn at once, or kept in `lines` to be joined with the
// level's other pieces.
void put_line(c_device& d, std::vector<s_device_segment>* lines, const s_device_segment& s) {
    if (lines)
        lines->push_back(s);
    else
        d.draw_line(s.x0, s.y0, s.z0, s.x1, s.y1, s.z1);
}

// A piece that reaches outside the window, cut to it in device units; the part inside is
// drawn as the whole piece would be.
void draw_cut_piece(c_device& d, const c_window_clip& clip, const double* dx, const double* dy, const double* pz,
                    int32_t n, bool fill, std::vector<s_device_segment>* lines) {
    if (!fill) {
        c_window_clip::s_segment c{dx[0], dy[0], pz[0], dx[1], dy[1], pz[1]};
        if (clip.cut_segment(c)) put_line(d, lines, {c.x0, c.y0, c.z0, c.x1, c.y1, c.z1});
        return;
    }
    c_window_clip::s_polygon part;
    clip.cut_polygon(n, dx, dy, pz, part);
    // Nothing of the polygon lies inside the window.
    if (part.x.empty()) return;
    d.fill_outlined(static_cast<int64_t>(part.x.size()), part.x.data(), part.y.data(), part.z.data(), d.fill_color,
                    d.line_color);
}

// A piece with two ends, or two neighbouring corners, beyond the device range, where device
// units carry the rounding of the map: cut to the window where its points were given (data, or
// its log10 on a log axis) and only what is left taken to device units. False for any other
// piece, which the window's cut in device units takes exactly.
bool draw_far_piece(c_device& d, const s_contour_piece& piece, bool fill, double z, const c_window_clip& clip,
                    const double* px, const double* py, std::vector<s_device_segment>* lines) {
    // A line piece has two ends; a polygon's corners are taken in a ring, so the last one is
    // paired with the first.
    const int32_t n = fill ? piece.n : 2;
    bool far = false;
    for (int32_t k = 0; k < n && !far; ++k) {
        const int32_t next = (k + 1) % n;
        far = !in_device_range(px[k], py[k]) && !in_device_range(px[next], py[next]);
    }
    s_point_source source = point_source_map(d, COORD_DATA);
    // Also false when no window box can be had; the caller then goes on with the cut in device
    // units.
    if (!far || !plot_window_box(d, false, source.window)) return false;
    double sx[4], sy[4], sz[4];
    for (int32_t k = 0; k < n; ++k) {
        sx[k] = source_units(d, COORD_DATA, 0, piece.x[k]);
        sy[k] = source_units(d, COORD_DATA, 1, piece.y[k]);
        sz[k] = source_units(d, COORD_DATA, 2, z);
    }
    if (!fill) {
        double x0 = sx[0], y0 = sy[0], x1 = sx[1], y1 = sy[1], z0 = sz[0], z1 = sz[1];
        // True means the piece is dealt with, not that something was drawn: a line that misses the
        // window must not be drawn again by the caller.
        if (!box_chord(source.window, x0, y0, x1, y1)) return true;
        source_to_device(source, x0, y0, z0);
        source_to_device(source, x1, y1, z1);
        // Taking the new ends to device units rounds them, so they may land slightly outside the
        // window; the second cut trims that.
        c_window_clip::s_segment c{x0, y0, z0, x1, y1, z1};
        if (clip.cut_segment(c)) put_line(d, lines, {c.x0, c.y0, c.z0, c.x1, c.y1, c.z1});
        return true;
    }
    s_box_polygon part;
    box_polygon(source.window, n, sx, sy, sz, part);
    const int64_t m = static_cast<int64_t>(part.x.size());
    if (m < 3) return true;
    // The corners become device units in place, after the cut, so that no far coordinate goes
    // through the map.
    for (int64_t i = 0; i < m; ++i) source_to_device(source, part.x[i], part.y[i], part.z[i]);
    d.fill_outlined(m, part.x.data(), part.y.data(), part.z.data(), d.fill_color, d.line_color);
    return true;
}

// Draws one triangle's piece (line or polygon) at height z, through the 3-D transform; with a
// clip, only its part inside the window; with `lines`, a line piece is kept there instead.
void draw_piece(c_device& d, const s_contour_piece& piece, bool fill, double z, const c_window_clip* clip,
                std::vector<s_device_segment>* lines = nullptr) {
    double px[4], py[4], pz[4];
    for (int32_t k = 0; k < piece.n; ++k) {
        px[k] = piece.x[k], py[k] = piece.y[k], pz[k] = z;
        d.data_to_normal_3d(px[k], py[k], pz[k]);
        // One point without a finite position drops the whole piece.
        if (!std::isfinite(px[k]) || !std::isfinite(py[k]) || !std::isfinite(pz[k])) return;
    }
    if (clip) {
        // In device units from here, as the cut needs them.
        for (int32_t k = 0; k < piece.n; ++k) normal_to_pixel(d.x_size, d.y_size, px[k], py[k]);
        const int32_t n = fill ? piece.n : 2;
        // The far test must come first, since it works from the piece's original points; by the
        // branches below, the device units are taken as good enough to cut.
        if (draw_far_piece(d, piece, fill, z, *clip, px, py, lines)) return;
        // Joined lines are cut when they are drawn, so that their pattern runs on across the cuts.
        if (!fill && lines)
            put_line(d, lines, {px[0], py[0], pz[0], px[1], py[1], pz[1]});
        else if (!clip->holds(n, px, py))
            draw_cut_piece(d, *clip, px, py, pz, n, fill, lines);
        else if (!fill)
            put_line(d, lines, {px[0], py[0], pz[0], px[1], py[1], pz[1]});
        else
            d.fill_outlined(n, px, py, pz, d.fill_color, d.line_color);
        return;
    }
    // Without a clip a line still has to be taken to pixels here, whereas draw_cell_polygon does
    // that step itself for a fill.
    if (!fill) {
        for (int32_t k = 0; k < 2; ++k) normal_to_pixel(d.x_size, d.y_size, px[k], py[k]);
        put_line(d, lines, {px[0], py[0], pz[0], px[1], py[1], pz[1]});
        return;
    }
    // The points have already been through the 3-D transform, so they are passed as transformed
    // ones; unshaded, the cell takes the band colours set on the device.
    draw_cell_polygon(d, CELL_POINTS_TRANSFORMED, piece.n, px, py, pz, 0, -1);
}

}  // namespace

// The classes must be 0 to 2 and come in the order A, C, B. For 0, 2, 0 the index is 6 and the
// case 7.
int32_t contour_case(int32_t class_a, int32_t class_c, int32_t class_b) {
    return contour_case_table[9 * class_a + 3 * class_c + class_b];
}

// dp and dq are the end values less the level, and the result is the coordinate where the line
// between them passes zero. With dp = -1, dq = 3, cp = 0 and cq = 8 it is (0 + 8) / 4 = 2. Equal
// offsets have no single crossing, so the midpoint is taken.
double contour_crossing(double dp, double dq, double cp, double cq) {
    const double den = dq - dp;
    if (den == 0) return (cp + cq) / 2;
    return (dq * cp - dp * cq) / den;
}

// x, y and value hold the vertices in the order A, C, B. The level's offsets give the three
// classes, these give the case, and the case names the points of the piece. out.n stays 0 when
// there is nothing to draw; a line gives 2 points, a polygon 3 or 4.
void contour_triangle(const double* x, const double* y, const double* value, double level, bool fill,
                      s_contour_piece& out, bool exact) {
    const double d[3] = {value[0] - level, value[1] - level, value[2] - level};
    int32_t classes[3];
    for (int k = 0; k < 3; ++k) classes[k] = classify(d[k]);
    const s_case_action& act = case_actions[contour_case(classes[0], classes[1], classes[2])];
    auto point = [&](int8_t code, double& px, double& py) {
        static constexpr int8_t ends[3][2] = {{0, 1}, {1, 2}, {2, 0}};  // Xac, Xcb, Xba
        // PA, PC and PB are 0, 1 and 2 and index the vertex arrays directly, so their order in the
        // enum has to match that of the arrays.
        if (code <= PB) {
            px = x[code], py = y[code];
            return;
        }
        const int8_t p = ends[code - XAC][0], q = ends[code - XAC][1];
        // Here the value plays the part of x and the coordinate that of y in line_y_at, which
        // needs two different values; equal ones fall through to the midpoint of the plain
        // formula.
        if (exact && value[p] != value[q]) {
            px = line_y_at(value[p], x[p], value[q], x[q], level);
            py = line_y_at(value[p], y[p], value[q], y[q], level);
            return;
        }
        px = contour_crossing(d[p], d[q], x[p], x[q]);
        py = contour_crossing(d[p], d[q], y[p], y[q]);
    };
    out.n = 0;
    if (!fill) {
        if (act.segment[0] == NONE) return;
        for (int k = 0; k < 2; ++k) point(act.segment[k], out.x[k], out.y[k]);
        out.n = 2;
        return;
    }
    // The first choice that passes is used and the rest are not looked at. An ALWAYS entry of NONE
    // points, or no passing choice at all, leaves out.n at 0.
    for (const s_piece_choice& choice : act.fill) {
        if (!passes(choice, classes)) continue;
        for (int k = 0; k < 4 && choice.points[k] != NONE; ++k) {
            point(choice.points[k], out.x[k], out.y[k]);
            out.n = k + 1;
        }
        return;
    }
}

// Expects the cells and settings sp_contour put into the job. The order is fixed: scales first,
// then line settings and the clip, then the levels, and last the axes.
void s_plot_job::draw_contour() {
    c_device& d = *device;
    const s_plot_job& o = *this;  // CONTOUR's own settings live in the record too
    plot_start_drawing(*this, erase && !o.overplot);
    if (!o.overplot) {
        plot_axis_ranges(*this);
        d.char_size_factor = axes[0].multi_factor;
    } else {
        // An overplot takes its scales from the system variables instead of working out new
        // ranges, so that it falls on the axes already there.
        for (int32_t a = 0; a < 3; ++a) plot_axis_scale_from_sysvars(*this, a);
    }
    // ZVALUE is given in normal coordinates and becomes a data height here, which needs the z
    // scale set just above.
    if (zvalue_given) axis_normal_to_data(d.scales[2], zvalue);
    const int32_t axes_mode = three_d ? 3 : 2;
    if (nodata) {
        if (!o.overplot) plot_draw_axes(*this, axes_mode);
        return;
    }
    d.set_linestyle(line_style);
    d.set_thickness(thickness);
    const bool clip = !noclip && !three_d;
    if (clip) plot_clip_to_window(*this);
    // Null means no cutting at all, and draw_piece then takes its unclipped path. That holds for
    // NOCLIP, for three dimensions and for a clip that is not active.
    const c_window_clip* const cut = clip && this->clip.active() ? &this->clip : nullptr;

    const c_data& zc = cells[CELL_Z];
    const double* zv = doubles(zc);
    const double* xv = doubles(cells[CELL_X]);
    const double* yv = doubles(cells[CELL_Y]);
    const c_data& tc = cells[CELL_EXTRA];
    const bool triangles = tc.is_defined();
    const int64_t nx = zc.dims->extent(0), ny = zc.dims->n_dims > 1 ? zc.dims->extent(1) : 1;
    const bool x_grid = cells[CELL_X].dims->n_dims > 1, y_grid = cells[CELL_Y].dims->n_dims > 1;
    const double* levels = doubles(cells[CELL_LEVELS]);
    const int64_t n_levels = cells[CELL_LEVELS].n_elements();
    const c_data& cc = cells[CELL_COLORS];
    const int32_t* colors = cc.is_defined() ? static_cast<const int32_t*>(cc.address()) : nullptr;
    const int64_t n_colors = cc.is_defined() ? cc.n_elements() : 0;
    const int32_t* tri = triangles ? static_cast<const int32_t*>(tc.address()) : nullptr;
    const int64_t n_tri = triangles ? tc.n_elements() / 3 : 0;
    // A grid of 4 by 3 points has 3 * 2 = 6 cells.
    const int64_t n_units = triangles ? n_tri : (nx - 1) * (ny - 1);
    // The upper bound of the last band, which has no next level.
    constexpr double top = std::numeric_limits<double>::max();

    // The points of one cell (P0 centre, P1..P4 corners) or one triangle (P0, P1, P2).
    double px[5], py[5], pv[5];
    // Fills px, py and pv for unit u and returns how many points it set: 3 for a triangle, 5 for a
    // cell. The number tells each_triangle which table of sub-triangles to use. Triangle indices
    // are used unchecked, as sp_contour has tested them against the sizes of X, Y and Z.
    auto load = [&](int64_t u) -> int32_t {
        if (triangles) {
            for (int k = 0; k < 3; ++k) {
                const int32_t p = tri[3 * u + k];
                px[k] = xv[p], py[k] = yv[p], pv[k] = zv[p];
            }
            return 3;
        }
        // Cells are counted along x first. With nx = 4, unit 4 is i = 1, j = 1, and its corners
        // are the grid points 5, 6, 10 and 9, going round the cell.
        const int64_t i = u % (nx - 1), j = u / (nx - 1);
        const int64_t g[4] = {j * nx + i, j * nx + i + 1, (j + 1) * nx + i + 1, (j + 1) * nx + i};
        const int64_t gi[4] = {i, i + 1, i + 1, i}, gj[4] = {j, j, j + 1, j + 1};
        for (int k = 0; k < 4; ++k) {
            px[k + 1] = x_grid ? xv[g[k]] : xv[gi[k]];
            py[k + 1] = y_grid ? yv[g[k]] : yv[gj[k]];
            pv[k + 1] = zv[g[k]];
        }
        px[0] = (px[1] + px[2]) / 2;
        py[0] = (py[1] + py[3]) / 2;
        // The centre takes the mean of the corners and splits the cell into four triangles. A
        // level can cross a triangle in just one way, so a saddle needs no rule of its own.
        pv[0] = (pv[1] + pv[2] + pv[3] + pv[4]) / 4;
        return 5;
    };
    // A grid reaching beyond the device range has its crossings taken exactly, as the plain
    // formula carries an error of the grid's size there; other grids draw as they always did.
    bool far_grid = false;
    for (const c_data* c : {&cells[CELL_X], &cells[CELL_Y]}) {
        const double* v = doubles(*c);
        const bool is_x = c == &cells[CELL_X];
        for (int64_t i = 0; i < c->n_elements() && !far_grid; ++i) {
            // Each coordinate is tested by itself, with the other one held at its first value. One
            // far coordinate is enough to switch the whole grid to exact crossings.
            double gx = is_x ? v[i] : xv[0], gy = is_x ? yv[0] : v[i], gz = 0;
            d.data_to_device(gx, gy, gz);
            const double g = is_x ? gx : gy;
            far_grid = !std::isnan(g) && !in_device_range(g, 0) && std::isfinite(v[i]);
        }
    }
    // Sub-triangles as (A, C, B) point numbers.
    static constexpr int8_t cell_triangles[4][3] = {{1, 0, 2}, {2, 0, 3}, {3, 0, 4}, {4, 0, 1}};
    // In both tables C is point 0: the centre of a cell, or the first point of a triangle.
    static constexpr int8_t point_triangle[1][3] = {{1, 0, 2}};
    // A dashed or dotted level's pieces are joined into lines, drawn one path each, so that its
    // pattern runs on from cell to cell; solid ones are drawn piece by piece.
    std::vector<s_device_segment> level_lines;
    // Relies on set_linestyle above having updated the device's line style.
    std::vector<s_device_segment>* const joined = d.line_style != 0 ? &level_lines : nullptr;
    // Works on the points that load left in px, py and pv. Passing load(u) as the first argument
    // is enough, because arguments are evaluated before the body runs.
    auto each_triangle = [&](int32_t points, double level, bool fill_mode, double z) {
        const int8_t(*list)[3] = points == 5 ? cell_triangles : point_triangle;
        const int32_t count = points == 5 ? 4 : 1;
        for (int32_t s = 0; s < count; ++s) {
            const double tx[3] = {px[list[s][0]], px[list[s][1]], px[list[s][2]]};
            const double ty[3] = {py[list[s][0]], py[list[s][1]], py[list[s][2]]};
            const double tv[3] = {pv[list[s][0]], pv[list[s][1]], pv[list[s][2]]};
            s_contour_piece piece;
            contour_triangle(tx, ty, tv, level, fill_mode, piece, far_grid);
            if (piece.n) draw_piece(d, piece, fill_mode, z, cut, fill_mode ? nullptr : joined);
        }
    };
    // Least and greatest corner value of a cell or triangle, read before anything else is
    // loaded; false for a NaN corner, which draws nothing at any level.
    // u counts cells row by row (or triangles); g is the grid index of a cell's corner 0.
    auto next_corner = [&](int64_t u, int64_t g) {
        // The last point of a row starts no cell and is stepped over. With nx = 4, the cell at
        // grid index 2 is followed by the one at 4, not 3.
        if (triangles) return u;
        ++g;
        return (g + 1) % nx == 0 ? g + 1 : g;
    };
    auto extremes = [&](int64_t u, int64_t g, double& lo, double& hi) {
        double v[4];
        int32_t n = 3;
        if (triangles) {
            for (int k = 0; k < 3; ++k) v[k] = zv[tri[3 * u + k]];
        } else {
            v[0] = zv[g], v[1] = zv[g + 1], v[2] = zv[g + nx + 1], v[3] = zv[g + nx];
            n = 4;
        }
        for (int32_t k = 0; k < n; ++k)
            if (std::isnan(v[k])) return false;
        lo = hi = v[0];
        for (int32_t k = 1; k < n; ++k) {
            lo = std::min(lo, v[k]);
            hi = std::max(hi, v[k]);
        }
        return true;
    };
    // One corner outside MIN_VALUE or MAX_VALUE drops the whole cell, not just the part around
    // that corner.
    auto skipped = [&](double lo, double hi) {
        return (o.min_given && lo < o.min_value) || (o.max_given && hi > o.max_value);
    };

    // Whole cells of one row filled alike are drawn as one quadrilateral when the grid's x runs
    // one way: the same area, a fraction of the device calls.
    bool x_monotone = !triangles && !x_grid && !y_grid;
    for (int64_t i = 0; x_monotone && i + 2 < nx; ++i)
        x_monotone = (xv[i + 1] - xv[i] > 0) == (xv[1] - xv[0] > 0) && xv[i + 1] != xv[i];
    // The run of whole cells not yet drawn: its first and last unit and the grid index of the
    // last. A negative run_first means there is none.
    int64_t run_first = -1, run_last = -1, run_last_g = -1;
    // Draws the pending run as one rectangle and clears it; without a run it does nothing. With nx
    // = 5, units 5 to 7 give row j = 1 and columns 1 to 3, so the rectangle spans x[1] to x[4] and
    // y[1] to y[2].
    auto flush_run = [&](double z) {
        if (run_first < 0) return;
        const int64_t j = run_first / (nx - 1), i0 = run_first % (nx - 1), i1 = run_last % (nx - 1);
        s_contour_piece whole;
        whole.n = 4;
        whole.x[0] = xv[i0], whole.x[1] = xv[i1 + 1], whole.x[2] = xv[i1 + 1], whole.x[3] = xv[i0];
        whole.y[0] = yv[j], whole.y[1] = yv[j], whole.y[2] = yv[j + 1], whole.y[3] = yv[j + 1];
        draw_piece(d, whole, true, z, cut);
        run_first = run_last = -1;
    };

    // Each cell's least and greatest corner value, once for all levels; NaN for a cell that never
    // draws (a NaN corner, or outside MIN_VALUE and MAX_VALUE), which fails every comparison
    // (the quiet ones, raising no floating-point exception).
    constexpr double never = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> lows(static_cast<size_t>(n_units)), highs(static_cast<size_t>(n_units));
    for (int64_t u = 0, g = 0; u < n_units; ++u, g = next_corner(u, g)) {
        double lo = 0, hi = 0;
        // extremes has to run first, since it sets the lo and hi that skipped reads.
        const bool drawn = extremes(u, g, lo, hi) && !skipped(lo, hi);
        lows[static_cast<size_t>(u)] = drawn ? lo : never;
        highs[static_cast<size_t>(u)] = drawn ? hi : never;
    }

    for (int64_t k = 0; k < n_levels; ++k) {
        const double level = levels[k];
        // With ZVALUE all levels lie at one height; otherwise each is drawn at its own value.
        const double z = zvalue_given ? zvalue : level;
        if (!o.fill) {
            // The colours repeat when there are fewer of them than levels: with 3 colours, level 4
            // takes colour 1.
            if (colors) d.set_color(colors[k % n_colors], -1);
            for (int64_t u = 0; u < n_units; ++u)
                if (std::islessequal(lows[static_cast<size_t>(u)], level) &&
                    std::islessequal(level, highs[static_cast<size_t>(u)]))
                    each_triangle(load(u), level, false, z);
            if (joined) {
                // Done once per level, before the next one changes the colour, and emptied so that
                // lines of different levels are not joined.
                draw_segment_chains(d, level_lines, cut);
                level_lines.clear();
            }
            continue;
        }
        const double upper = k + 1 < n_levels ? levels[k + 1] : top;
        // Not null here: sp_contour makes default colours when a fill is asked for without
        // C_COLORS.
        const int32_t band = colors[k % n_colors];
        d.set_color(band, band);
        for (int64_t u = 0, g = 0; u < n_units; ++u, g = next_corner(u, g)) {
            const double lo = lows[static_cast<size_t>(u)], hi = highs[static_cast<size_t>(u)];
            // hi is not compared with upper, because the next band is painted over the part that
            // reaches into it. With levels 0 and 10, a cell from 3 to 12 is filled whole at 0 and
            // then partly again at 10. A cell starting at or above upper is left to later levels,
            // except in 3-D, where bands can lie at different heights and the lower one is not
            // simply covered. This counts on rising levels.
            const bool whole = std::islessequal(level, lo) && (std::isgreater(upper, lo) || three_d);
            if (x_monotone) {
                // A new row skips a grid index, which ends the run.
                if (whole && run_first >= 0 && run_last == u - 1 && g == run_last_g + 1) {
                    run_last = u;
                    run_last_g = g;
                    continue;
                }
                // This cell does not extend the run, so the run is drawn before the cell starts a
                // new one or is handled by itself below.
                flush_run(z);
                if (whole) {
                    run_first = run_last = u;
                    run_last_g = g;
                    continue;
                }
            }
            if (whole) {
                const int32_t points = load(u);
                s_contour_piece piece;
                // Point 0 of a cell is its centre and is not part of the outline; a triangle's
                // outline starts at point 0.
                const int32_t first = points == 5 ? 1 : 0;
                piece.n = points == 5 ? 4 : 3;
                for (int32_t q = 0; q < piece.n; ++q) piece.x[q] = px[first + q], piece.y[q] = py[first + q];
                draw_piece(d, piece, true, z, cut);
                continue;
            }
            // Only cells the level cuts through are left: their part at or above the level is
            // filled triangle by triangle. Cells marked NaN fail this test as well.
            if (std::isless(lo, level) && std::islessequal(level, hi)) each_triangle(load(u), level, true, z);
        }
        // The last run of a level has to go out before the next level changes the colour and
        // height.
        flush_run(z);
    }
    d.set_color(color, -1);
    // The axes come last and without the clip, so that filled bands do not cover them.
    if (clip) plot_clip_off(*this);
    if (!o.overplot) plot_draw_axes(*this, axes_mode);
}

// Collects everything draw_contour needs into the job record: the keywords first, then the
// triangles, Z, X and Y, the ranges, and last the default levels and colours, which depend on the
// data. The job is run only once all checks have passed.
void sp_contour(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_CONTOUR");
    c_session& s = session_of(arg);
    c_device& d = current_device(s);
    // X without Y is refused; the forms are Z alone or Z, X, Y.
    if (arg.n_args == 2) raise_error_text(E_ARGFEW, "Y");
    s_plot_job* const record = drawing_job_record(d);
    if (!record) return;
    s_plot_job& job = *record;
    job.device = &d;
    s_plot_job& o = job;

    s_plot_setup setup{};
    plot_common_setup(arg, s, d, job, contour_slots, setup);
    job.noclip = read_long(arg, CK_noclip, sysvar_long(s, "!P", "NOCLIP")) != 0;
    c_machine& m = routine_args::machine_of(arg);
    if (keyword_set(arg, CK_follow)) m.warn("FOLLOW: not implemented yet, ignored");
    const struct {
        int32_t slot;
        const char* text;
    } ignored[] = {{CK_c_annotation, "C_ANNOTATION: not implemented yet, ignored"},
                   {CK_c_charsize, "C_CHARSIZE: not implemented yet, ignored"},
                   {CK_c_labels, "C_LABELS: not implemented yet, ignored"},
                   {CK_c_orientation, "C_ORIENTATION: not implemented yet, ignored"},
                   {CK_c_spacing, "C_SPACING: not implemented yet, ignored"}};
    for (const auto& w : ignored)
        if (keyword_given(arg, w.slot)) m.warn(w.text);

    o.fill = keyword_set(arg, CK_fill) || keyword_set(arg, CK_cell_fill);
    o.overplot = keyword_set(arg, CK_overplot);
    const bool irregular = keyword_set(arg, CK_irregular);
    // The record comes from the device rather than being made here, so the flags are cleared
    // explicitly before the keywords are read.
    o.min_given = o.max_given = 0;
    if (c_data* c = keyword_given(arg, CK_min_value)) {
        o.min_value = to_f8(*c, kw_index_arg(CK_min_value));
        o.min_given = 1;
    }
    if (c_data* c = keyword_given(arg, CK_max_value)) {
        o.max_value = to_f8(*c, kw_index_arg(CK_max_value));
        o.max_given = 1;
    }
    job.zvalue_given = 0;
    if (c_data* c = keyword_given(arg, CK_zvalue)) {
        job.zvalue = to_f8(*c, kw_index_arg(CK_zvalue));
        job.zvalue_given = 1;
    }
    job.axis_corner = 0;
    if (c_data* c = keyword_given(arg, CK_zaxis)) {
        const int32_t corner = to_i4_strict(*c, kw_index_arg(CK_zaxis));
        job.axis_corner = corner < 1 ? 0 : (corner > 4 ? 3 : corner);
    }
    if (c_data* c = keyword_given(arg, CK_c_colors)) {
        check_array(*c, kw_index_arg(CK_c_colors));
        check_numeric(*c, kw_index_arg(CK_c_colors));
        if (c->n_elements() > 60) raise_error_arg(E_RANGE, kw_index_arg(CK_c_colors));
        plot_vector_copy(*c, LONG, job.cells[CELL_COLORS]);
    }

    // The triangles: TRIANGULATION, or TRIANGULATE's of X and Y with IRREGULAR.
    c_data& triangles = job.cells[CELL_EXTRA];
    int32_t triangle_position = 0;
    if (c_data* t = keyword_given(arg, CK_triangulation)) {
        const int32_t p = kw_index_arg(CK_triangulation);
        if (irregular) raise_error_text(E_KEYCOMB, "TRIANGULATION and IRREGULAR");
        if (arg.n_args < 3) raise_error_text(E_ARGFEW, "X and Y");
        check_array(*t, p);
        check_numeric(*t, p);
        if (t->dims->n_dims < 2) raise_error_arg(E_DIMFEW, p);
        if (t->dims->n_dims > 2) raise_error_arg(E_DIMMANY, p);
        plot_vector_copy(*t, LONG, triangles);
        // Remembered so that a bad point index found further down is reported against this
        // keyword.
        triangle_position = p;
    }
    int32_t n_levels = 6;
    // NLEVELS is checked even when LEVELS is given, but counts only for the default levels.
    if (c_data* c = keyword_given(arg, CK_nlevels)) {
        n_levels = to_i4_strict(*c, kw_index_arg(CK_nlevels));
        if (n_levels < 1) raise_error_arg(E_RANGE, kw_index_arg(CK_nlevels));
    }
    if (c_data* c = keyword_given(arg, CK_levels)) {
        check_numeric(*c, kw_index_arg(CK_levels));
        plot_vector_copy(*c, DOUBLE, job.cells[CELL_LEVELS]);
    }
    if (irregular) {
        if (arg.n_args < 3) raise_error_text(E_ARGFEW, "X and Y");
        s_scoped_cell out;
        // TRIANGULATE is called as a routine with a frame of its own: X, Y and an output cell as
        // its three arguments and one empty keyword slot. The rest of the frame is copied from
        // this call.
        c_data* positional[3] = {arg.args[1], arg.args[2], &out.cell};
        c_data* slots[1] = {nullptr};
        c_arg frame = arg;
        frame.n_args = 3;
        frame.args = positional;
        frame.n_keywords = 1;
        frame.keywords = slots;
        frame.keyword_names = nullptr;
        sp_triangulate(frame);
        // The triangles are copied into the job's cell because the output cell ends with this
        // block.
        triangles.make_vector(LONG, out.cell.n_elements(), true);
        std::copy(static_cast<const int32_t*>(out.cell.address()),
                  static_cast<const int32_t*>(out.cell.address()) + out.cell.n_elements(),
                  static_cast<int32_t*>(triangles.address()));
        triangle_position = 1;
    }
    const bool with_triangles = triangles.is_defined();

    c_data& zarg = follow(arg.args[0]);
    if (!zarg.is_defined()) raise_error_arg(E_UNDEF, 1);
    check_array(zarg, 1);
    if (!with_triangles) {
        if (zarg.dims->n_dims < 2) raise_error_arg(E_DIMFEW, 1);
        if (zarg.dims->n_dims > 2) raise_error_arg(E_DIMMANY, 1);
        // A grid one point wide has no cells to contour.
        if (zarg.dims->extent(0) == 1 || zarg.dims->extent(1) == 1) raise_error_arg(E_RANGE, 1);
    }
    double ranges[3][2];
    double_array_copy(zarg, 1, job.cells[CELL_Z]);
    const double* zv = doubles(job.cells[CELL_Z]);
    const int64_t nz = job.cells[CELL_Z].n_elements();
    plot_finite_range(zv, nz, ranges[2]);
    const int64_t nx = zarg.dims->extent(0), ny = zarg.dims->n_dims > 1 ? zarg.dims->extent(1) : 1;
    job.argument_count = arg.n_args;
    if (arg.n_args == 1) {
        plot_index_coordinates(job, setup, nx, ny, ranges);
    } else {
        for (int32_t a = 0; a < 2; ++a) {
            c_data& given = follow(arg.args[a + 1]);
            c_data& v = job.cells[a == 0 ? CELL_X : CELL_Y];
            double_array_copy(given, a + 2, v);
            if (!with_triangles) {
                const uint32_t rank = v.dims->n_dims;
                if (rank > 2) raise_error_arg(E_INVDIM, a + 2);
                // For Z of 4 by 3, a one-dimensional X needs 4 elements and Y needs 3; a
                // two-dimensional one needs 12.
                const int64_t need = rank == 1 ? (a == 0 ? nx : ny) : nx * ny;
                if (v.n_elements() != need) raise_error_arg(E_SIZE, a + 2);
            }
            plot_finite_range(doubles(v), v.n_elements(), ranges[a]);
        }
    }
    if (with_triangles) {
        // Every point index must name a point of X, Y and Z alike.
        const int64_t limit = std::min({job.cells[CELL_X].n_elements(), job.cells[CELL_Y].n_elements(), nz});
        const int32_t* t = static_cast<const int32_t*>(triangles.address());
        // Indices left over after the last full triple are not checked, and draw_contour does not
        // use them either. A negative index or one past the shortest array would make load read
        // outside the data.
        for (int64_t k = 0, n = triangles.n_elements() / 3 * 3; k < n; ++k)
            if (t[k] < 0 || t[k] >= limit) raise_error_arg(E_RANGE, triangle_position);
    }
    // A range without extent would give the axis scale a slope of 0; 5 .. 5 becomes 5 .. 6.
    for (int32_t a = 0; a < 2; ++a)
        if (ranges[a][0] == ranges[a][1]) ranges[a][1] = ranges[a][0] + 1;
    if (ranges[2][0] == ranges[2][1]) ranges[2][1] = ranges[2][0] + 1;

    plot_finish_setup(arg, s, job, contour_slots, setup, ranges);
    if (o.overplot) job.erase = 0;
    if (!job.cells[CELL_LEVELS].is_defined()) {
        double zr[2] = {0.0, 0.0};
        // Taken afresh from the data, as ranges[2] may have been widened above.
        plot_finite_range(zv, nz, zr);
        c_data& lv = job.cells[CELL_LEVELS];
        lv.make_vector(DOUBLE, n_levels, true);
        double* p = static_cast<double*>(lv.address());
        // The levels divide the range evenly and leave out both ends: Z from 0 to 70 with 6 levels
        // gives 10, 20 and so on up to 60.
        for (int32_t k = 0; k < n_levels; ++k) p[k] = zr[0] + (zr[1] - zr[0]) * (k + 1) / (n_levels + 1);
    }
    if (o.fill && !job.cells[CELL_COLORS].is_defined()) {
        const int64_t n = job.cells[CELL_LEVELS].n_elements();
        c_data& colors = job.cells[CELL_COLORS];
        colors.make_vector(LONG, std::max<int64_t>(n, 1), true);
        int32_t* p = static_cast<int32_t*>(colors.address());
        // The colours spread over 0 to 255: six levels give 0, 51, 102, 153, 204 and 255. Fewer
        // than two levels get 0, which also avoids dividing by n - 1 = 0.
        for (int64_t k = 0; k < std::max<int64_t>(n, 1); ++k)
            p[k] = n >= 2 ? static_cast<int32_t>(static_cast<double>(k) * 255.9 / static_cast<double>(n - 1)) : 0;
    }
    job.kind = JOB_CONTOUR;
    job.store_flag = 1;
    run_device_job(d, [&] { job.draw_contour(); });
}

}  // namespace tl
