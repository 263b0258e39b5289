/*
 * Draws one X, Y or Z axis on the current device in two steps. sp_axis gathers keywords, arguments
 * and system variables into the device's job record and then runs the job, in which draw_axis sets
 * the drawing state, finds where the axis crosses and draws it. All three axes are prepared,
 * although at most one is drawn; with no axis keyword given, none is. System variables supply
 * ranges and positions that the call leaves out, and saving the axis back to them is an optional
 * last step.
 */
#include "graphics/axis.h"

#include "convert/cell_access.h"
#include "core/error.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "graphics/axis_scale.h"
#include "graphics/device.h"
#include "graphics/device_range.h"
#include "graphics/device_selection.h"
#include "graphics/device_sysvars.h"
#include "graphics/graphics_frame.h"
#include "graphics/plot_axes.h"
#include "graphics/plot_axis_setup.h"
#include "graphics/plot_keywords.h"

#include <algorithm>
#include <cmath>

namespace tl {

using routine_args::follow;

const char* const kw_axis[] = {
#define TL_AXIS_KEYWORD(name) #name,
#include "graphics/axis_keywords.def"
#undef TL_AXIS_KEYWORD
    nullptr};

namespace {

// Expanded from the same list as kw_axis, so each AK_ value is the index of its keyword's name
// there.
enum e_axis_keyword : int32_t {
#define TL_AXIS_KEYWORD(name) AK_##name,
#include "graphics/axis_keywords.def"
#undef TL_AXIS_KEYWORD
};

// Filled by position, in the field order of s_axis_keyword_slots; -1 stands where Z has no margin
// keyword.
constexpr s_axis_keyword_slots axis_slots[3] = {
    {AK_xmargin, AK_xcharsize, AK_xgridstyle, AK_xminor, AK_xrange, AK_xstyle, AK_xthick, AK_xtick_get,
     AK_xtickformat, AK_xticklen, AK_xtickname, AK_xticks, AK_xtickv, AK_xtitle},
    {AK_ymargin, AK_ycharsize, AK_ygridstyle, AK_yminor, AK_yrange, AK_ystyle, AK_ythick, AK_ytick_get,
     AK_ytickformat, AK_yticklen, AK_ytickname, AK_yticks, AK_ytickv, AK_ytitle},
    {-1, AK_zcharsize, AK_zgridstyle, AK_zminor, AK_zrange, AK_zstyle, AK_zthick, AK_ztick_get, AK_ztickformat,
     AK_zticklen, AK_ztickname, AK_zticks, AK_ztickv, AK_ztitle},
};
const char* const axis_variables[3] = {"!X", "!Y", "!Z"};
constexpr int32_t axis_keys[3] = {AK_xaxis, AK_yaxis, AK_zaxis};

// An end of !X.CRANGE or !Y.CRANGE in data units.
double crange_end(c_session& s, const char* v, int32_t end) {
    // A logarithmic axis keeps exponents in CRANGE: with TYPE 1, an end of 3 gives 1000.
    double c = sysvar_doubles(s, v, "CRANGE")[end];
    return sysvar_long(s, v, "TYPE") == 1 ? std::pow(10.0, c) : c;
}

}  // namespace

void s_plot_job::draw_axis() {
    c_device& d = *device;
    c_session& s = *d.session;
    d.set_color(color, -1);
    d.set_transform(three_d ? t : nullptr);
    d.font_selector = (d.kind == DEVICE_PS || d.kind == DEVICE_PDF) ? font : -1;
    d.set_linestyle(line_style);
    d.set_thickness(thickness);
    // Converted in a copy, with the scales as they stand before the chosen axis gets its new one
    // below.
    double p[3] = {axis_at[0], axis_at[1], axis_at[2]};
    if (coordinates == COORD_DEVICE) {
        d.device_to_data(p[0], p[1], p[2]);
    } else if (coordinates == COORD_NORMAL) {
        for (int32_t a = 0; a < 3; ++a) axis_normal_to_data(d.scales[a], p[a]);
    }
    double f = plot_multi_charsize_factor(multi[1], multi[2]);
    float windows[3][2];
    for (int32_t a = 0; a < 3; ++a) {
        const float* w = sysvar_floats(s, axis_variables[a], "WINDOW");
        windows[a][0] = w[0], windows[a][1] = w[1];
        axes[a].multi_factor = f;
        axes[a].window[0] = w[0];
        axes[a].window[1] = w[1];
    }
    // X and Y each take the window's extent across them: a Y window from 0.1 to 0.9 gives the X
    // axis 0.8.
    axes[0].cross_extent = windows[1][1] - windows[1][0];
    axes[1].cross_extent = windows[0][1] - windows[0][0];
    axes[2].cross_extent = 1;
    if (axis_letter == 0) return;
    int32_t a = axis_letter - 'X';
    s_plot_axis& r = axes[a];
    d.scales[a].set(r.log, r.range[0], r.range[1], windows[a][0], windows[a][1]);
    // An axis placed where no device reaches (NaN, an infinity, 1e300) draws nothing, as text
    // and points placed there do.
    auto placed = [&](int32_t across, double v) {
        // v is the lambda's own copy, so p stays in data units. The comparisons are false for NaN,
        // which therefore counts as unreachable.
        axis_data_to_normal(d.scales[across], v);
        return std::isgreaterequal(v, -device_range_limit) && std::islessequal(v, device_range_limit);
    };
    // Only the coordinates that place the axis are tested. An X axis needs y, the second argument;
    // when it is missing the axis goes to an end of !Y.CRANGE and nothing is tested.
    const bool reachable = a == 0   ? argument_count < 2 || placed(1, p[1])
                           : a == 1 ? argument_count < 1 || placed(0, p[0])
                                    : placed(0, p[0]) && placed(1, p[1]);
    if (reachable && !(r.style & AXIS_STYLE_NONE)) {
        r.side = axis_position ? 1 : -1;
        r.label_size = 0.015 * r.char_size;
        r.tick_length = r.tick_length_given;
        double zv = zvalue;
        if (a == 0) {
            double y = argument_count >= 2 ? p[1] : crange_end(s, "!Y", axis_position ? 1 : 0);
            plot_axis_ticks(r, y, 0, zv);
        } else if (a == 1) {
            double x = argument_count >= 1 ? p[0] : crange_end(s, "!X", axis_position ? 1 : 0);
            plot_axis_ticks(r, x, 0, zv);
        } else {
            plot_axis_ticks(r, p[0], p[1], zv);
        }
    }
    // Reached even when nothing was drawn, so an unreachable or suppressed axis can still be
    // saved.
    if (store_flag) plot_store_axis_sysvars(*this, a, windows[a][0], windows[a][1]);
}

void sp_axis(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_AXIS");
    c_session& s = session_of(arg);
    c_device& d = current_device(s);
    s_plot_job* const record = drawing_job_record(d);
    if (!record) return;
    s_plot_job& job = *record;
    // Copied before the axes are set up again; an axis without a log or type keyword keeps this
    // setting.
    int32_t previous_log[3] = {job.axes[0].log, job.axes[1].log, job.axes[2].log};

    int32_t letter = 0, side = 0;
    for (int32_t a = 0; a < 3; ++a)
        if (c_data* c = keyword_value(arg, axis_keys[a])) {
            // The keyword's presence picks the axis and its value only the side, so XAXIS=0 still
            // draws an X axis; a second axis keyword raises an error.
            if (letter) routine_args::raise_keyword_clash(arg, axis_keys[letter - 'X'], axis_keys[a]);
            letter = 'X' + a;
            side = keyword_is_set(c);
        }
    job.coordinates = plot_coordinate_keywords(arg, AK_data, AK_normal, AK_device);
    job.color = read_long(arg, AK_color, sysvar_long(s, "!P", "COLOR"));
    int32_t font = sysvar_long(s, "!P", "FONT");
    if (keyword_given(arg, AK_font)) {
        font = read_long(arg, AK_font, font);
        if (font < -1 || font > 1) raise_error_arg(E_RANGE, kw_index_arg(AK_font));
        if (font == 1) font = -1;
    }
    job.three_d = sysvar_long(s, "!P", "T3D");
    if (c_data* t = keyword_value(arg, AK_t3d)) job.three_d = keyword_is_set(t);
    job.line_style = std::clamp(read_long(arg, AK_linestyle, sysvar_long(s, "!P", "LINESTYLE")), 0, 5);
    job.thickness = std::max(0.0, read_double(arg, AK_thick, sysvar_float(s, "!P", "THICK")));
    for (int32_t i = 0; i < 3; ++i) job.axis_at[i] = 0;
    // Coordinates left out stay 0; argument_count lets draw_axis tell a missing one from a given
    // 0.
    for (int32_t i = 0; i < arg.n_args; ++i) job.axis_at[i] = to_f8(follow(arg.args[i]), i + 1);
    job.argument_count = arg.n_args;

    plot_link_axes(job, d);
    double charsize = read_double(arg, AK_charsize, 0);
    // Written as a negation so that NaN falls through along with 0 and negatives, first to
    // !P.CHARSIZE and then to 1.
    if (!(charsize > 0)) charsize = sysvar_float(s, "!P", "CHARSIZE");
    if (!(charsize > 0)) charsize = 1;
    s_axis_setup_common common{charsize,
                               read_double(arg, AK_charthick, 1.0),
                               keyword_given(arg, AK_ticklen) != nullptr,
                               read_double(arg, AK_ticklen, 0),
                               sysvar_float(s, "!P", "TICKLEN"),
                               sysvar_float(s, "!P", "THICK"),
                               false};
    const int32_t log_keys[2][2] = {{AK_xlog, AK_xtype}, {AK_ylog, AK_ytype}};
    for (int32_t a = 0; a < 3; ++a) {
        s_plot_axis& r = job.axes[a];
        double requested[2];
        bool given = plot_axis_from_keywords(arg, s, r, a, axis_slots[a], common, requested);
        int32_t log = previous_log[a];
        // Either keyword, when present, decides: XLOG=0 alone makes the axis linear. Z has no such
        // keyword and keeps its former setting.
        if (a < 2 && (keyword_present(arg, log_keys[a][0]) || keyword_present(arg, log_keys[a][1])))
            log = keyword_set(arg, log_keys[a][0]) || keyword_set(arg, log_keys[a][1]);
        r.three_d = job.three_d;
        // Without a requested range the last plot's range stands as it is.
        const double* cr = sysvar_doubles(s, axis_variables[a], "CRANGE");
        double fallback[2] = {0, 1};
        bool exact = false;
        // Equal ends mean no usable range, and 0 to 1 serves instead. For a logarithmic axis
        // CRANGE [1, 3] becomes 10 to 1000.
        if (!given && cr[0] != cr[1]) {
            fallback[0] = log ? std::pow(10.0, cr[0]) : cr[0];
            fallback[1] = log ? std::pow(10.0, cr[1]) : cr[1];
            exact = true;
        }
        int32_t style = r.style;
        // The exact bit is lent for the tick computation only; r.style is put back afterwards so
        // that later steps see the style asked for.
        if (exact) r.style |= AXIS_STYLE_EXACT;
        plot_axis_tick_values(r, log, fallback, given ? requested : nullptr);
        r.style = style;
        plot_store_tick_get(r, keyword_present(arg, axis_slots[a].tick_get));
    }
    const int32_t* pm = sysvar_longs(s, "!P", "MULTI");
    std::copy(pm, pm + 5, job.multi);
    job.multi[1] = std::max(1, job.multi[1]);
    job.multi[2] = std::max(1, job.multi[2]);
    job.kind = JOB_AXIS;
    job.axis_letter = letter;
    job.axis_position = side;
    job.store_flag = keyword_set(arg, AK_save);
    job.char_size = charsize;
    if (job.three_d) std::copy(sysvar_doubles(s, "!P", "T"), sysvar_doubles(s, "!P", "T") + 16, job.t);
    job.font = plot_font_kind(arg, font, job.three_d);
    job.zvalue_given = keyword_given(arg, AK_zvalue) != nullptr;
    job.zvalue = read_double(arg, AK_zvalue, 0.0);
    // The record must be complete here: draw_axis reads no keywords, only the record, the device
    // and system variables.
    run_device_job(d, [&] { job.draw_axis(); });
}

}  // namespace tl
