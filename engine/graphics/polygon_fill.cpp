/*
 * Two separate ways of filling a polygon. sp_polyfill gathers vertices and settings into the plot
 * job, and draw_polyfill maps them to device units and lets the device fill, cutting the polygon
 * in its given coordinates first when an edge joins two corners outside the device range.
 * sf_polyfillv draws nothing: it checks integer vertices against a raster and has
 * polygon_scan_fill walk the scan lines with an edge table, returning the pixels as subscripts or
 * runs.
 */
#include "graphics/polygon_fill.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "graphics/array_args.h"
#include "graphics/box_chord.h"
#include "graphics/device.h"
#include "graphics/device_range.h"
#include "graphics/device_selection.h"
#include "graphics/device_sysvars.h"
#include "graphics/graphics_frame.h"
#include "graphics/plot_axes.h"
#include "graphics/plot_keywords.h"
#include "graphics/plot_points.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tl {

using routine_args::follow;

const char* const kw_polyfill[] = {"clip",   "color", "continue", "data", "device", "linestyle",
                                   "noclip", "normal", "t3d",     "thick", "z",     nullptr};

namespace {

// Same order as kw_polyfill, because these values index the keyword slots; a keyword error carries
// -(index + 1), so COLOR is -2.
enum { PF_CLIP, PF_COLOR, PF_CONTINUE, PF_DATA, PF_DEVICE, PF_LINESTYLE, PF_NOCLIP, PF_NORMAL, PF_T3D, PF_THICK,
       PF_Z };

// One non-horizontal edge, stepped one scan line at a time with integer decisions.
struct s_fill_edge {
    // The first scan line on which the edge no longer counts: it covers the lines from its lower
    // end up to y_end - 1.
    int32_t y_end;
    int32_t x;
    int32_t step;
    int32_t dx, dy;
    // Decision value: its sign tells whether x has to move again. The doubled increments below are
    // 64-bit because twice a 32-bit distance may not fit in 32 bits.
    int64_t e;
    int64_t dx2, dy2, d2;

    void advance() {
        if (dx < dy) {
            if (e > 0) {
                x += step;
                e += d2;
            } else {
                e += dx2;
            }
            return;
        }
        x += step;
        // Ends because dy2 is positive, which holds only for edges that are not horizontal.
        while (e <= 0) {
            e += dy2;
            x += step;
        }
        e += d2;
    }
};

// (xs, ys) must be the lower end, with ys < ye. The branch on dx < dy has to agree with the one in
// advance, since e and d2 mean different things in each.
s_fill_edge make_edge(int32_t xs, int32_t ys, int32_t xe, int32_t ye) {
    s_fill_edge edge{};
    edge.y_end = ye;
    edge.x = xs;
    edge.step = xs < xe ? 1 : -1;
    edge.dx = std::abs(xe - xs);
    edge.dy = ye - ys;
    edge.dx2 = 2 * int64_t(edge.dx);
    edge.dy2 = 2 * int64_t(edge.dy);
    if (edge.dx < edge.dy) {
        edge.e = edge.dx2 - edge.dy;
        edge.d2 = 2 * (int64_t(edge.dx) - edge.dy);
    } else {
        edge.e = edge.dy2 - edge.dx;
        edge.d2 = 2 * (int64_t(edge.dy) - edge.dx);
    }
    return edge;
}

bool by_x(const s_fill_edge& a, const s_fill_edge& b) { return a.x < b.x; }

// Takes 64 bits so that a position on a large raster is tested before it is narrowed.
void push_subscript(std::vector<int32_t>& out, int64_t v) {
    if (v > INT32_MAX || v < INT32_MIN) raise_error(E_RANGE);
    out.push_back(static_cast<int32_t>(v));
}

// A vertex array as 32-bit integers: LONG and ULONG as they are, the rest converted.
std::vector<int32_t> as_longs(c_data& v, int32_t position) {
    if (!v.is_defined()) raise_error_arg(E_UNDEF, position);
    check_array(v, position);
    check_numeric(v, position);
    std::vector<int32_t> out(static_cast<size_t>(v.n_elements()));
    // A ULONG above the LONG range turns negative in this copy; the unsigned range test in
    // sf_polyfillv then refuses it.
    if (v.type() == LONG || v.type() == ULONG)
        std::memcpy(out.data(), v.address(), out.size() * sizeof(int32_t));
    else
        convert_elements(v.n_elements(), v.type(), v.address(), LONG, out.data());
    return out;
}

}  // namespace

void polygon_scan_fill(const int32_t* x, const int32_t* y, int64_t n, int32_t sx, int32_t sy, bool runs,
                       std::vector<int32_t>& out) {
    out.clear();
    // One list per scan line, holding the edges whose lower end is on that line, sorted by x. Each
    // vertex y is used as an index here, hence the caller's duty to check the range.
    std::vector<std::vector<s_fill_edge>> table(static_cast<size_t>(sy));
    for (int64_t k = 0; k < n; ++k) {
        // Edge k runs from the previous vertex to this one, and for k = 0 from the last, so the
        // polygon closes itself.
        const int64_t a = k == 0 ? n - 1 : k - 1, b = k;
        // Horizontal edges cross no scan line; the edges that meet them bound the span.
        if (y[a] == y[b]) continue;
        const bool a_lower = y[a] < y[b];
        const int64_t lo = a_lower ? a : b, hi = a_lower ? b : a;
        std::vector<s_fill_edge>& list = table[static_cast<size_t>(y[lo])];
        const s_fill_edge edge = make_edge(x[lo], y[lo], x[hi], y[hi]);
        // An edge goes in after those with an equal x, so ties stay in order of arrival.
        list.insert(std::upper_bound(list.begin(), list.end(), edge, by_x), edge);
    }
    std::vector<s_fill_edge> active;
    for (int32_t line = 0; line < sy; ++line) {
        for (const s_fill_edge& edge : table[static_cast<size_t>(line)])
            active.insert(std::upper_bound(active.begin(), active.end(), edge, by_x), edge);
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [line](const s_fill_edge& edge) { return edge.y_end <= line; }),
                     active.end());
        if (active.size() % 2 != 0) raise_error_text(E_NEVER, "ODD fill");
        const int64_t row = int64_t(sx) * line;
        // Sorted edges are taken in pairs, and both end pixels belong to the span. With sx = 10
        // that square gives the runs 4,0, 4,10, 4,20. Two spans meeting at one pixel both report
        // it.
        for (size_t k = 0; k + 1 < active.size(); k += 2) {
            const int32_t x0 = active[k].x, x1 = active[k + 1].x;
            if (runs) {
                push_subscript(out, int64_t(x1) - x0 + 1);
                push_subscript(out, x0 + row);
            } else {
                for (int64_t px = x0; px <= x1; ++px) push_subscript(out, px + row);
            }
        }
        for (s_fill_edge& edge : active) edge.advance();
        // Edges can cross between lines, so the order by x must be restored before the next
        // pairing.
        std::stable_sort(active.begin(), active.end(), by_x);
    }
}

void sf_polyfillv(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_POLYFILLV");
    std::vector<int32_t> x = as_longs(follow(arg.args[0]), 1);
    std::vector<int32_t> y = as_longs(follow(arg.args[1]), 2);
    const int32_t sx = to_i4_strict(follow(arg.args[2]), 3);
    const int32_t sy = to_i4_strict(follow(arg.args[3]), 4);
    const bool runs = arg.n_args == 5 && to_i4_strict(follow(arg.args[4]), 5) != 0;
    // Checked before the vertices, as the unsigned comparisons below need positive sizes.
    if (sx <= 0 || sy <= 0 || x.size() != y.size() || x.size() < 3) raise_error(E_SIZE);
    // As unsigned, a negative coordinate becomes a huge one, so one comparison covers both ends:
    // -1 turns into 4294967295. When both coordinates are out, x is the argument named.
    for (size_t k = 0; k < x.size(); ++k)
        if (static_cast<uint32_t>(x[k]) >= static_cast<uint32_t>(sx) ||
            static_cast<uint32_t>(y[k]) >= static_cast<uint32_t>(sy))
            raise_error_arg(E_RANGE, static_cast<uint32_t>(x[k]) >= static_cast<uint32_t>(sx) ? 1 : 2);
    std::vector<int32_t> out;
    // Subscripts beyond 32 bits come of an image too wide for its height: the X size is at fault.
    naming_argument(3, [&] { polygon_scan_fill(x.data(), y.data(), static_cast<int64_t>(x.size()), sx, sy, runs, out); });
    // Reached, for example, when all vertices lie on one line, since only horizontal edges remain
    // and no pixel is produced.
    if (out.empty()) raise_error(E_SIZE);
    arg.result->make_vector(LONG, static_cast<int64_t>(out.size()), true);
    std::copy(out.begin(), out.end(), static_cast<int32_t*>(arg.result->address()));
}

// Replaces the coordinates in the job's cells by device units, so any use of the given values has
// to be prepared before that.
void s_plot_job::draw_polyfill() {
    c_device& d = *device;
    d.set_color(color, -1);
    d.set_transform(three_d ? t : nullptr);
    d.set_linestyle(line_style);
    d.set_thickness(thickness);
    for (int32_t a = 0; a < 3; ++a) plot_axis_scale_from_sysvars(*this, a);
    double* x = static_cast<double*>(cells[CELL_X].address());
    double* y = static_cast<double*>(cells[CELL_Y].address());
    double* z = static_cast<double*>(cells[CELL_Z].address());
    const int64_t n = cells[CELL_X].n_elements();
    auto to_device = [&](double& px, double& py, double& pz) {
        if (coordinates == COORD_DATA) d.data_to_device(px, py, pz);
        else if (coordinates == COORD_NORMAL) d.normal_to_device(px, py, pz);
    };
    s_point_source source = point_source_map(d, coordinates);
    // In device units corners beyond the device range carry the rounding of the map, so a
    // polygon with an edge between two of them is cut where its corners were given (from a
    // corner in the range the device's own cut is exact).
    bool beyond = false;
    if (n >= 3 && set_device_square_window(source)) {
        bool first = false, previous = false;
        // Works on copies and looks for two neighbouring corners that are both outside. The last
        // corner is also compared with the first, because the closing edge counts as well.
        for (int64_t i = 0; i < n && !beyond; ++i) {
            double px = x[i], py = y[i], pz = z[i];
            to_device(px, py, pz);
            const bool out = !in_device_range(px, py);
            beyond = (out && previous) || (i == n - 1 && out && first);
            if (i == 0) first = out;
            previous = out;
        }
    }
    std::vector<double> given_x, given_y, given_z;
    // Saved before the next loop overwrites the cells.
    if (beyond) given_x.assign(x, x + n), given_y.assign(y, y + n), given_z.assign(z, z + n);
    for (int64_t i = 0; i < n; ++i) to_device(x[i], y[i], z[i]);
    d.set_color(-1, color);
    if (!beyond) {
        d.fill_polygon(n, x, y, z);
        return;
    }
    for (int64_t i = 0; i < n; ++i) {
        given_x[i] = source_units(d, coordinates, 0, given_x[i]);
        given_y[i] = source_units(d, coordinates, 1, given_y[i]);
        given_z[i] = source_units(d, coordinates, 2, given_z[i]);
        // Checked before the cut, which would otherwise work with infinite or NaN corners.
        if (!std::isfinite(given_x[i]) || !std::isfinite(given_y[i])) return;  // the device draws none
    }
    s_box_polygon part;
    box_polygon(source.window, n, given_x.data(), given_y.data(), given_z.data(), part);
    const int64_t m = static_cast<int64_t>(part.x.size());
    // The cut gives corners in source units, so they still have to be mapped to the device.
    for (int64_t i = 0; i < m; ++i) source_to_device(source, part.x[i], part.y[i], part.z[i]);
    // The cut may leave fewer than three corners, and then there is nothing to fill.
    if (m >= 3) d.fill_polygon(m, part.x.data(), part.y.data(), part.z.data());
}

void sp_polyfill(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_POLYFILL");
    c_session& s = session_of(arg);
    c_device& d = current_device(s);
    refuse_during_job(d);
    if (!d.ready()) return;
    int32_t color = sysvar_long(s, "!P", "COLOR");
    int32_t three_d = sysvar_long(s, "!P", "T3D");
    int32_t style = sysvar_long(s, "!P", "LINESTYLE");
    double thick = sysvar_float(s, "!P", "THICK");
    bool any_keyword = false;
    // A call may come without a keyword array at all, hence the test of the pointer itself.
    for (int32_t k = 0; k < arg.n_keywords; ++k) any_keyword |= arg.keywords && arg.keywords[k] != nullptr;
    if (c_data* c = keyword_value(arg, PF_T3D)) three_d = keyword_is_set(c);
    if (c_data* c = keyword_given(arg, PF_COLOR)) {
        check_numeric(*c, -(PF_COLOR + 1));
        // Converts just the first element, as there is room for one value: a polygon has a single
        // colour.
        convert_elements(1, c->type(), c->address(), LONG, &color);
    }
    const int32_t coordinates = plot_coordinate_keywords(arg, PF_DATA, PF_NORMAL, PF_DEVICE);
    if (c_data* c = keyword_given(arg, PF_LINESTYLE)) style = to_i4_strict(*c, -(PF_LINESTYLE + 1));
    // The limits on style, and on thickness below, apply once any keyword is present; otherwise
    // the !P values go through as read.
    if (any_keyword) style = std::clamp(style, 0, 5);
    if (c_data* c = keyword_given(arg, PF_THICK)) thick = to_f8(*c, -(PF_THICK + 1));
    if (any_keyword) thick = std::max(0.0, thick);
    double zvalue = 0;
    c_data* zk = keyword_given(arg, PF_Z);
    if (zk) zvalue = to_f8(*zk, -(PF_Z + 1));

    std::vector<double> px, py, pz;
    if (arg.n_args >= 2) {
        px = double_array_values(follow(arg.args[0]), 1);
        py = double_array_values(follow(arg.args[1]), 2);
        if (py.size() != px.size()) raise_error_arg(E_SIZE, 2);
        if (arg.n_args == 3) {
            pz = double_array_values(follow(arg.args[2]), 3);
            if (pz.size() != py.size()) raise_error_arg(E_SIZE, 3);
            // In three dimensions the Z keyword takes precedence over the z argument and flattens
            // the polygon to one depth.
            if (zk && three_d) std::fill(pz.begin(), pz.end(), zvalue);
        } else {
            pz.assign(px.size(), 0.0);
        }
    } else {
        c_data& v = follow(arg.args[0]);
        std::vector<double> all = double_array_values(v, 1);
        const uint32_t rank = v.dims->n_dims;
        const int64_t first = v.dims->extent(0);
        if (rank > 2 || (first != 2 && first != 3)) raise_error_arg(E_INVDIM, 1);
        // A vector of 2 or 3 elements counts as one vertex.
        const int64_t m = rank == 2 ? v.dims->extent(1) : 1;
        for (int64_t i = 0; i < m; ++i) {
            px.push_back(all[static_cast<size_t>(first * i)]);
            py.push_back(all[static_cast<size_t>(first * i + 1)]);
            pz.push_back(first == 3 ? all[static_cast<size_t>(first * i + 2)] : 0.0);
        }
    }

    // Everything above worked on locals, so an argument error is raised before any field of the
    // job is changed.
    s_plot_job& job = *drawing_job_record(d);
    const int64_t n = static_cast<int64_t>(px.size());
    for (int32_t c : {CELL_X, CELL_Y, CELL_Z}) job.cells[c].make_vector(DOUBLE, n, true);
    std::copy(px.begin(), px.end(), static_cast<double*>(job.cells[CELL_X].address()));
    std::copy(py.begin(), py.end(), static_cast<double*>(job.cells[CELL_Y].address()));
    std::copy(pz.begin(), pz.end(), static_cast<double*>(job.cells[CELL_Z].address()));
    job.kind = JOB_POLYFILL;
    job.coordinates = coordinates;
    job.color = color;
    job.line_style = style;
    job.thickness = thick;
    job.device = &d;
    job.three_d = three_d;
    if (three_d) std::copy(sysvar_doubles(s, "!P", "T"), sysvar_doubles(s, "!P", "T") + 16, job.t);
    job.zvalue = zvalue;
    job.zvalue_given = zk != nullptr;
    run_device_job(d, [&] { job.draw_polyfill(); });
}

}  // namespace tl
