/*
 * Draws a polyline or symbols through points given as separate coordinate arrays or as one 2 x m
 * or 3 x m array. sp_plots takes defaults from the !P fields, lets keywords override them, and
 * writes settings and points into the device's shared job record; draw_plots then runs under
 * run_device_job, maps the points to device units in place and hands them to draw_device_points.
 * The last point drawn stays in the record in device units, which is how a later call with
 * CONTINUE can pick up the line even if it uses another coordinate system.
 */
#include "graphics/plots.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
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
#include <vector>

namespace tl {

using routine_args::follow;

const char* const kw_plots[] = {"clip", "color", "continue", "data",   "device", "linestyle", "noclip",
                                "normal", "psym", "symsize", "t3d", "thick", "z", nullptr};

namespace {

// The order must match kw_plots, as the enumerators index the keyword slots. Errors name a keyword
// by -(index + 1), so PSYM, index 8, is reported as -9.
enum { PS_CLIP, PS_COLOR, PS_CONTINUE, PS_DATA, PS_DEVICE, PS_LINESTYLE, PS_NOCLIP, PS_NORMAL, PS_PSYM, PS_SYMSIZE,
       PS_T3D, PS_THICK, PS_Z };

// Scalars are accepted too and come out as a single element, which sp_plots relies on when it
// repeats a scalar coordinate.
std::vector<double> as_doubles(c_data& v, int32_t position) {
    check_numeric(v, position);
    std::vector<double> out(v.n_elements());
    convert_elements(v.n_elements(), v.type(), v.address(), DOUBLE, out.data());
    return out;
}

}  // namespace

// Needs at least one point in the cells, since it reads element n - 1; sp_plots returns before
// this when there is none. The coordinate cells are overwritten, so they hold device units
// afterwards.
void s_plot_job::draw_plots() {
    c_device& d = *device;
    d.set_color(color, -1);
    d.set_transform(three_d ? t : nullptr);
    for (int32_t a = 0; a < 3; ++a) plot_axis_scale_from_sysvars(*this, a);
    d.set_linestyle(line_style);
    d.set_thickness(thickness);
    double* x = static_cast<double*>(cells[CELL_X].address());
    double* y = static_cast<double*>(cells[CELL_Y].address());
    double* z = static_cast<double*>(cells[CELL_Z].address());
    int64_t n = cells[CELL_X].n_elements();
    // Slot 0 of a continued line is kept for the previous end point, which is already in device
    // units and must not be mapped again.
    int64_t off = continue_flag ? 1 : 0;
    // The points as given, where segments between two ends beyond the device range are cut
    // (the one from the last point of a continued line is cut in device units).
    s_point_source source = point_source_map(d, coordinates);
    auto to_device = [&](double& px, double& py, double& pz) {
        if (coordinates == COORD_DATA) d.data_to_device(px, py, pz);
        else if (coordinates == COORD_NORMAL) d.normal_to_device(px, py, pz);
    };
    // Kept only when a point lies beyond the range.
    bool with_source = set_device_square_window(source);
    if (with_source) {
        with_source = false;
        // A trial pass on copies, which stops at the first point outside the range; the cells must
        // stay unmapped for the real pass below.
        for (int64_t i = off; i < n && !with_source; ++i) {
            double px = x[i], py = y[i], pz = z[i];
            to_device(px, py, pz);
            with_source = !in_device_range(px, py);
        }
    }
    // The arrays are empty when no source is kept. On a continued line entry 0 stays NaN, because
    // the previous end point is known only in device units.
    std::vector<double> source_x(with_source ? n : 0, std::nan("")), source_y(source_x), source_z(source_x);
    source.x = source_x.data(), source.y = source_y.data(), source.z = source_z.data();
    for (int64_t i = off; i < n; ++i) {
        // Has to come before to_device, which overwrites the given coordinates.
        if (with_source)
            source_x[i] = source_units(d, coordinates, 0, x[i]), source_y[i] = source_units(d, coordinates, 1, y[i]),
            source_z[i] = source_units(d, coordinates, 2, z[i]);
        to_device(x[i], y[i], z[i]);
    }
    // The stored point is read here before the next statement replaces it with the end of this
    // line.
    if (continue_flag) x[0] = last_point[0], y[0] = last_point[1], z[0] = last_point[2];
    last_point[0] = x[n - 1], last_point[1] = y[n - 1], last_point[2] = z[n - 1];
    const c_data& colors = cells[CELL_COLORS];
    bool has_colors = colors.is_defined();
    s_point_drawing p{x,    y,  z, n, nsum, psym, symbol_size,
                      has_colors ? static_cast<const int32_t*>(colors.address()) : nullptr,
                      has_colors ? colors.n_elements() : 0, off, true, nullptr, with_source ? &source : nullptr};
    draw_device_points(d, p);
}

void sp_plots(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_PLOTS");
    c_session& s = session_of(arg);
    c_device& d = current_device(s);
    s_plot_job* const record = drawing_job_record(d);
    // Without a job record nothing is drawn and the arguments are not even checked.
    if (!record) return;
    s_plot_job& job = *record;
    job.color = sysvar_long(s, "!P", "COLOR");
    job.psym = sysvar_long(s, "!P", "PSYM");
    // At least 1, whatever the system variable holds.
    job.nsum = std::max(1, sysvar_long(s, "!P", "NSUM"));
    job.three_d = sysvar_long(s, "!P", "T3D");
    int32_t style = sysvar_long(s, "!P", "LINESTYLE");
    double thick = sysvar_float(s, "!P", "THICK");
    job.symbol_size = 1.0;
    job.coordinates = COORD_DATA;
    job.zvalue = 0;
    job.zvalue_given = 0;
    job.continue_flag = 0;
    bool any_keyword = false;
    for (int32_t k = 0; k < arg.n_keywords; ++k) any_keyword |= arg.keywords[k] != nullptr;
    // Without keywords the !P line style and thickness are used as read; the limits on them below
    // apply only when some keyword is present.
    if (any_keyword) {
        if (c_data* t = keyword_value(arg, PS_T3D)) job.three_d = keyword_is_set(t);
        if (c_data* c = keyword_given(arg, PS_COLOR)) {
            check_numeric(*c, -(PS_COLOR + 1));
            // All the colours are kept for drawing point by point, and the first one also becomes
            // the job's general colour.
            c_data& cv = job.cells[CELL_COLORS];
            cv.make_vector(LONG, c->n_elements(), false);
            convert_elements(c->n_elements(), c->type(), c->address(), LONG, cv.address());
            job.color = static_cast<const int32_t*>(cv.address())[0];
        }
        job.coordinates = plot_coordinate_keywords(arg, PS_DATA, PS_NORMAL, PS_DEVICE);
        if (c_data* c = keyword_given(arg, PS_PSYM)) {
            job.psym = to_i4_strict(*c, -(PS_PSYM + 1));
            if (job.psym < -9 || job.psym > 10) raise_error_arg(E_RANGE, -(PS_PSYM + 1));
        }
        if (c_data* c = keyword_given(arg, PS_SYMSIZE)) job.symbol_size = std::fabs(to_f8(*c, -(PS_SYMSIZE + 1)));
        // A size of 0 counts as not given, and the sign was dropped above: -2 draws at size 2.
        if (job.symbol_size == 0) job.symbol_size = 1;
        if (c_data* c = keyword_given(arg, PS_LINESTYLE)) style = to_i4_strict(*c, -(PS_LINESTYLE + 1));
        style = std::clamp(style, 0, 5);
        if (c_data* c = keyword_given(arg, PS_THICK)) thick = to_f8(*c, -(PS_THICK + 1));
        thick = std::max(0.0, thick);
        if (c_data* c = keyword_given(arg, PS_Z)) {
            job.zvalue = to_f8(*c, -(PS_Z + 1));
            job.zvalue_given = 1;
        }
        job.continue_flag = keyword_set(arg, PS_CONTINUE);
    }
    job.char_size = 1.0;
    std::vector<double> px, py, pz;
    int64_t m = 0;
    if (arg.n_args == 3) {
        px = as_doubles(follow(arg.args[0]), 1);
        py = as_doubles(follow(arg.args[1]), 2);
        pz = as_doubles(follow(arg.args[2]), 3);
        if (py.size() != px.size()) raise_error_arg(E_SIZE, 2);
        if (pz.size() != py.size()) raise_error_arg(E_SIZE, 3);
        m = static_cast<int64_t>(px.size());
    } else if (arg.n_args == 2) {
        c_data& xv = follow(arg.args[0]);
        c_data& yv = follow(arg.args[1]);
        std::vector<double> xs = as_doubles(xv, 1), ys = as_doubles(yv, 2);
        // A scalar counts as one point here.
        int64_t ny = yv.is_array() ? static_cast<int64_t>(ys.size()) : 1;
        if (!xv.is_array()) {
            m = ny;
        } else {
            // Surplus y values are ignored, but surplus x values are an error: 3 x with 5 y draws
            // 3 points, while 5 x with 3 y raises E_SIZE for argument 1. A scalar x is instead
            // repeated for each y.
            m = std::min<int64_t>(static_cast<int64_t>(xs.size()), ny);
            if (static_cast<int64_t>(xs.size()) != m) raise_error_arg(E_SIZE, 1);
        }
        for (int64_t i = 0; i < m; ++i) {
            px.push_back(xv.is_array() ? xs[i] : xs[0]);
            py.push_back(yv.is_array() ? ys[i] : ys[0]);
            pz.push_back(job.zvalue);  // the Z keyword's value, 0 without it
        }
    } else {
        c_data& v = follow(arg.args[0]);
        std::vector<double> all = as_doubles(v, 1);
        // Rank 0 stands for a scalar, which the test below refuses with 0 as the reported extent.
        uint32_t rank = v.is_array() ? v.dims->n_dims : 0;
        int64_t first = rank ? v.dims->extent(0) : 0;
        if (rank < 1 || rank > 2 || (first != 2 && first != 3)) {
            c_error e = c_error::with_arg(E_INVDIM, 1);
            e.arg_flags |= ERROR_ARG_NUMBER;
            e.number = first;
            throw e;
        }
        // A plain vector of 2 or 3 elements is a single point.
        m = rank == 2 ? v.dims->extent(1) : 1;
        for (int64_t i = 0; i < m; ++i) {
            px.push_back(all[first * i]);
            py.push_back(all[first * i + 1]);
            // In this form a missing third row gives z = 0; the Z keyword's value is not used for
            // the points.
            pz.push_back(first == 3 ? all[first * i + 2] : 0.0);
        }
    }
    int64_t off = job.continue_flag ? 1 : 0, n = off + m;
    for (int32_t c : {CELL_X, CELL_Y, CELL_Z}) job.cells[c].make_vector(DOUBLE, n, false);
    double* x = static_cast<double*>(job.cells[CELL_X].address());
    double* y = static_cast<double*>(job.cells[CELL_Y].address());
    double* z = static_cast<double*>(job.cells[CELL_Z].address());
    // Gives slot 0 a defined value until draw_plots puts the last point there; without CONTINUE
    // the loop below overwrites it at once.
    x[0] = y[0] = z[0] = 0;
    for (int64_t i = 0; i < m; ++i) x[off + i] = px[i], y[off + i] = py[i], z[off + i] = pz[i];
    for (s_plot_axis& a : job.axes) a.reset();
    for (int32_t a = 0; a < 3; ++a) {
        job.axes[a].index = a;
        job.axes[a].device = &d;
        // Links each axis to the other two in ascending order: axis 0 to 1 and 2, axis 1 to 0 and
        // 2, axis 2 to 0 and 1.
        job.axes[a].others[0] = &job.axes[a == 0 ? 1 : 0];
        job.axes[a].others[1] = &job.axes[a == 2 ? 1 : 2];
    }
    // draw_plots hands job.t to the device only when three_d is set, so the 16 values are copied
    // only then.
    if (job.three_d) std::copy(sysvar_doubles(s, "!P", "T"), sysvar_doubles(s, "!P", "T") + 16, job.t);
    job.kind = JOB_PLOTS;
    job.line_style = style;
    job.thickness = thick;
    if (n == 0) return;
    // The lambda reaches job by reference, and every field that draw_plots reads from this call
    // has been set by now.
    run_device_job(d, [&] { job.draw_plots(); });
}

}  // namespace tl
