/*
 * Places the plot window, draws axes with their ticks, labels, grid and titles, and carries the
 * axis scales between calls through the !X, !Y and !Z system variables. plot_axis_ranges turns
 * position, region or margins into the window and sets the device scales; plot_draw_axes then
 * draws through draw_with_box and plot_axis_ticks, which depend on the window, cross_extent and
 * multi_factor it left. plot_axis_scale_from_sysvars restores scales from the stored values for
 * drawing over an earlier plot. Positions are mostly in normal coordinates, 0 to 1 over the
 * device, and are converted to device units at the moment of drawing.
 */
#include "graphics/plot_axes.h"

#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/symbol_table.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/machine_hooks.h"
#include "graphics/device.h"
#include "system/builtin_call.h"
#include "graphics/device_sysvars.h"
#include "graphics/text_layout.h"
#include "session/session.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tl {

namespace {

const char* const axis_variables[3] = {"!X", "!Y", "!Z"};

// Size of one character cell in normal units: 6 pixels on a device 601 wide is 0.01. The maximum
// with 1 keeps the divisor from being zero.
double x_unit(const c_device& d) { return static_cast<double>(d.char_width) / std::max(1, d.x_size - 1); }
double y_unit(const c_device& d) { return static_cast<double>(d.char_height) / std::max(1, d.y_size - 1); }

void set_style_if_different(c_device& d, int32_t style) {
    if (d.line_style != style) d.set_linestyle(style);
}

// Normal point of data values along the axis (a), the first other (b) and the second (c).
void axis_point(const c_device& d, int32_t index, double a, double b, double c, double* out) {
    double p[3];
    if (index == 0) p[0] = a, p[1] = b, p[2] = c;
    else if (index == 1) p[0] = b, p[1] = a, p[2] = c;
    else p[0] = b, p[1] = c, p[2] = a;
    d.data_to_normal(p[0], p[1], p[2]);
    std::copy(p, p + 3, out);
}

void draw_normal_line(c_device& d, const double* a, const double* b) {
    // Copies, because normal_to_device overwrites its arguments and callers use the end points
    // again.
    double p[3] = {a[0], a[1], a[2]}, q[3] = {b[0], b[1], b[2]};
    d.normal_to_device(p[0], p[1], p[2]);
    d.normal_to_device(q[0], q[1], q[2]);
    d.draw_line(p[0], p[1], p[2], q[0], q[1], q[2]);
}

// Text at a normal point, sized as a box of the given normal height (fitting mode); plane 1 lays
// it in the x-z plane.
double axis_text(c_device& d, const std::string& text, const double* at, double height, int32_t alignment,
                 double angle, bool measure_width, bool three_d, int32_t plane = 0) {
    double width = 0;
    if (three_d) {  // normal units through the 3-D transform
        draw_text_commands(d, 1, plane, text.c_str(), at[0], at[1], at[2], 1, height, 0, alignment, angle,
                           measure_width ? &width : nullptr);
        return width;
    }
    double p[3] = {at[0], at[1], at[2]};
    double top[3] = {at[0], at[1] + height, at[2]};
    double right[3] = {at[0] + 1, at[1], at[2]};
    d.normal_to_device(p[0], p[1], p[2]);
    d.normal_to_device(top[0], top[1], top[2]);
    d.normal_to_device(right[0], right[1], right[2]);
    draw_text_commands(d, 3, plane, text.c_str(), p[0], p[1], p[2], right[0] - p[0], top[1] - p[1], 0, alignment,
                       angle, measure_width ? &width : nullptr);
    return width;
}

void plot_axis_grid(s_plot_axis& axis, double o0, double o1, double p0, double zv) {
    c_device& d = *axis.device;
    int32_t saved = d.line_style;
    set_style_if_different(d, axis.grid_style);
    d.set_thickness(axis.thickness);
    d.group_begin();
    d.path_begin();
    // A reversed range has its larger end first, so the bounds are sorted before ticks are tested.
    double lo = std::min(axis.range[0], axis.range[1]), hi = std::max(axis.range[0], axis.range[1]);
    for (int32_t i = 0; i <= axis.last_tick; ++i) {
        double t = axis.tick_values[i];
        if (t < lo || t > hi) continue;
        double a[3], b[3];
        axis_point(d, axis.index, t, o0, p0, a);
        axis_point(d, axis.index, t, o1, p0, b);
        if (zv >= 0) a[2] = b[2] = zv;
        d.line_2d(a[0], a[1], a[2], b[0], b[1], b[2]);
    }
    d.path_end();
    d.group_end();
    set_style_if_different(d, saved);
}

}  // namespace

// Draws one axis line with its ticks, labels and title. b is the fixed value on the first other
// axis; the fixed value on the second is v for the Z axis and zv for X and Y. With side 1 the
// labels go to the positive side of the line, otherwise to the negative.
void plot_axis_ticks(s_plot_axis& axis, double b, double v, double zv) {
    c_device& d = *axis.device;
    double c = axis.side == 1 ? 1 : -1;
    // Turned in the axis itself, not in a copy, so tick_length has to be reset before each call,
    // as draw_with_box does.
    if (axis.side == 1) axis.tick_length = -axis.tick_length;
    double s = axis.tick_length < 0 ? -1 : 1;
    int32_t label_align = axis.index == 0 ? (c > 0 ? 2 : 8) : (c > 0 ? 4 : 6);
    int32_t title_align = axis.index == 0 ? (c > 0 ? 2 : 8) : (c > 0 ? 8 : 2);
    double saved_thickness = d.thickness;
    if (d.thickness != axis.thickness) d.set_thickness(axis.thickness);
    double lo_pt[3], hi_pt[3];
    axis_point(d, axis.index, axis.range[0], b, axis.index == 2 ? v : zv, lo_pt);
    axis_point(d, axis.index, axis.range[1], b, axis.index == 2 ? v : zv, hi_pt);
    d.group_begin();
    d.path_begin();
    draw_normal_line(d, lo_pt, hi_pt);

    double mn = std::min(axis.range[0], axis.range[1]), mx = std::max(axis.range[0], axis.range[1]);
    // Tolerance for a tick standing at a range end: 0.0001 for a range of 0..10.
    double eps = (mx - mn) * 1e-5;
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i <= axis.last_tick; ++i) {
        if (std::fabs(axis.tick_values[i] - axis.range[0]) <= eps) first = i;
        if (std::fabs(axis.tick_values[i] - axis.range[1]) <= eps) last = i;
    }
    // Perpendicular direction in normal units: y for the X axis, x otherwise.
    int32_t across = axis.index == 0 ? 1 : 0;
    double h = y_unit(d) * axis.char_size * axis.multi_factor;
    double anchor_last = 0, widest = 0;
    bool any_label = false;
    // Length 0 draws no ticks, and length 1 is left to the grid, so only lengths between take
    // part, for major and minor ticks alike.
    bool short_ticks = std::fabs(axis.tick_length) > 0 && std::fabs(axis.tick_length) < 1;
    for (int32_t i = 0; i <= axis.last_tick; ++i) {
        double t = axis.tick_values[i];
        if (t >= mn && t <= mx) {
            double base[3];
            axis_point(d, axis.index, t, b, axis.index == 2 ? v : zv, base);
            double end[3] = {base[0], base[1], base[2]};
            // Tick length is a fraction of the window across the axis: 0.02 in a window 0.8 high
            // gives 0.016.
            end[across] += axis.tick_length * axis.cross_extent;
            if (short_ticks) {
                int32_t style = d.line_style;
                set_style_if_different(d, axis.grid_style);
                draw_normal_line(d, base, end);
                set_style_if_different(d, style);
            }
            if (axis.label_size != 0) {
                std::string text = plot_tick_label(axis, i);
                double at[3] = {base[0], base[1], base[2]};
                // s * c is 1 when the ticks point to the label side; the label then starts from
                // the tick's end instead of the axis line. The gap is 0.2 of a character height
                // for Y and 0.6 for the others.
                at[across] = (s * c == 1 ? end[across] : base[across]) + c * h * (axis.index == 1 ? 0.2 : 0.6);
                int32_t align = label_align;
                if (axis.index == 1 && i == first) align = c > 0 ? 1 : 3;
                if (axis.index == 1 && i == last) align = c > 0 ? 7 : 9;
                // A name of one blank hides the label, yet anchor_last still moves, so the title
                // keeps its distance.
                if (text != " ") {
                    double saved = d.thickness;
                    d.set_thickness(axis.char_thickness);
                    // Only Y labels are measured, because only the Y title is set off by the
                    // widest label.
                    double w = axis_text(d, text, at, h, align, 0, axis.index == 1, axis.three_d,
                                         axis.index == 2 ? 1 : 0);
                    d.set_thickness(saved);
                    widest = std::max(widest, w);
                }
                anchor_last = at[across] + c * h;
                any_label = true;
            }
        }
        // Outside the range test above, since an out-of-range tick can be followed by minor ticks
        // inside the range.
        if (axis.minor > 0 && i < axis.last_tick && short_ticks) {
            for (int32_t k = 1; k < axis.minor; ++k) {
                // minor counts intervals, so 4 between 0 and 10 gives ticks at 2.5, 5 and 7.5. The
                // spacing is even in data values, so 9 between 1 and 10 on a log axis gives 2 to
                // 9.
                double m = t + k * (axis.tick_values[i + 1] - t) / axis.minor;
                if (m < mn || m > mx) continue;
                double p[3];
                axis_point(d, axis.index, m, b, axis.index == 2 ? v : zv, p);
                double q[3] = {p[0], p[1], p[2]};
                q[across] += s * 0.01 * axis.cross_extent;
                draw_normal_line(d, p, q);
            }
        }
    }
    d.path_end();
    d.group_end();
    if (!axis.title.empty() && axis.label_size != 0) {
        double base[3];
        axis_point(d, axis.index, (axis.range[0] + axis.range[1]) / 2, b, zv, base);
        if (axis.log) axis_point(d, axis.index, std::pow(10.0, (axis.crange[0] + axis.crange[1]) / 2), b, zv, base);
        double at[3] = {base[0], base[1], base[2]};
        if (!any_label) anchor_last = base[across];
        if (axis.index == 0) {
            at[0] = (axis.window[0] + axis.window[1]) / 2;
            at[1] = anchor_last + c * 0.3 * h;
            d.set_thickness(axis.char_thickness);
            axis_text(d, axis.title, at, h, title_align, 0, false, axis.three_d);
        } else if (axis.index == 1) {
            at[1] = (axis.window[0] + axis.window[1]) / 2;
            at[0] = anchor_last + c * 0.8 * widest;
            d.set_thickness(axis.char_thickness);
            axis_text(d, axis.title, at, h, title_align, 90, false, axis.three_d);
        } else {
            // The Z title stands upright beside the labels, halfway up the box.
            at[0] = anchor_last + c * 0.3 * x_unit(d) * axis.char_size * axis.multi_factor;
            at[1] = axis.others[1]->window[1];
            at[2] = 0.5;
            d.set_thickness(axis.char_thickness);
            axis_text(d, axis.title, at, h, 5, 90, false, axis.three_d, 1);
        }
    }
    // Labels and titles change the device thickness, so the caller's value is put back at the end.
    if (d.thickness != saved_thickness) d.set_thickness(saved_thickness);
}

namespace {

// Where the Z axis stands, by corner 1..4: the ends of the X and Y ranges (1 the end).
struct s_z_axis_corner {
    int32_t x_end, y_end;
};
constexpr s_z_axis_corner z_axis_corners[4] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};

void draw_with_box(s_plot_axis& axis, double zv, int32_t corner) {
    if (axis.style & AXIS_STYLE_NONE) return;
    axis.tick_length = axis.tick_length_given;
    axis.label_size = 0.015 * axis.char_size;
    const s_plot_axis& o = *axis.others[0];
    const s_plot_axis& p = *axis.others[1];
    if (axis.tick_length_given == 1) plot_axis_grid(axis, o.data_range[0], o.data_range[1], p.data_range[0], zv);
    if (axis.index == 2) {
        if (corner >= 1 && corner <= 4) {
            const s_z_axis_corner& at = z_axis_corners[corner - 1];
            plot_axis_ticks(axis, o.data_range[at.x_end], p.data_range[at.y_end], zv);
        }
        return;
    }
    plot_axis_ticks(axis, o.data_range[0], p.data_range[0], zv);
    if (!(axis.style & AXIS_STYLE_NO_BOX)) {
        double saved_label = axis.label_size;
        int32_t saved_side = axis.side;
        // The opposite side of the box repeats the axis without labels or title. Side -1 keeps
        // plot_axis_ticks from turning the length again, so the negated length alone points the
        // ticks the other way: 0.02 upward from the lower line becomes 0.02 downward from the
        // upper one.
        axis.label_size = 0;
        axis.tick_length = -axis.tick_length_given;
        axis.side = -1;
        plot_axis_ticks(axis, o.data_range[1], p.data_range[0], zv);
        axis.label_size = saved_label;
        axis.side = saved_side;
        axis.tick_length = axis.tick_length_given;
    }
}

}  // namespace

namespace {

// A FORMAT text applied to the value as STRING would apply it, leading blanks removed.
std::string formatted_label(c_session& s, const std::string& format, double value) {
    // STRING needs a frame to run in, so one is made here with the session's executor and heap.
    c_arg frame;
    frame.init();
    frame.session = &s;
    frame.machine = s.executor;
    frame.heap = s.heap;
    s_scoped_cell v, f, out;
    v.cell.set_double(value);
    f.cell.set_string(format.data(), static_cast<uint32_t>(format.size()));
    call_builtin_function(frame, "STRING", {&v.cell}, {{"FORMAT", &f.cell}}, out.cell);
    const c_string<32>* text = out.cell.string_object();
    std::string label(text->text(), text->length());
    // (F6.2) turns 3.5 into two blanks and 3.50; the blanks go. An all-blank text becomes empty.
    label.erase(0, label.find_first_not_of(' ') == std::string::npos ? label.size() : label.find_first_not_of(' '));
    return label;
}

// The label from a function of (axis index, tick index, value) returning a scalar string.
std::string function_label(c_session& s, const std::string& name, int32_t axis, int32_t i, double value) {
    std::string upper = name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const char* interned = global_symbols->intern_cstr(upper.c_str(), true);
    // find_routine is tried first, then resolve_routine; an index of 0 from both ends in the
    // error. Either hook may be unset.
    int32_t index = machine_hooks.find_routine ? machine_hooks.find_routine(&s, interned, routine_kind_function) : 0;
    if (!index && machine_hooks.resolve_routine)
        index = machine_hooks.resolve_routine(&s, interned, routine_kind_function, false);
    if (!index) raise_error_text(E_NOCOMP, interned);
    s_scoped_cell a, t, v, out;
    a.cell.set_int(static_cast<int16_t>(axis));
    t.cell.set_int(static_cast<int16_t>(i));
    v.cell.set_double(value);
    s.executor->call_function_3(index, a.cell, t.cell, v.cell, out.cell);
    c_data& r = out.cell;
    const std::string result = "result of " + upper;  // no argument of the plotting routine
    if (!r.is_defined()) raise_error_text(E_UNDEF, result.c_str());
    if (r.is_array()) raise_error_text(E_SCALAR, result.c_str());
    if (r.type() != STRING) raise_error_text(E_STRING, result.c_str());
    const c_string<32>* text = r.string_object();
    return std::string(text->text(), text->length());
}

}  // namespace

std::string plot_tick_label(const s_plot_axis& axis, int32_t i) {
    // An explicit name wins, then the format, then the default. A name of one blank is not empty,
    // so it gets through and hides the label.
    if (i < max_axis_ticks && !axis.tick_names[i].empty()) return axis.tick_names[i];
    const std::string& format = axis.tick_formats[0];
    if (!format.empty() && axis.device && axis.device->session) {
        c_session& s = *axis.device->session;
        // An opening parenthesis marks a format; any other text is the name of a function.
        if (format[0] == '(') return formatted_label(s, format, axis.tick_values[i]);
        return function_label(s, format, axis.index, i, axis.tick_values[i]);
    }
    return plot_default_tick_label(axis.tick_values[i]);
}

void plot_region_from_margins(s_plot_job& job, double* region) {
    c_device& d = *job.device;
    c_session& s = *d.session;
    const float* xo = sysvar_floats(s, "!X", "OMARGIN");
    const float* yo = sysvar_floats(s, "!Y", "OMARGIN");
    const double outer[4] = {xo[0] * x_unit(d), xo[1] * x_unit(d), yo[0] * y_unit(d), yo[1] * y_unit(d)};
    plot_panel_region(job.multi, outer, region);
}

void plot_start_drawing(s_plot_job& job, bool erase) {
    c_device& d = *job.device;
    if (erase) {
        d.erase_color = job.background;
        d.erase();
    }
    d.set_thickness(0);
    d.set_linestyle(0);
    d.set_color(job.color, -1);
    d.set_transform(job.three_d ? job.t : nullptr);
    // Only the PS and PDF devices get the job's font; elsewhere the selector is -1.
    d.font_selector = (d.kind == DEVICE_PS || d.kind == DEVICE_PDF) ? job.font : -1;
}

void plot_axis_ranges(s_plot_job& job) {
    c_device& d = *job.device;
    s_plot_axis& xa = job.axes[0];
    s_plot_axis& ya = job.axes[1];
    double xs = std::max(1, d.x_size - 1), ys = std::max(1, d.y_size - 1);
    double w[4], f = 1;
    // Windows are ordered x0, y0, x1, y1. Device coordinates are divided down to normal ones: 300
    // on a device 601 wide is 0.5.
    auto scaled = [&](const double* v, double* out) {
        std::copy(v, v + 4, out);
        if (job.coordinates == COORD_DEVICE) {
            out[0] /= xs, out[2] /= xs, out[1] /= ys, out[3] /= ys;
        }
    };
    // The X margins hold the Y axis's labels, so they scale with its character size, and the other
    // way round.
    double mx = x_unit(d) * ya.char_size, my = y_unit(d) * xa.char_size;
    // A given position is the window itself; a region, given or worked out from the panel, still
    // loses the margins. Only the panel case brings in the character factor.
    if (job.position_given) {
        scaled(job.window, w);
    } else {
        double r[4];
        if (job.region_given) {
            scaled(job.region, r);
        } else {
            plot_region_from_margins(job, r);
            f = plot_multi_charsize_factor(job.multi[1], job.multi[2]);
        }
        w[0] = r[0] + xa.margin[0] * mx * f;
        w[2] = r[2] - xa.margin[1] * mx * f;
        w[1] = r[1] + ya.margin[0] * my * f;
        w[3] = r[3] - ya.margin[1] * my * f;
    }
    w[0] = std::max(0.0, w[0]);
    w[1] = std::max(0.0, w[1]);
    w[2] = std::min(1.0, w[2]);
    w[3] = std::min(1.0, w[3]);
    if (job.isotropic) {
        // Axis units per pixel in each direction. The direction with fewer is shortened until both
        // agree: px = 0.01 and py = 0.02 halve the width, and text shrinks by 0.5 to the power
        // 0.2, about 0.87. The left and lower edges stay.
        double px = std::fabs(xa.crange[1] - xa.crange[0]) / (w[2] - w[0]) / xs;
        double py = std::fabs(ya.crange[1] - ya.crange[0]) / (w[3] - w[1]) / ys;
        if (py > px) {
            w[2] = w[0] + (w[2] - w[0]) * px / py;
            f = std::pow(px / py, 0.2);
        } else if (px > py) {
            w[3] = w[1] + (w[3] - w[1]) * py / px;
            f = std::pow(py / px, 0.2);
        }
    }
    std::copy(w, w + 4, job.window);
    d.scales[0].set(xa.log, xa.range[0], xa.range[1], w[0], w[2]);
    d.scales[1].set(ya.log, ya.range[0], ya.range[1], w[1], w[3]);
    d.scales[2].set(0, job.axes[2].range[0], job.axes[2].range[1], 0, 1);
    // Has to follow the scale settings, since it stores what the scales hold.
    plot_store_axis_sysvars(job, 0, w[0], w[2]);
    plot_store_axis_sysvars(job, 1, w[1], w[3]);
    plot_store_axis_sysvars(job, 2, 0, 1);
    xa.window[0] = w[0], xa.window[1] = w[2];
    ya.window[0] = w[1], ya.window[1] = w[3];
    job.axes[2].window[0] = 0, job.axes[2].window[1] = 1;
    for (s_plot_axis& a : job.axes) a.multi_factor = f;
    // Ticks of the X axis run upward, so their measure is the window's height; for Y it is the
    // width.
    xa.cross_extent = w[3] - w[1];
    ya.cross_extent = w[2] - w[0];
    job.axes[2].cross_extent = 1;
}

void plot_store_axis_sysvars(s_plot_job& job, int32_t axis, double lo, double hi) {
    c_device& d = *job.device;
    c_session& s = *d.session;
    const char* v = axis_variables[axis];
    set_sysvar_long(s, v, "TYPE", d.scales[axis].log);
    double* sv = sysvar_doubles(s, v, "S");
    // Together these give normal = offset + slope * v, with v the logarithm on a log axis;
    // plot_axis_scale_from_sysvars inverts this.
    sv[0] = d.scales[axis].offset;
    sv[1] = d.scales[axis].slope;
    double* cr = sysvar_doubles(s, v, "CRANGE");
    cr[0] = job.axes[axis].crange[0];
    cr[1] = job.axes[axis].crange[1];
    float* wv = sysvar_floats(s, v, "WINDOW");
    wv[0] = static_cast<float>(lo);
    wv[1] = static_cast<float>(hi);
}

void plot_axis_scale_from_sysvars(s_plot_job& job, int32_t axis) {
    c_device& d = *job.device;
    c_session& s = *d.session;
    const char* v = axis_variables[axis];
    const float* wv = sysvar_floats(s, v, "WINDOW");
    double w0 = wv[0], w1 = wv[1];
    // A window of 0 and 0 counts as unset and becomes the full 0..1.
    if (w0 == 0 && w1 == 0) w1 = 1;
    const double* sv = sysvar_doubles(s, v, "S");
    int32_t log = sysvar_long(s, v, "TYPE") == 1;
    // Inverts the stored line at the window's ends: offset 0.1, slope 0.08 and window 0.1..0.9
    // give the range 0..10. A log axis yields exponents, raised to data values because set expects
    // those.
    double a = (w0 - sv[0]) / sv[1], b = (w1 - sv[0]) / sv[1];
    if (log) a = std::pow(10.0, a), b = std::pow(10.0, b);
    d.scales[axis].set(log, a, b, w0, w1);
    s_plot_axis& r = job.axes[axis];
    r.window[0] = w0;
    r.window[1] = w1;
    r.multi_factor = 1;
    if (axis == 2) r.cross_extent = w1 - w0;
    else job.axes[1 - axis].cross_extent = w1 - w0;
}

void plot_clip_to_window(s_plot_job& job) {
    c_device& d = *job.device;
    c_session& s = *d.session;
    const double* xc = sysvar_doubles(s, "!X", "CRANGE");
    const double* yc = sysvar_doubles(s, "!Y", "CRANGE");
    job.clip.off();
    // The job's own clip is needed only where the device does not clip for itself; the device is
    // told the region in either case.
    const bool cut = !device_clips_itself(d);
    // CRANGE with equal ends means no axis range to clip to, so the whole device is used.
    if (xc[0] == xc[1] || yc[0] == yc[1]) {
        if (cut) job.clip.set_rect(0, 0, d.x_size, d.y_size);
        d.clip_rect(0, 0, d.x_size, d.y_size);
        return;
    }
    double c0 = xc[0], c1 = xc[1], d0 = yc[0], d1 = yc[1];
    // CRANGE holds exponents on a log axis, while data_to_device takes data values: 2 becomes 100.
    if (sysvar_long(s, "!X", "TYPE") == 1) c0 = std::pow(10.0, c0), c1 = std::pow(10.0, c1);
    if (sysvar_long(s, "!Y", "TYPE") == 1) d0 = std::pow(10.0, d0), d1 = std::pow(10.0, d1);
    double z = job.zvalue_given ? job.zvalue : 0;
    if (job.three_d) {
        // The corners go round the rectangle in order, so that the transformed points form a
        // proper quadrilateral.
        double x[4] = {c0, c1, c1, c0}, y[4] = {d0, d0, d1, d1};
        for (int i = 0; i < 4; ++i) {
            double zz = z;
            d.data_to_device(x[i], y[i], zz);
        }
        if (cut) job.clip.set_polygon(4, x, y);
        d.clip_polygon(4, x, y);
        return;
    }
    double z0 = 0, z1 = 0;
    d.data_to_device(c0, d0, z0);
    d.data_to_device(c1, d1, z1);
    if (cut) job.clip.set_rect(c0, d0, c1, d1);
    d.clip_rect(c0, d0, c1, d1);
}

void plot_clip_off(s_plot_job& job) {
    job.clip.off();
    job.device->clip_off();
}

void plot_draw_axes(s_plot_job& job, int32_t mode) {
    const bool surface = mode == 3;
    for (s_plot_axis& a : job.axes) a.three_d = surface ? 1 : job.three_d;
    double zv = job.zvalue;
    if (surface) {
        const s_plot_axis& za = job.axes[2];
        zv = za.log ? std::pow(10.0, za.crange[0]) : za.crange[0];
    }
    draw_with_box(job.axes[0], zv, 0);
    draw_with_box(job.axes[1], zv, 0);
    if (surface) draw_with_box(job.axes[2], zv, job.axis_corner);
    c_device& d = *job.device;
    const s_plot_axis& xa = job.axes[0];
    double h = y_unit(d) * xa.char_size * xa.multi_factor;
    const bool text_3d = surface || job.three_d;
    // Over a surface the titles stand upright at the top of the box.
    const double text_z = surface ? 1 : zv;
    const int32_t plane = surface ? 1 : 0, alignment = surface ? 5 : 2;
    if (!job.title.empty()) {
        double at[3] = {(xa.window[0] + xa.window[1]) / 2, job.window[3] + 0.5 * h, text_z};
        axis_text(d, job.title, at, 1.25 * h, alignment, 0, false, text_3d, plane);
    }
    if (!job.subtitle.empty()) {
        // The subtitle sits below the window by the lower Y margin: 4 characters of 0.02 put it
        // 0.08 down.
        double at[3] = {(xa.window[0] + xa.window[1]) / 2, job.window[1] - job.axes[1].margin[0] * y_unit(d),
                        text_z};
        axis_text(d, job.subtitle, at, 1.25 * h, alignment, 0, false, text_3d, plane);
    }
}

}  // namespace tl
