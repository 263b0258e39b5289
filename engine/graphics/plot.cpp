/*
 * Reads the arguments and keywords of a line plot into the device's job record, converts the data
 * to DOUBLE cells, and runs the drawing as a device job. sp_plot works out axis ranges and panel,
 * then draw_plot sets the scales, draws the axes and calls draw_data. sp_oplot skips the axis
 * work: draw_oplot rebuilds the scales from the axis system variables that an earlier plot stored.
 * The log variants only fill in keywords and hand over to sp_plot. The job record is shared state
 * belonging to the device, so each call must set the fields its drawing reads.
 */
#include "graphics/plot.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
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
#include "graphics/plot_axis_setup.h"
#include "graphics/plot_keywords.h"
#include "graphics/plot_points.h"
#include "graphics/plot_setup.h"
#include "graphics/plot_symbol.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tl {

using routine_args::follow;

// Names and the PK_ numbers below come from the same list, so a keyword's slot and its name stay
// in step; the null pointer ends the table and is not a keyword.
const char* const kw_plot[] = {
#define TL_PLOT_KEYWORD(name) #name,
#include "graphics/plot_keywords.def"
#undef TL_PLOT_KEYWORD
    nullptr};
const char* const kw_oplot[] = {"color", "linestyle", "max_value", "min_value", "noclip", "nsum",
                                "polar", "psym",      "symsize",   "t3d",       "thick",  "zvalue", nullptr};

namespace {

enum e_plot_keyword : int32_t {
#define TL_PLOT_KEYWORD(name) PK_##name,
#include "graphics/plot_keywords.def"
#undef TL_PLOT_KEYWORD
};
// Must keep the order of kw_oplot, since each value is used as the index of a keyword slot.
enum { OK_COLOR, OK_LINESTYLE, OK_MAX_VALUE, OK_MIN_VALUE, OK_NOCLIP, OK_NSUM, OK_POLAR, OK_PSYM, OK_SYMSIZE,
       OK_T3D, OK_THICK, OK_ZVALUE };

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

constexpr s_axis_keyword_slots axis_keywords[3] = {
    {PK_xmargin, PK_xcharsize, PK_xgridstyle, PK_xminor, PK_xrange, PK_xstyle, PK_xthick, PK_xtick_get, PK_xtickformat,
     PK_xticklen, PK_xtickname, PK_xticks, PK_xtickv, PK_xtitle},
    {PK_ymargin, PK_ycharsize, PK_ygridstyle, PK_yminor, PK_yrange, PK_ystyle, PK_ythick, PK_ytick_get, PK_ytickformat,
     PK_yticklen, PK_ytickname, PK_yticks, PK_ytickv, PK_ytitle},
    {-1, PK_zcharsize, PK_zgridstyle, PK_zminor, PK_zrange, PK_zstyle, PK_zthick, PK_ztick_get, PK_ztickformat,
     PK_zticklen, PK_ztickname, PK_zticks, PK_ztickv, PK_ztitle},
};

// A numeric array argument as a DOUBLE job cell (complex values by their real part).
void data_argument(c_data& v, int32_t position, c_data& out) {
    check_array(v, position);
    check_numeric(v, position);
    int64_t n = v.n_elements();
    out.undef();
    out.make_vector(DOUBLE, n, false);
    double* o = static_cast<double*>(out.address());
    if (v.type() == COMPLEX) {
        const float* c = static_cast<const float*>(v.address());
        for (int64_t i = 0; i < n; ++i) o[i] = c[2 * i];
    } else if (v.type() == DCOMPLEX) {
        const double* c = static_cast<const double*>(v.address());
        for (int64_t i = 0; i < n; ++i) o[i] = c[2 * i];
    } else {
        convert_elements(n, v.type(), v.address(), DOUBLE, o);
    }
}

// NaN marks a range with nothing found yet, and comparisons with NaN are false, so input without a
// finite value leaves both ends NaN. Constant data is widened: all 5 gives 5..6.
void finite_range(const double* v, int64_t n, double* range) {
    range[0] = range[1] = nan;
    for (int64_t i = 0; i < n; ++i) {
        if (!std::isfinite(v[i])) continue;
        if (std::isnan(range[0]) || v[i] < range[0]) range[0] = v[i];
        if (std::isnan(range[1]) || v[i] > range[1]) range[1] = v[i];
    }
    if (range[0] == range[1]) range[1] = range[0] + 1;
}

struct s_data_options {
    int32_t polar;
    // Limits are null when not given; min_k and max_k are their keyword indices, needed only to
    // name the keyword in an error.
    c_data* min_value;
    c_data* max_value;
    int32_t min_k, max_k;
};

// X, Y, Z cells from the arguments; the data ranges when asked.
void convert_data(c_arg& arg, s_plot_job& job, const s_data_options& o, double* xr, double* yr) {
    if (o.polar && arg.n_args < 2) raise_error_text(E_ARGFEW, "the angles of POLAR");
    c_data& x = job.cells[CELL_X];
    c_data& y = job.cells[CELL_Y];
    // A single argument is Y, and X becomes its index 0..n-1. One element gives the X range 0..0,
    // which the last line widens to 0..1.
    if (arg.n_args == 1) {
        data_argument(follow(arg.args[0]), 1, y);
        int64_t n = y.n_elements();
        x.undef();
        x.make_vector(DOUBLE, n, false);
        double* xv = static_cast<double*>(x.address());
        for (int64_t i = 0; i < n; ++i) xv[i] = static_cast<double>(i);
        if (xr) xr[0] = 0, xr[1] = static_cast<double>(n - 1);
    } else {
        data_argument(follow(arg.args[0]), 1, x);
        data_argument(follow(arg.args[1]), 2, y);
        // With polar data the first argument is a radius, so the X range has to wait for the
        // conversion below.
        if (xr && !o.polar) finite_range(static_cast<double*>(x.address()), x.n_elements(), xr);
    }
    double* xv = static_cast<double*>(x.address());
    double* yv = static_cast<double*>(y.address());
    int64_t nx = x.n_elements(), ny = y.n_elements(), count = std::min(nx, ny);
    // Values outside the limits become NaN rather than being removed, which keeps X and Y paired
    // and lets finite_range pass over them. The replacement has to come before the range is taken.
    // A value equal to a limit stays.
    if (o.min_value) {
        double m = to_f8(*o.min_value, kw_index_arg(o.min_k));
        for (int64_t i = 0; i < ny; ++i)
            if (yv[i] < m) yv[i] = nan;
    }
    if (o.max_value) {
        double m = to_f8(*o.max_value, kw_index_arg(o.max_k));
        for (int64_t i = 0; i < ny; ++i)
            if (yv[i] > m) yv[i] = nan;
    }
    job.cells[CELL_Z].undef();
    job.cells[CELL_Z].make_vector(DOUBLE, count, false);
    if (o.polar) {
        for (int64_t i = 0; i < count; ++i) {
            // Both inputs are read into r and t first, because the results overwrite them: r = 2,
            // t = 0 becomes x = 2, y = 0.
            double r = xv[i], t = yv[i];
            xv[i] = r * std::cos(t);
            yv[i] = r * std::sin(t);
        }
        if (xr) finite_range(xv, nx, xr);
    }
    if (yr) finite_range(yv, ny, yr);
    if (xr && xr[0] == xr[1]) xr[1] = xr[0] + 1;
}

void set_transform_of(s_plot_job& job) { job.device->set_transform(job.three_d ? job.t : nullptr); }

void copy_t3d(c_session& s, s_plot_job& job) {
    // Copies the matrix into the job, so three_d must be settled before this is called; without it
    // job.t is left as it was.
    if (job.three_d) std::copy(sysvar_doubles(s, "!P", "T"), sysvar_doubles(s, "!P", "T") + 16, job.t);
}

double axis_units(const s_axis_scale& scale, double v) { return scale.log ? std::log10(v) : v; }

}  // namespace

// Maps the points in the X, Y and Z cells to device units in place and draws them. The cells hold
// device coordinates afterwards, so convert_data has to refill them before another call. Relies on
// the device scales, transform, line style and clip having been set by the caller.
void s_plot_job::draw_data() {
    c_device& d = *device;
    double* x = static_cast<double*>(cells[CELL_X].address());
    double* y = static_cast<double*>(cells[CELL_Y].address());
    double* z = static_cast<double*>(cells[CELL_Z].address());
    int64_t count = std::min(cells[CELL_X].n_elements(), cells[CELL_Y].n_elements());
    int64_t n = std::max(1, nsum);
    if (count < n) return;
    // The points before the map to device units, where segments with both ends beyond the device
    // range are cut: axis units, or normal coordinates for sums of points.
    s_point_source source{nullptr, nullptr, nullptr, {}, {1, 1, 1}, {0, 0, 0}, &d};
    // For single points the source is in axis units and needs the scales to reach normal
    // coordinates; sums are normal already, so slope 1 and offset 0 stay.
    if (n == 1)
        for (int32_t a = 0; a < 3; ++a) source.slope[a] = d.scales[a].slope, source.offset[a] = d.scales[a].offset;
    bool with_source = noclip ? set_device_square_window(source) : plot_window_box(d, n > 1, source.window);
    // Sums of points are made in normal coordinates first.
    if (n > 1) {
        // Only full groups count: 10 points with n = 3 give means at 0, 3 and 6, and point 9 is
        // dropped. Each mean overwrites the first point of its group, and later loops step by n to
        // find it.
        for (int64_t g = 0; g + n <= count; g += n) {
            double sx = 0, sy = 0, sz = 0;
            for (int64_t i = g; i < g + n; ++i) {
                z[i] = zvalue;
                d.data_to_normal(x[i], y[i], z[i]);
                sx += x[i], sy += y[i], sz += z[i];
            }
            x[g] = sx * (1.0 / n), y[g] = sy * (1.0 / n), z[g] = sz * (1.0 / n);
        }
    } else {
        for (int64_t i = 0; i < count; ++i) z[i] = zvalue;
    }
    auto to_device = [&](double& px, double& py, double& pz) {
        if (n > 1) d.normal_to_device(px, py, pz);
        else d.data_to_device(px, py, pz);
    };
    // The source is kept only for a plot with points beyond the device range, the only ones
    // whose segments it cuts.
    if (with_source) {
        with_source = false;
        for (int64_t i = 0; i + n <= count && !with_source; i += n) {
            double px = x[i], py = y[i], pz = z[i];
            to_device(px, py, pz);
            with_source = !in_device_range(px, py);
        }
    }
    std::vector<double> source_x(with_source ? count : 0), source_y(source_x.size()), source_z(source_x.size());
    source.x = source_x.data(), source.y = source_y.data(), source.z = source_z.data();
    // Each point, or each sum of n of them.
    for (int64_t i = 0; i + n <= count; i += n) {
        // The source values must be kept before to_device overwrites the cells below.
        if (with_source && n == 1)
            source_x[i] = axis_units(d.scales[0], x[i]), source_y[i] = axis_units(d.scales[1], y[i]),
            source_z[i] = axis_units(d.scales[2], z[i]);
        else if (with_source)
            source_x[i] = x[i], source_y[i] = y[i], source_z[i] = z[i];
        to_device(x[i], y[i], z[i]);
    }
    s_point_drawing p{x, y, z, count, n, psym, char_size * symbol_size, nullptr, 0, 0, false,
                      !noclip && clip.active() ? &clip : nullptr, with_source ? &source : nullptr};
    draw_device_points(d, p);
}

// plot_axis_ranges has to come before the rest, since it sets the scales that the axes, the clip
// window and draw_data map through.
void s_plot_job::draw_plot() {
    c_device& d = *device;
    plot_start_drawing(*this, erase);
    plot_axis_ranges(*this);
    d.char_size_factor = axes[0].multi_factor;
    // ZVALUE arrives in normal coordinates; scales[2], just set, turns it into the data units that
    // draw_data puts in the Z cell.
    if (zvalue_given) axis_normal_to_data(d.scales[2], zvalue);
    plot_draw_axes(*this, 2);
    if (nodata) return;
    // Set after the axes, which use line styles and thicknesses of their own.
    d.set_linestyle(line_style);
    d.set_thickness(thickness);
    if (!noclip) plot_clip_to_window(*this);
    draw_data();
    if (!noclip) plot_clip_off(*this);
}

// Draws over an existing plot: nothing is erased and no axes are drawn, and the scales must be
// rebuilt before the clip and the data use them.
void s_plot_job::draw_oplot() {
    c_device& d = *device;
    d.set_color(color, -1);
    set_transform_of(*this);
    for (int32_t a = 0; a < 3; ++a) plot_axis_scale_from_sysvars(*this, a);
    d.set_linestyle(line_style);
    d.set_thickness(thickness);
    if (!noclip) plot_clip_to_window(*this);
    draw_data();
    if (!noclip) plot_clip_off(*this);
}

void sp_plot(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_PLOT");
    c_session& s = session_of(arg);
    c_device& d = current_device(s);
    s_plot_job* const record = drawing_job_record(d);
    if (!record) return;
    s_plot_job& job = *record;
    bool any_keyword = false;
    for (int32_t k = 0; k < arg.n_keywords; ++k) any_keyword |= arg.keywords[k] != nullptr;

    job.noclip = read_long(arg, PK_noclip, sysvar_long(s, "!P", "NOCLIP")) != 0;
    job.three_d = sysvar_long(s, "!P", "T3D");
    // A T3D keyword overrides !P.T3D in both directions, so T3D = 0 turns it off for this plot.
    if (c_data* t = keyword_value(arg, PK_t3d)) job.three_d = keyword_is_set(t);
    job.color = read_long(arg, PK_color, sysvar_long(s, "!P", "COLOR"));
    int32_t font = plot_font_keyword(arg, s, PK_font);
    bool noerase = read_long(arg, PK_noerase, sysvar_long(s, "!P", "NOERASE")) != 0;
    job.nodata = keyword_set(arg, PK_nodata);
    job.background = read_long(arg, PK_background, sysvar_long(s, "!P", "BACKGROUND"));
    job.isotropic = keyword_set(arg, PK_isotropic);

    plot_link_axes(job, d);
    double p_ticklen = sysvar_float(s, "!P", "TICKLEN");
    double p_thick = sysvar_float(s, "!P", "THICK");
    double charsize = plot_charsize_keyword(arg, s, PK_charsize);
    double charthick = read_double(arg, PK_charthick, 1.0);
    double all_ticklen = read_double(arg, PK_ticklen, 0);
    bool ticklen_given = keyword_given(arg, PK_ticklen) != nullptr;
    // XTYPE and YTYPE work as XLOG and YLOG; Z is never logarithmic here.
    bool logs[3] = {keyword_set(arg, PK_xlog) || keyword_set(arg, PK_xtype),
                    keyword_set(arg, PK_ylog) || keyword_set(arg, PK_ytype), false};
    double ranges[3][2];
    bool range_given[3];
    s_axis_setup_common common{charsize, charthick, ticklen_given, all_ticklen, p_ticklen, p_thick, true};
    for (int32_t a = 0; a < 3; ++a)
        range_given[a] = plot_axis_from_keywords(arg, s, job.axes[a], a, axis_keywords[a], common, ranges[a]);
    bool ynozero = keyword_set(arg, PK_ynozero);
    s_data_options o{keyword_set(arg, PK_polar), keyword_given(arg, PK_min_value), keyword_given(arg, PK_max_value),
                     PK_min_value, PK_max_value};
    job.nsum = std::max(1, read_long(arg, PK_nsum, sysvar_long(s, "!P", "NSUM")));
    job.coordinates = plot_coordinate_keywords(arg, PK_data, PK_normal, PK_device);
    plot_position_keyword(arg, s, job, PK_position);
    job.psym = read_long(arg, PK_psym, sysvar_long(s, "!P", "PSYM"));
    // Only the keyword is range checked; -9 and 10 still pass. A value from !P.PSYM goes through
    // as it is.
    if (keyword_given(arg, PK_psym) && (job.psym < -9 || job.psym > 10))
        raise_error_arg(E_RANGE, kw_index_arg(PK_psym));
    // The sign is dropped and zero means 1: -2 gives 2, 0 gives 1.
    job.symbol_size = std::fabs(read_double(arg, PK_symsize, 1.0));
    if (job.symbol_size == 0) job.symbol_size = 1;
    plot_title_keywords(arg, s, job, PK_title, PK_subtitle);
    job.zvalue_given = keyword_given(arg, PK_zvalue) != nullptr;
    job.zvalue = read_double(arg, PK_zvalue, 0.0);
    int32_t style = read_long(arg, PK_linestyle, sysvar_long(s, "!P", "LINESTYLE"));
    double thick = read_double(arg, PK_thick, p_thick);
    // With any keyword present the style is held to 0..5 and the thickness to zero or more, so
    // LINESTYLE = 7 draws as 5. Without keywords the !P values are used unchanged.
    if (any_keyword) {
        style = std::clamp(style, 0, 5);
        thick = std::max(0.0, thick);
    }
    job.line_style = style;
    job.thickness = thick;
    job.char_size = charsize;

    double data_ranges[3][2] = {{0, 1}, {0, 1}, {0, 1}};
    convert_data(arg, job, o, data_ranges[0], data_ranges[1]);
    if ((job.axes[1].style & (AXIS_STYLE_EXACT | AXIS_STYLE_NO_ZERO)) != 0) ynozero = true;
    // Positive linear data gets an axis from zero, so 3..10 becomes 0..10. A log axis is left out
    // because zero has no logarithm.
    if (data_ranges[1][0] > 0 && !ynozero && !logs[1]) data_ranges[1][0] = 0;
    // Comes after the keywords and data are read, so a call that fails on them does not get as far
    // as the panel step.
    plot_panel_step(s, job, !noerase);
    for (int32_t a = 0; a < 3; ++a) {
        plot_axis_tick_values(job.axes[a], logs[a], data_ranges[a], range_given[a] ? ranges[a] : nullptr);
        plot_store_tick_get(job.axes[a], keyword_present(arg, axis_keywords[a].tick_get));
    }
    copy_t3d(s, job);
    job.kind = JOB_PLOT;
    job.overplot = 0;
    job.font = plot_font_kind(arg, font, job.three_d);
    run_device_job(d, [&] { job.draw_plot(); });
}

namespace {

// PLOT with XLOG and/or YLOG put into the frame when not given.
void plot_with_logs(c_arg& arg, const char* name, bool xlog, bool ylog) {
    c_routine_name_scope scope(arg, name);
    c_data one;
    one.init();
    one.set_byte(1);
    // The caller's slots are copied, so the added keywords do not show in its frame; the minus one
    // leaves out the null end of kw_plot.
    std::vector<c_data*> slots(std::size(kw_plot) - 1, nullptr);
    for (int32_t k = 0; k < arg.n_keywords && k < static_cast<int32_t>(slots.size()); ++k) slots[k] = arg.keywords[k];
    auto fill = [&](int32_t k) {
        c_data* c = slots[k];
        // A defined XLOG or YLOG from the caller wins, even when it is 0.
        if (!c || !follow(c).is_defined()) slots[k] = &one;
    };
    if (xlog) fill(PK_xlog);
    if (ylog) fill(PK_ylog);
    c_arg copy = arg;
    copy.keywords = slots.data();
    copy.n_keywords = static_cast<int32_t>(slots.size());
    sp_plot(copy);
}

}  // namespace

void sp_plot_io(c_arg& arg) { plot_with_logs(arg, "SP_PLOT_IO", false, true); }
void sp_plot_oi(c_arg& arg) { plot_with_logs(arg, "SP_PLOT_OI", true, false); }
void sp_plot_oo(c_arg& arg) { plot_with_logs(arg, "SP_PLOT_OO", true, true); }

void sp_oplot(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_OPLOT");
    c_session& s = session_of(arg);
    c_device& d = current_device(s);
    s_plot_job* const record = drawing_job_record(d);
    if (!record) return;
    s_plot_job& job = *record;
    plot_link_axes(job, d);
    job.color = read_long(arg, OK_COLOR, sysvar_long(s, "!P", "COLOR"));
    int32_t style = read_long(arg, OK_LINESTYLE, sysvar_long(s, "!P", "LINESTYLE"));
    double thick = read_double(arg, OK_THICK, sysvar_float(s, "!P", "THICK"));
    bool any_keyword = false;
    for (int32_t k = 0; k < arg.n_keywords; ++k) any_keyword |= arg.keywords[k] != nullptr;
    if (any_keyword) {
        style = std::clamp(style, 0, 5);
        thick = std::max(0.0, thick);
    }
    job.line_style = style;
    job.thickness = thick;
    job.noclip = read_long(arg, OK_NOCLIP, sysvar_long(s, "!P", "NOCLIP")) != 0;
    job.nsum = std::max(1, read_long(arg, OK_NSUM, sysvar_long(s, "!P", "NSUM")));
    job.psym = read_long(arg, OK_PSYM, sysvar_long(s, "!P", "PSYM"));
    if (keyword_given(arg, OK_PSYM) && (job.psym < -9 || job.psym > 10))
        raise_error_arg(E_RANGE, kw_index_arg(OK_PSYM));
    job.symbol_size = std::fabs(read_double(arg, OK_SYMSIZE, 1.0));
    if (job.symbol_size == 0) job.symbol_size = 1;
    job.three_d = sysvar_long(s, "!P", "T3D");
    if (c_data* t = keyword_value(arg, OK_T3D)) job.three_d = keyword_is_set(t);
    job.zvalue_given = keyword_given(arg, OK_ZVALUE) != nullptr;
    job.zvalue = read_double(arg, OK_ZVALUE, 0.0);
    s_data_options o{keyword_set(arg, OK_POLAR), keyword_given(arg, OK_MIN_VALUE), keyword_given(arg, OK_MAX_VALUE),
                     OK_MIN_VALUE, OK_MAX_VALUE};
    // No ranges are asked for, as the axes of the earlier plot stay in force.
    convert_data(arg, job, o, nullptr, nullptr);
    copy_t3d(s, job);
    job.kind = JOB_OPLOT;
    job.overplot = 0;
    run_device_job(d, [&] { job.draw_oplot(); });
}

}  // namespace tl
