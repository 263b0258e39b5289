/*
 * Fills the axes of a plot job from keywords, with the system variables !X, !Y, !Z and shared plot
 * settings as fallbacks. Linking resets each axis, so it has to come before the keyword step,
 * which stores style, ticks, margins and text for the later tick computation. The panel step works
 * on !P.MULTI, keeping a copy in the job and advancing the live variable for the next plot. Once
 * ticks are computed, they can be handed back to a caller's variable.
 */
#include "graphics/plot_axis_setup.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/routine_args.h"
#include "graphics/device.h"
#include "graphics/device_sysvars.h"
#include "graphics/graphics_frame.h"

#include <algorithm>
#include <vector>

namespace tl {

using routine_args::follow;

namespace {

const char* const axis_variables[3] = {"!X", "!Y", "!Z"};

}  // namespace

// Slot 0 maps to -1, so a keyword index is negative even for the first slot and cannot be confused
// with a position counted from zero.
int32_t kw_index_arg(int32_t k) { return -(k + 1); }

int32_t read_long(c_arg& arg, int32_t k, int32_t fallback) {
    c_data* c = keyword_given(arg, k);
    return c ? to_i4_strict(*c, kw_index_arg(k)) : fallback;
}
double read_double(c_arg& arg, int32_t k, double fallback) {
    c_data* c = keyword_given(arg, k);
    return c ? to_f8(*c, kw_index_arg(k)) : fallback;
}
int32_t read_ranged(c_arg& arg, int32_t k, int32_t fallback, int32_t lo, int32_t hi) {
    int32_t v = read_long(arg, k, fallback);
    // Only a value the caller gave is checked; a fallback outside the limits is returned as it is,
    // and the caller has to deal with it.
    if (c_data* c = keyword_given(arg, k); c && (v < lo || v > hi)) raise_error_arg(E_RANGE, kw_index_arg(k));
    return v;
}
std::string text_of(c_data& v) {
    c_data s;
    s.init();
    s.make_vector(STRING, 1, false);
    convert_elements(1, v.type(), v.address(), STRING, s.address());
    const c_string<32>* t = static_cast<const c_string<32>*>(s.address());
    // The characters are copied out before undef releases the temporary cell that holds them.
    std::string out(t->text(), t->length());
    s.undef();
    return out;
}
// A two-element array keyword as DOUBLE.
bool read_pair(c_arg& arg, int32_t k, double* out) {
    c_data* c = keyword_given(arg, k);
    // When the keyword is absent, out is left untouched, so callers must test the result before
    // reading it.
    if (!c) return false;
    check_array(*c, kw_index_arg(k));
    if (c->n_elements() != 2) raise_error(E_SIZE);
    convert_elements(2, c->type(), c->address(), DOUBLE, out);
    return true;
}

// A null target is ignored, a negative last_tick undefines the target, and zero leaves it as it
// was. Otherwise it receives last_tick + 1 doubles, including the automatic ticks that lie outside
// the range.
void plot_store_tick_get(const s_plot_axis& axis, c_data* target) {
    if (!target) return;
    c_data& out = follow(target);
    if (axis.last_tick < 0) {
        out.undef();
        return;
    }
    if (axis.last_tick == 0) return;
    c_data v;
    v.init();
    v.make_vector(DOUBLE, axis.last_tick + 1, false);
    std::copy(axis.tick_values, axis.tick_values + axis.last_tick + 1, static_cast<double*>(v.address()));
    out.move(v);
}

void plot_link_axes(s_plot_job& job, c_device& d) {
    for (int32_t a = 0; a < 3; ++a) {
        s_plot_axis& r = job.axes[a];
        r.reset();
        r.index = a;
        r.device = &d;
        // Each axis points to the other two in ascending order: X to Y and Z, Y to X and Z, Z to X
        // and Y. The pointers lead into job.axes and hold only while that storage stays in place.
        r.others[0] = &job.axes[a == 0 ? 1 : 0];
        r.others[1] = &job.axes[a == 2 ? 1 : 2];
        r.multi_factor = 1;
        r.cross_extent = 1;
    }
}

// The panel step: erase flag, the job's !P.MULTI copy, !P.MULTI[0] counted down.
void plot_panel_step(c_session& s, s_plot_job& job, bool erase_wanted) {
    // pm is the live system variable and m the job's copy; raising columns and rows to at least 1
    // affects only the copy.
    int32_t* pm = sysvar_longs(s, "!P", "MULTI");
    int32_t m[5];
    std::copy(pm, pm + 5, m);
    m[1] = std::max(1, m[1]);
    m[2] = std::max(1, m[2]);
    int32_t n = m[1] * m[2];
    job.erase = 0;
    // On a 2 by 2 page starting from 0, the first plot erases, takes 4 as its own count and leaves
    // 3 in the variable. The next three take 3, 2 and 1 without erasing, and the variable is back
    // at 0. Without erase_wanted the count does not move.
    if (m[0] > 0) {
        if (n > 1 && erase_wanted) pm[0] -= 1;
    } else if (erase_wanted) {
        job.erase = 1;
        if (n > 1) {
            m[0] = n;
            pm[0] = n - 1;
        } else {
            m[0] = pm[0] = 0;
        }
    }
    std::copy(m, m + 5, job.multi);
}

// Always fills range, and returns true only when the system variable or the keyword holds two
// differing ends; otherwise the caller has to supply a default range.
bool plot_axis_from_keywords(c_arg& arg, c_session& s, s_plot_axis& r, int32_t a, const s_axis_keyword_slots& k,
                             const s_axis_setup_common& common, double* range) {
    const char* v = axis_variables[a];
    int32_t minor = read_long(arg, k.minor, sysvar_long(s, v, "MINOR"));
    // The limit is 59 because n intervals need n + 1 tick values and the arrays hold 60.
    int32_t ticks = read_ranged(arg, k.ticks, sysvar_long(s, v, "TICKS"), 0, 59);
    // An out-of-range system variable is clamped, whereas a bad keyword raises an error.
    if (!keyword_given(arg, k.ticks) && (ticks < 0 || ticks > 59)) ticks = std::clamp(ticks, 0, 59);
    double thick = sysvar_float(s, v, "THICK");
    if (thick == 0) thick = common.p_thick;
    thick = read_double(arg, k.thick, thick);
    double ticklen = sysvar_float(s, v, "TICKLEN");
    if (ticklen == 0) ticklen = common.p_ticklen;
    // Later sources win: the axis variable, the shared default if that is zero, the length given
    // for all axes, and finally this axis's own keyword.
    if (common.ticklen_given) ticklen = common.all_ticklen;
    ticklen = read_double(arg, k.ticklen, ticklen);
    double size = sysvar_float(s, v, "CHARSIZE");
    if (size == 0) size = 1;
    // A zero or negative keyword size is ignored, unlike thickness and tick length, where a given
    // zero is kept.
    if (double ks = read_double(arg, k.charsize, 0); ks > 0) size = ks;
    double values[max_axis_ticks];
    std::copy(sysvar_doubles(s, v, "TICKV"), sysvar_doubles(s, v, "TICKV") + max_axis_ticks, values);
    if (c_data* c = keyword_given(arg, k.tickv)) {
        // The keyword replaces the whole list, so no system variable value survives behind a
        // shorter one. Elements past the sixtieth are converted but dropped.
        std::fill(values, values + max_axis_ticks, 0.0);
        int64_t n = std::min<int64_t>(c->n_elements(), max_axis_ticks);
        std::vector<double> all(c->n_elements());
        convert_elements(c->n_elements(), c->type(), c->address(), DOUBLE, all.data());
        std::copy(all.begin(), all.begin() + n, values);
    }
    std::string names[max_axis_ticks], formats[max_tick_formats];
    const c_string<32>* sn = sysvar_strings(s, v, "TICKNAME");
    for (int32_t i = 0; i < max_axis_ticks; ++i) names[i].assign(sn[i].text(), sn[i].length());
    const c_string<32>* sf = sysvar_strings(s, v, "TICKFORMAT");
    for (int32_t i = 0; i < max_tick_formats; ++i) formats[i].assign(sf[i].text(), sf[i].length());
    auto read_texts = [&](int32_t kw, std::string* out, int32_t cap, bool fill_scalar) {
        c_data* c = keyword_given(arg, kw);
        if (!c) return;
        c_data t;
        t.init();
        t.make_vector(STRING, c->n_elements(), false);
        convert_elements(c->n_elements(), c->type(), c->address(), STRING, t.address());
        const c_string<32>* tv = static_cast<const c_string<32>*>(t.address());
        int64_t n = std::min<int64_t>(c->n_elements(), cap);
        for (int32_t i = 0; i < cap; ++i) out[i].clear();
        // A scalar format is repeated in every slot, while a scalar tick name labels just the
        // first tick and leaves the others empty.
        if (fill_scalar && !c->is_array())
            for (int32_t i = 0; i < cap; ++i) out[i].assign(tv[0].text(), tv[0].length());
        else
            for (int64_t i = 0; i < n; ++i) out[i].assign(tv[i].text(), tv[i].length());
        t.undef();
    };
    read_texts(k.tickname, names, max_axis_ticks, false);
    read_texts(k.tickformat, formats, max_tick_formats, true);
    // Z starts from style 0 and does not consult !Z.STYLE. The upper limit 31 is all five style
    // bits together.
    int32_t style = a == 2 ? 0 : sysvar_long(s, v, "STYLE");
    style = read_ranged(arg, k.style, style, 0, 31);
    int32_t grid = read_ranged(arg, k.gridstyle, 0, 0, 5);
    const c_string<32>* st = sysvar_strings(s, v, "TITLE");
    std::string title(st->text(), st->length());
    if (c_data* c = keyword_given(arg, k.title)) title = text_of(*c);
    const double* rv = sysvar_doubles(s, v, "RANGE");
    range[0] = rv[0], range[1] = rv[1];
    bool given = rv[0] != rv[1];
    double kr[2];
    // A keyword pair with equal ends, such as 0 and 0, is no request and leaves the system
    // variable's range in force.
    if (read_pair(arg, k.range, kr) && kr[0] != kr[1]) {
        range[0] = kr[0], range[1] = kr[1];
        given = true;
    }
    if (a < 2) {
        const float* mv = sysvar_floats(s, v, "MARGIN");
        r.margin[0] = mv[0], r.margin[1] = mv[1];
        double mk[2];
        // A negative slot means the routine has no margin keyword, so it must be tested before the
        // lookup.
        if (k.margin >= 0 && read_pair(arg, k.margin, mk)) r.margin[0] = mk[0], r.margin[1] = mk[1];
    }
    r.style = style;
    r.thickness = thick;
    r.set_ticks(ticks, minor, ticklen, grid, values, names, formats);
    r.char_size = size * common.charsize;
    r.char_thickness = common.charthick;
    // Label size follows the combined character size: an axis size of 2 with a common size of 1
    // gives 0.03.
    r.label_size = 0.015 * r.char_size;
    r.title = title;
    return given;
}

}  // namespace tl
