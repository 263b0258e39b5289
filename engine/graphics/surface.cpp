/*
 * Sets up and draws SURFACE, and supplies the setup, view and cell sorting that SHADE_SURF shares.
 * surface_run gets the device's job record, surface_setup fills it from the arguments, and
 * run_device_job then calls the draw method, which reads only the job. Drawing begins with
 * surface_begin_core, which installs the view matrix and draws the axes; corner depths and cell
 * depths are computed through that matrix, so it must come first. Hidden parts are covered by
 * painting from far to near, so the order of the drawing calls is what makes the picture right.
 */
#include "graphics/surface.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "graphics/array_args.h"
#include "graphics/cell_polygon.h"
#include "graphics/device.h"
#include "graphics/device_selection.h"
#include "graphics/device_sysvars.h"
#include "graphics/graphics_frame.h"
#include "graphics/matrix4.h"
#include "graphics/plot_axes.h"
#include "graphics/plot_setup.h"
#include "graphics/surface_mesh.h"
#include "graphics/surface_order.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tl {

using routine_args::follow;

const char* const kw_surface[] = {
#define TL_SURFACE_KEYWORD(name) #name,
#include "graphics/surface_keywords.def"
#undef TL_SURFACE_KEYWORD
    nullptr};

namespace {

// Expanded from the same list as kw_surface, so SK_ values index that table; both must keep taking
// their entries from the one .def file.
enum e_surface_keyword : int32_t {
#define TL_SURFACE_KEYWORD(name) SK_##name,
#include "graphics/surface_keywords.def"
#undef TL_SURFACE_KEYWORD
};

constexpr s_plot_setup_slots surface_slots = TL_PLOT_SETUP_SLOTS(SK_);

// Radians in one degree.
constexpr double degrees = 0.017453292519943295;

// The finite range of a copied cell, one wider at once when it is a single value: SKIRT then
// widens the Z range from there.
void finite_extremes(const c_data& cell, double* range) {
    plot_finite_range(static_cast<const double*>(cell.address()), cell.n_elements(), range);
    if (range[0] == range[1]) range[1] = range[0] + 1;
}

const double* doubles(const c_data& c) { return static_cast<const double*>(c.address()); }

int64_t grid_nx(const s_plot_job& job) { return job.cells[CELL_Z].dims->extent(0); }
int64_t grid_ny(const s_plot_job& job) {
    const c_data& z = job.cells[CELL_Z];
    // A one-dimensional Z is a single row, which has no cells.
    return z.dims->n_dims > 1 ? z.dims->extent(1) : 1;
}

// A skirt wall, LEGO face or cell of the unshaded surface: the background colour hides what
// lies behind it and the line colour outlines it.
void draw_unshaded_cell(const s_plot_job& job, int32_t kind, const double* x, const double* y, const double* z) {
    draw_outlined_cell(*job.device, kind, 4, x, y, z, job.background, job.color);
}

// One skirt pass: the walls of grid row r (i increasing), then of grid column c (j increasing).
void draw_skirt(s_plot_job& job, int64_t r, int64_t c) {
    const double* x = doubles(job.cells[CELL_X]);
    const double* y = doubles(job.cells[CELL_Y]);
    const double* z = doubles(job.cells[CELL_Z]);
    const int64_t nx = grid_nx(job), ny = grid_ny(job);
    const double s = job.skirt;
    for (int64_t i = 0; i + 1 < nx; ++i) {
        const double wx[4] = {x[i], x[i], x[i + 1], x[i + 1]}, wy[4] = {y[r], y[r], y[r], y[r]};
        // Goes down from the surface at i to the skirt level, along it, and up again at i + 1.
        const double wz[4] = {z[r * nx + i], s, s, z[r * nx + i + 1]};
        draw_unshaded_cell(job, CELL_POINTS_DATA, wx, wy, wz);
    }
    for (int64_t j = 0; j + 1 < ny; ++j) {
        const double wx[4] = {x[c], x[c], x[c], x[c]}, wy[4] = {y[j], y[j], y[j + 1], y[j + 1]};
        const double wz[4] = {z[j * nx + c], s, s, z[(j + 1) * nx + c]};
        draw_unshaded_cell(job, CELL_POINTS_DATA, wx, wy, wz);
    }
}

// Draws the two walls that meet at a grid corner. Corners are numbered round the grid from (0, 0):
// 1 is the last column of row 0, 2 the last column of the last row, 3 column 0 of the last row.
// Corner 2 therefore gives row ny - 1 and column nx - 1.
void draw_skirt_through(s_plot_job& job, int32_t corner) {
    const int64_t nx = grid_nx(job), ny = grid_ny(job);
    draw_skirt(job, corner == 2 || corner == 3 ? ny - 1 : 0, corner == 1 || corner == 2 ? nx - 1 : 0);
}

// Draws each cell as a block with a flat top at the mean of its four corner heights, so heights 1,
// 2, 3 and 6 give 3. The walls go down to the low end of the Z axis range. The blocks hide one
// another only if order runs from far to near.
void draw_lego(s_plot_job& job, const s_cell_order& order, int32_t farthest) {
    const double* x = doubles(job.cells[CELL_X]);
    const double* y = doubles(job.cells[CELL_Y]);
    const double* z = doubles(job.cells[CELL_Z]);
    const int64_t nx = grid_nx(job);
    const double f = job.axes[2].range[0];
    // The corners other than the farthest, taken in turn round the cell. With farthest 0 the walls
    // are 1-2 and 2-3, which meet at the corner opposite to 0; the two sides that touch corner 0
    // face away and are not drawn.
    const int32_t a = (farthest + 1) % 4, b = (farthest + 2) % 4, dd = (farthest + 3) % 4;
    for (size_t k = 0; k < order.i.size(); ++k) {
        const int64_t i = order.i[k], j = order.j[k];
        const double h =
            0.25 * (z[j * nx + i] + z[j * nx + i + 1] + z[(j + 1) * nx + i + 1] + z[(j + 1) * nx + i]);
        auto wall = [&](int32_t p, int32_t q) {
            const double xp = x[i + cell_corner_offsets[p][0]], xq = x[i + cell_corner_offsets[q][0]];
            const double yp = y[j + cell_corner_offsets[p][1]], yq = y[j + cell_corner_offsets[q][1]];
            const double wx[4] = {xp, xq, xq, xp}, wy[4] = {yp, yq, yq, yp}, wz[4] = {h, h, f, f};
            draw_unshaded_cell(job, CELL_POINTS_DATA, wx, wy, wz);
        };
        wall(a, b);
        wall(b, dd);
        const double tx[4] = {x[i], x[i + 1], x[i + 1], x[i]}, ty[4] = {y[j], y[j], y[j + 1], y[j + 1]};
        const double tz[4] = {h, h, h, h};
        draw_unshaded_cell(job, CELL_POINTS_DATA, tx, ty, tz);
    }
}

// A cell whose corners are already in normal coordinates; least is the depth it is sorted by.
struct s_quad_record {
    double x[4], y[4], z[4];
    double least, greatest;
};

}  // namespace

// Copies Z, X, Y and SHADES into the job's cells and settles the options and data ranges. The
// ranges must be final, skirt included, before plot_finish_setup receives them.
void surface_setup(c_arg& arg, s_plot_job& job, bool shaded) {
    c_session& s = session_of(arg);
    c_device& d = *job.device;
    if (arg.n_args == 2) raise_error_text(E_ARGFEW, "Y");
    s_plot_setup setup{};
    plot_common_setup(arg, s, d, job, surface_slots, setup);
    job.ax = read_double(arg, SK_ax, 30.0);
    job.az = read_double(arg, SK_az, 30.0);
    // LEGO and SKIRT count for the unshaded surface only.
    job.lego = shaded ? 0 : keyword_set(arg, SK_lego);
    job.save_view = keyword_set(arg, SK_save);
    job.skirt_given = 0;
    if (!shaded)
        if (c_data* c = keyword_given(arg, SK_skirt)) {
            job.skirt = to_f8(*c, kw_index_arg(SK_skirt));
            job.skirt_given = 1;
        }
    int32_t corner = 3;
    if (c_data* c = keyword_given(arg, SK_zaxis)) {
        corner = to_i4_strict(*c, kw_index_arg(SK_zaxis));
        // Negative values become 0, while 0 and values above 4 become the default 3: -1 gives 0, 7
        // gives 3, and 2 stays 2.
        corner = corner < 0 ? 0 : (corner == 0 || corner > 4 ? 3 : corner);
    }
    job.axis_corner = corner;
    if (c_data* c = keyword_given(arg, SK_shades)) {
        check_numeric(*c, kw_index_arg(SK_shades));
        plot_vector_copy(*c, LONG, job.cells[CELL_SHADES]);
    }

    c_data& zv = follow(arg.args[0]);
    check_array(zv, 1);
    const int64_t nx = zv.dims->extent(0), ny = zv.dims->n_dims > 1 ? zv.dims->extent(1) : 1;
    // Shades are indexed by grid point, so there must be at least nx * ny of them; extra ones are
    // accepted. The error carries the number that was given.
    if (job.cells[CELL_SHADES].is_defined() && job.cells[CELL_SHADES].n_elements() < nx * ny) {
        c_error e = c_error::with_arg(E_ARRSIZE, kw_index_arg(SK_shades));
        e.arg_flags |= ERROR_ARG_NUMBER;
        e.number = job.cells[CELL_SHADES].n_elements();
        throw e;
    }
    double ranges[3][2];
    double_array_copy(zv, 1, job.cells[CELL_Z]);
    finite_extremes(job.cells[CELL_Z], ranges[2]);
    if (job.skirt_given) {
        // The skirt can only widen the range: heights 5 to 9 with a skirt at 0 give 0 to 9, and a
        // skirt at 7 changes nothing.
        ranges[2][0] = std::min(ranges[2][0], job.skirt);
        ranges[2][1] = std::max(ranges[2][1], job.skirt);
    }
    // The draw methods choose their path by this: with one argument they index X by column and Y
    // by row, with three they also accept a coordinate for each grid point.
    job.argument_count = arg.n_args;
    if (arg.n_args == 1) {
        plot_index_coordinates(job, setup, nx, ny, ranges);
    } else {
        for (int32_t a = 0; a < 2; ++a) {
            c_data& given = follow(arg.args[a + 1]);
            c_data& v = job.cells[a == 0 ? CELL_X : CELL_Y];
            double_array_copy(given, a + 2, v);
            // A coordinate per column (row), or per grid point; never read past the end.
            const int64_t need = v.dims->n_dims == 1 ? (a == 0 ? nx : ny) : nx * ny;
            // a + 2 is the argument's position counted from 1, so X is reported as argument 2 and
            // Y as argument 3.
            if (v.n_elements() < need) raise_error_arg(E_SIZE, a + 2);
            finite_extremes(v, ranges[a]);
        }
    }
    plot_finish_setup(arg, s, job, surface_slots, setup, ranges);
}

// Writes the 16 elements of the view matrix to m. With three_d set this is the job's own matrix,
// and the AX and AZ angles play no part.
void surface_view_matrix(const s_plot_job& job, double* m) {
    if (job.three_d) {
        matrix_copy(job.t, m);
        return;
    }
    const double wx0 = job.window[0], wy0 = job.window[1], wx1 = job.window[2], wy1 = job.window[3];
    s_transform t;
    matrix_identity(t.current);
    // Takes the window to the unit square: for a window from 0.1 to 0.9, the edge 0.9 becomes 0.8
    // and then 0.8 / 0.8 = 1.
    t.translate(-wx0, -wy0, 0);
    t.scale(1 / (wx1 - wx0), 1 / (wy1 - wy0), 1);
    t.rotate(-90 * degrees, job.az * degrees, 0);
    // AX has a call of its own after AZ because rotations do not commute; swapping the two would
    // give another view.
    t.rotate(job.ax * degrees, 0, 0);
    const double xr[2] = {wx0, wx1}, yr[2] = {wy0, wy1}, zr[2] = {0, 1};
    t.fit_box(xr, yr, zr);
    // Undoes the step to the unit square once the turned box has been fitted: for the same window,
    // 1 becomes 0.8 and then 0.9.
    t.scale(wx1 - wx0, wy1 - wy0, 1);
    t.translate(wx0, wy0, 0);
    matrix_copy(t.current, m);
}

// Prepares the device for the surface and returns false when only the axes are wanted. Callers
// must stop then.
bool surface_begin_core(s_plot_job& job) {
    c_device& d = *job.device;
    c_session& s = *d.session;
    plot_start_drawing(job, job.erase);
    plot_axis_ranges(job);
    d.char_size_factor = job.axes[0].multi_factor;
    double m[16];
    surface_view_matrix(job, m);
    // SAVE stores the view in !P.T for later plots; with three_d the matrix was not computed from
    // the angles, so nothing is stored.
    if (job.save_view && !job.three_d) std::copy(m, m + 16, sysvar_doubles(s, "!P", "T"));
    // Must precede the axes, which are drawn in the same view as the surface.
    d.set_transform(m);
    plot_draw_axes(job, 3);
    if (job.nodata) return false;
    // Set after the axes have been drawn, so these apply to the surface lines.
    d.set_linestyle(job.line_style);
    d.set_thickness(job.thickness);
    return true;
}

// Ranks the four grid corners by their depth in the current view, from the nearest in ranks[0] to
// the farthest in ranks[3]. It measures them at the low end of the Z range, so the heights of the
// data have no influence. X and Y are read as one value per column and row, and the view matrix
// must already be set.
void surface_corner_ranks(const s_plot_job& job, int32_t* ranks) {
    const c_device& d = *job.device;
    const double* x = doubles(job.cells[CELL_X]);
    const double* y = doubles(job.cells[CELL_Y]);
    const int64_t nx = grid_nx(job), ny = grid_ny(job);
    const double cx[4] = {x[0], x[nx - 1], x[nx - 1], x[0]}, cy[4] = {y[0], y[0], y[ny - 1], y[ny - 1]};
    double depth[4];
    for (int32_t c = 0; c < 4; ++c) {
        double px = cx[c], py = cy[c], pz = job.axes[2].range[0];
        d.data_to_normal_3d(px, py, pz);
        depth[c] = pz;
    }
    rank_corners(depth, ranks);
}

// Draws the cells for given X and Y, where the grid may be bent and corner ranks cannot tell which
// cell lies in front. Every grid point is transformed once, then the cells are sorted by depth.
void surface_sorted_cells(s_plot_job& job, int32_t shade) {
    c_device& d = *job.device;
    const int64_t nx = grid_nx(job), ny = grid_ny(job);
    // A cell needs two points each way; this also keeps the sizes below from reaching zero or
    // less.
    if (nx < 2 || ny < 2) return;
    const c_data& xc = job.cells[CELL_X];
    const c_data& yc = job.cells[CELL_Y];
    const double* x = doubles(xc);
    const double* y = doubles(yc);
    const double* z = doubles(job.cells[CELL_Z]);
    const bool x_grid = xc.dims->n_dims > 1, y_grid = yc.dims->n_dims > 1;
    std::vector<double> px(static_cast<size_t>(nx * ny)), py(px.size()), pz(px.size());
    for (int64_t j = 0; j < ny; ++j)
        for (int64_t i = 0; i < nx; ++i) {
            const int64_t k = j * nx + i;
            // X and Y are tested separately, so one may be a vector and the other a grid. With nx
            // = 10, the point i = 3, j = 2 has k = 23 and reads x[23] from a grid but x[3] from a
            // vector.
            px[k] = x_grid ? x[k] : x[i];
            py[k] = y_grid ? y[k] : y[j];
            pz[k] = z[k];
            // Transforms in place, which is why the cells are later drawn as
            // CELL_POINTS_TRANSFORMED; treating them as data would apply the view twice.
            d.data_to_normal_3d(px[k], py[k], pz[k]);
        }
    std::vector<s_quad_record> quads;
    quads.reserve(static_cast<size_t>((nx - 1) * (ny - 1)));
    for (int64_t j = 0; j + 1 < ny; ++j)
        for (int64_t i = 0; i + 1 < nx; ++i) {
            const int64_t points[4] = {j * nx + i, (j + 1) * nx + i, (j + 1) * nx + i + 1, j * nx + i + 1};
            s_quad_record q;
            for (int32_t c = 0; c < 4; ++c) q.x[c] = px[points[c]], q.y[c] = py[points[c]], q.z[c] = pz[points[c]];
            q.least = *std::min_element(q.z, q.z + 4);
            q.greatest = *std::max_element(q.z, q.z + 4);
            quads.push_back(q);
        }
    // A smaller depth value is farther away, so ascending order paints the back first. The stable
    // sort keeps cells of equal depth in grid order, so the result is the same each time.
    std::stable_sort(quads.begin(), quads.end(),
                     [](const s_quad_record& a, const s_quad_record& b) { return a.least < b.least; });
    for (const s_quad_record& q : quads) {
        if (shade)
            draw_cell_polygon(d, CELL_POINTS_TRANSFORMED, 4, q.x, q.y, q.z, 1, -1);
        else
            draw_unshaded_cell(job, CELL_POINTS_TRANSFORMED, q.x, q.y, q.z);
    }
}

void s_plot_job::draw_surface() {
    c_device& d = *device;
    if (!surface_begin_core(*this)) return;
    if (argument_count == 1) {
        int32_t ranks[4];
        surface_corner_ranks(*this, ranks);
        // The walls at the farthest corner go first, so that the surface can cover them.
        if (skirt_given) draw_skirt_through(*this, ranks[3]);
        s_cell_order order;
        build_cell_order(grid_nx(*this), grid_ny(*this), ranks[3], ranks[2], order);
        if (lego) {
            draw_lego(*this, order, ranks[3]);
        } else {
            const c_data& sh = cells[CELL_SHADES];
            // The mesh only points to order, ranks and the job's cells, which must all stay in
            // place until draw_surface_mesh returns.
            s_surface_mesh mesh{doubles(cells[CELL_X]),
                                doubles(cells[CELL_Y]),
                                doubles(cells[CELL_Z]),
                                grid_nx(*this),
                                &order,
                                ranks,
                                sh.is_defined() ? static_cast<const int32_t*>(sh.address()) : nullptr,
                                color};
            draw_surface_mesh(d, mesh);
        }
        // The walls at the nearest corner go last, over the surface behind them.
        if (skirt_given) draw_skirt_through(*this, ranks[0]);
    } else {
        surface_sorted_cells(*this, 0);
    }
    d.set_transform(nullptr);
}

void surface_run(c_arg& arg, bool shaded) {
    c_routine_name_scope scope(arg, shaded ? "SP_SHADE_SURF" : "SP_SURFACE");
    c_device& d = current_device(session_of(arg));
    if (arg.n_args == 2) raise_error_text(E_ARGFEW, "Y");
    s_plot_job* const record = drawing_job_record(d);
    // Without a record the routine ends quietly, with nothing drawn.
    if (!record) return;
    s_plot_job& job = *record;
    job.device = &d;
    // Runs before the device job, so an error in the arguments is raised before surface_begin_core
    // starts drawing.
    surface_setup(arg, job, shaded);
    job.kind = shaded ? JOB_SHADE_SURF : JOB_SURFACE;
    run_device_job(d, [&] { shaded ? job.draw_shade_surf() : job.draw_surface(); });
}

void sp_surface(c_arg& arg) { surface_run(arg, false); }

}  // namespace tl
