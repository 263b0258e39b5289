/*
 * Turns keywords, with the !P values as defaults, into the job record that is later drawn.
 * plot_common_setup comes first: it fills the record and leaves the log flags, requested ranges,
 * font and erase choice in s_plot_setup. plot_finish_setup needs those together with the data
 * ranges, which plot_finite_range and plot_index_coordinates can supply, to work out the ticks.
 * The smaller keyword readers also stand alone for a routine that reads its keywords in another
 * order.
 */
#include "graphics/plot_setup.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/type_table.h"
#include "graphics/device.h"
#include "graphics/device_sysvars.h"
#include "graphics/graphics_frame.h"
#include "graphics/plot_keywords.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tl {

int32_t plot_font_keyword(c_arg& arg, c_session& s, int32_t slot) {
    int32_t font = sysvar_long(s, "!P", "FONT");
    if (keyword_given(arg, slot)) {
        font = read_long(arg, slot, font);
        if (font < -1 || font > 1) raise_error_arg(E_RANGE, kw_index_arg(slot));
        // A keyword value of 1 passes the range check but is folded into -1, so FONT=1 selects the
        // vector font here.
        if (font == 1) font = -1;
    }
    return font;
}

double plot_charsize_keyword(c_arg& arg, c_session& s, int32_t slot) {
    double charsize = read_double(arg, slot, 0);
    // The negated test also catches NaN, so zero, negative and NaN sizes all fall through to the
    // next default; the result is always above 0.
    if (!(charsize > 0)) charsize = sysvar_float(s, "!P", "CHARSIZE");
    if (!(charsize > 0)) charsize = 1;
    return charsize;
}

void plot_position_keyword(c_arg& arg, c_session& s, s_plot_job& job, int32_t slot) {
    job.position_given = 0;
    job.region_given = 0;
    const float* pp = sysvar_floats(s, "!P", "POSITION");
    double position[4] = {pp[0], pp[1], pp[2], pp[3]};
    if (c_data* c = keyword_given(arg, slot)) {
        check_array(*c, kw_index_arg(slot));
        if (c->n_elements() < 4) raise_error_arg(E_INVSIZE, kw_index_arg(slot));
        // The whole array is converted, so the buffer has to hold every element even though just
        // the first four are used.
        std::vector<double> all(c->n_elements());
        convert_elements(c->n_elements(), c->type(), c->address(), DOUBLE, all.data());
        std::copy(all.begin(), all.begin() + 4, position);
    }
    // Equal elements 0 and 2 mean that no position is set. A keyword such as [0,0,0,0] therefore
    // hides !P.POSITION and lets !P.REGION decide. At most one of the two flags ends up set.
    if (position[0] != position[2]) {
        job.position_given = 1;
        std::copy(position, position + 4, job.window);
    } else {
        const float* pr = sysvar_floats(s, "!P", "REGION");
        if (pr[0] != pr[2]) {
            job.region_given = 1;
            for (int i = 0; i < 4; ++i) job.region[i] = pr[i];
        }
    }
}

void plot_title_keywords(c_arg& arg, c_session& s, s_plot_job& job, int32_t title, int32_t subtitle) {
    const c_string<32>* pt = sysvar_strings(s, "!P", "TITLE");
    job.title.assign(pt->text(), pt->length());
    if (c_data* c = keyword_given(arg, title)) job.title = text_of(*c);
    const c_string<32>* ps = sysvar_strings(s, "!P", "SUBTITLE");
    job.subtitle.assign(ps->text(), ps->length());
    if (c_data* c = keyword_given(arg, subtitle)) job.subtitle = text_of(*c);
}

void plot_common_setup(c_arg& arg, c_session& s, c_device& d, s_plot_job& job, const s_plot_setup_slots& k,
                       s_plot_setup& out) {
    job.three_d = sysvar_long(s, "!P", "T3D");
    // A T3D keyword with a value replaces !P.T3D in both directions, so T3D=0 turns the transform
    // off for this job.
    if (c_data* t = keyword_value(arg, k.t3d)) job.three_d = keyword_is_set(t);
    job.color = read_long(arg, k.color, sysvar_long(s, "!P", "COLOR"));
    out.font = plot_font_keyword(arg, s, k.font);
    out.noerase = read_long(arg, k.noerase, sysvar_long(s, "!P", "NOERASE")) != 0;
    job.nodata = keyword_set(arg, k.nodata);
    job.background = read_long(arg, k.background, sysvar_long(s, "!P", "BACKGROUND"));
    job.isotropic = keyword_set(arg, k.isotropic);

    // This resets the axis records, so it has to come before the loop that fills them from the
    // keywords.
    plot_link_axes(job, d);
    double p_ticklen = sysvar_float(s, "!P", "TICKLEN");
    double p_thick = sysvar_float(s, "!P", "THICK");
    double charsize = plot_charsize_keyword(arg, s, k.charsize);
    double charthick = read_double(arg, k.charthick, 1.0);
    double all_ticklen = read_double(arg, k.ticklen, 0);
    bool ticklen_given = keyword_given(arg, k.ticklen) != nullptr;
    for (int32_t a = 0; a < 3; ++a)
        out.logs[a] = keyword_set(arg, k.logs[a]) || (a < 2 && k.types[a] >= 0 && keyword_set(arg, k.types[a]));
    s_axis_setup_common common{charsize, charthick, ticklen_given, all_ticklen, p_ticklen, p_thick, true};
    for (int32_t a = 0; a < 3; ++a)
        out.range_given[a] = plot_axis_from_keywords(arg, s, job.axes[a], a, k.axes[a], common, out.ranges[a]);
    job.coordinates = plot_coordinate_keywords(arg, k.data, k.normal, k.device);
    plot_position_keyword(arg, s, job, k.position);
    plot_title_keywords(arg, s, job, k.title, k.subtitle);
    // Out-of-range styles are clamped without an error: 7 becomes 5 and -2 becomes 0.
    job.line_style = std::clamp(read_long(arg, k.linestyle, sysvar_long(s, "!P", "LINESTYLE")), 0, 5);
    job.thickness = std::max(0.0, read_double(arg, k.thick, p_thick));
    job.char_size = charsize;
    job.zvalue = 0;
    job.zvalue_given = 0;
}

void plot_finish_setup(c_arg& arg, c_session& s, s_plot_job& job, const s_plot_setup_slots& k, s_plot_setup& setup,
                       double data_ranges[3][2]) {
    plot_panel_step(s, job, !setup.noerase);
    for (int32_t a = 0; a < 3; ++a) {
        // A null range tells the tick step that none was requested, since setup.ranges is
        // meaningful only where range_given is true. TICK_GET is stored afterwards because it
        // reads the ticks computed here.
        plot_axis_tick_values(job.axes[a], setup.logs[a], data_ranges[a],
                              setup.range_given[a] ? setup.ranges[a] : nullptr);
        plot_store_tick_get(job.axes[a], keyword_present(arg, k.axes[a].tick_get));
    }
    // Without T3D, job.t keeps whatever it held before, so it is current only while three_d is
    // set.
    if (job.three_d) std::copy(sysvar_doubles(s, "!P", "T"), sysvar_doubles(s, "!P", "T") + 16, job.t);
    job.font = plot_font_kind(arg, setup.font, job.three_d);
}

void plot_vector_copy(const c_data& v, int32_t type, c_data& out) {
    out.make_vector(type, v.n_elements(), true);
    convert_elements(v.n_elements(), v.type(), v.address(), type, out.address());
}

// The first finite value seeds both ends, so the caller need not initialise range. For NaN, 3, -1
// the result is -1 and 3.
void plot_finite_range(const double* v, int64_t n, double* range) {
    bool any = false;
    for (int64_t k = 0; k < n; ++k) {
        if (!std::isfinite(v[k])) continue;
        if (!any || v[k] < range[0]) range[0] = v[k];
        if (!any || v[k] > range[1]) range[1] = v[k];
        any = true;
    }
    if (!any) range[0] = 0, range[1] = 1;
}

void plot_index_coordinates(s_plot_job& job, const s_plot_setup& setup, int64_t nx, int64_t ny,
                            double ranges[3][2]) {
    const int64_t n[2] = {nx, ny};
    for (int32_t a = 0; a < 2; ++a) {
        // A log axis starts at 1 because index 0 has no logarithm. Four points give 0..3 on a
        // linear axis and 1..4 on a log one.
        const double b = setup.logs[a] ? 1 : 0;
        c_data& v = job.cells[a == 0 ? CELL_X : CELL_Y];
        v.make_vector(DOUBLE, n[a], true);
        double* p = static_cast<double*>(v.address());
        for (int64_t k = 0; k < n[a]; ++k) p[k] = b + static_cast<double>(k);
        ranges[a][0] = b;
        // At least one step is added so that a single point still gets a range of some width:
        // 0..1, or 1..2 on a log axis.
        ranges[a][1] = b + static_cast<double>(std::max<int64_t>(n[a] - 1, 1));
    }
}

}  // namespace tl
