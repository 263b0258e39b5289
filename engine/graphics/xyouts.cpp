/*
 * Turns one call into a filled job record and then draws from it. sp_xyouts reads the positional
 * arguments, the keywords and the !P defaults into the device's s_plot_job, checks that the
 * lengths agree and passes run_device_job a function that calls draw_xyouts. That method converts
 * the coordinates and calls draw_text_commands once per string, relying on the earlier checks and
 * on cells already converted to DOUBLE, STRING and LONG. The text width travels back through the
 * job and reaches the caller's variable after the job has run.
 */
#include "graphics/xyouts.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "graphics/device.h"
#include "graphics/device_selection.h"
#include "graphics/device_sysvars.h"
#include "graphics/graphics_frame.h"
#include "graphics/plot_keywords.h"
#include "graphics/text_layout.h"

#include <algorithm>
#include <cmath>

namespace tl {

using routine_args::follow;

const char* const kw_xyouts[] = {"alignment", "charsize", "charthick", "color", "data",  "device",
                                 "font",      "linestyle", "noclip",   "normal", "orientation", "size",
                                 "t3d",       "thick",     "width",    "z",      nullptr};

namespace {

// The values index kw_xyouts, so both lists must change together. The argument checks get a
// keyword as -(index + 1), apart from the positive argument positions: XY_COLOR is 3 and is passed
// as -4.
enum { XY_ALIGNMENT, XY_CHARSIZE, XY_CHARTHICK, XY_COLOR, XY_DATA, XY_DEVICE, XY_FONT, XY_LINESTYLE, XY_NOCLIP,
       XY_NORMAL, XY_ORIENTATION, XY_SIZE, XY_T3D, XY_THICK, XY_WIDTH, XY_Z };

// A defined numeric or STRING argument converted into a job cell of the given type.
void copy_argument(c_data& source, int32_t position, int32_t type, c_data& out) {
    check_num_or_string(source, position);
    int64_t n = source.n_elements();
    out.undef();
    out.make_vector(type, n, false);
    convert_elements(n, source.type(), source.address(), type, out.address());
}

}  // namespace

void s_plot_job::draw_xyouts() {
    c_device& d = *device;
    c_session& s = *d.session;
    const int32_t* colors = static_cast<const int32_t*>(cells[CELL_COLORS].address());
    int64_t n_colors = cells[CELL_COLORS].n_elements();
    d.set_color(colors[0], -1);
    d.set_transform(three_d ? t : nullptr);
    // Only PS and PDF take the job's font. Other devices get -1, and only with that selector are
    // thickness and line style set.
    d.font_selector = d.kind == DEVICE_PS || d.kind == DEVICE_PDF ? font : -1;
    if (d.font_selector == -1) {
        d.set_thickness(thickness);
        d.set_linestyle(line_style);
    }
    double e = sysvar_long(s, "!D", "Y_CH_SIZE") * char_size;
    const double* xs = static_cast<const double*>(cells[CELL_X].address());
    const double* ys = static_cast<const double*>(cells[CELL_Y].address());
    int64_t nx = cells[CELL_X].n_elements(), ny = cells[CELL_Y].n_elements();
    const c_string<32>* texts = static_cast<const c_string<32>*>(cells[CELL_TEXTS].address());
    int64_t nt = cells[CELL_TEXTS].n_elements();
    // A cell with one element serves every string, and longer ones are read in step because
    // sp_xyouts refuses differing lengths above 1. One position with three texts gives n = 3 and
    // index 0 for x and y each time.
    int64_t n = std::max({nx, ny, nt});
    for (int64_t i = 0; i < n; ++i) {
        double x = xs[nx > 1 ? i : 0], y = ys[ny > 1 ? i : 0], z = zvalue;
        int32_t mode = 3;
        double height = e;
        // Device coordinates pass unchanged in mode 3. With a 3-D transform the others stay normal
        // and the height is scaled to match: 12 on a y_size of 480 becomes 0.025. Without one they
        // go on to device units.
        if (coordinates != COORD_DEVICE) {
            if (coordinates == COORD_DATA) d.data_to_normal(x, y, z);
            if (three_d) {
                mode = 1;
                height = e / d.y_size;
            } else {
                d.normal_to_device(x, y, z);
            }
        }
        // The first colour is set before the loop. The index stays in range because a colour array
        // shorter than n has been refused.
        if (i > 0 && n_colors > 1) d.set_color(colors[i], -1);
        const c_string<32>& text = texts[nt > 1 ? i : 0];
        draw_text_commands(d, mode, 0, text.text(), x, y, z, 0, 0, height, text_alignment, text_orientation,
                           text_width_wanted ? &text_width : nullptr);
    }
}

void sp_xyouts(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_XYOUTS");
    c_session& s = session_of(arg);
    c_device& d = current_device(s);
    refuse_during_job(d);  // a job's record and painter belong to the running job
    if (arg.n_args == 2) raise_error_text(E_ARGFEW, "the text");
    if (!d.ready()) return;
    s_plot_job& job = *d.job;
    // The record stays with the device between calls, so values and axis settings of an earlier
    // job must go before new ones are read.
    job.release_values();
    for (s_plot_axis& a : job.axes) a.reset();
    job.kind = JOB_XYOUTS;

    if (arg.n_args == 1) {
        copy_argument(follow(arg.args[0]), 1, STRING, job.cells[CELL_TEXTS]);
        job.cells[CELL_X].make_vector(DOUBLE, 1, false);
        job.cells[CELL_Y].make_vector(DOUBLE, 1, false);
    } else {
        copy_argument(follow(arg.args[0]), 1, DOUBLE, job.cells[CELL_X]);
        copy_argument(follow(arg.args[1]), 2, DOUBLE, job.cells[CELL_Y]);
        copy_argument(follow(arg.args[2]), 3, STRING, job.cells[CELL_TEXTS]);
    }
    int64_t n = 1;
    // Lengths above 1 must agree, while 1 combines with any: 5, 1, 5 gives n = 5, but 5, 3 raises
    // the error with 3.
    for (int32_t c : {CELL_X, CELL_Y, CELL_TEXTS}) {
        int64_t k = job.cells[c].n_elements();
        if (k > 1 && n > 1 && k != n) raise_error_number(E_INVSIZE, k);
        if (k > 1) n = k;
    }

    job.cells[CELL_COLORS].make_vector(LONG, 1, false);
    static_cast<int32_t*>(job.cells[CELL_COLORS].address())[0] = sysvar_long(s, "!P", "COLOR");
    if (c_data* c = keyword_given(arg, XY_COLOR)) {
        copy_argument(*c, -(XY_COLOR + 1), LONG, job.cells[CELL_COLORS]);
        // A scalar colour serves all strings and surplus array elements are ignored, but an array
        // must cover every string.
        if (c->is_array() && job.cells[CELL_COLORS].n_elements() < n)
            raise_error_number(E_INVSIZE, job.cells[CELL_COLORS].n_elements());
    }

    int32_t font = sysvar_long(s, "!P", "FONT");
    if (c_data* f = keyword_given(arg, XY_FONT)) {
        font = to_i4_strict(*f, -(XY_FONT + 1));
        // The keyword may be -1, 0 or 1, and 1 is then treated as -1.
        if (font < -1 || font > 1) raise_error_arg(E_RANGE, -(XY_FONT + 1));
        if (font == 1) font = -1;
    }
    job.three_d = sysvar_long(s, "!P", "T3D");
    if (c_data* t = keyword_value(arg, XY_T3D)) job.three_d = keyword_is_set(t);
    job.font = plot_font_kind(arg, font, job.three_d);

    // Zero counts as not given at each step, so CHARSIZE = 0 falls through to SIZE, then to !P,
    // then to 1.
    double size = 0;
    if (c_data* c = keyword_given(arg, XY_CHARSIZE)) size = to_f8(*c, -(XY_CHARSIZE + 1));
    if (size == 0)
        if (c_data* c = keyword_given(arg, XY_SIZE)) size = to_f8(*c, -(XY_SIZE + 1));
    if (size == 0) size = sysvar_float(s, "!P", "CHARSIZE");
    if (size == 0) size = 1;
    job.char_size = size;

    double thick = sysvar_float(s, "!P", "THICK");
    if (c_data* c = keyword_given(arg, XY_THICK)) thick = to_f8(*c, -(XY_THICK + 1));
    else if (c_data* c = keyword_given(arg, XY_CHARTHICK)) thick = to_f8(*c, -(XY_CHARTHICK + 1));
    job.thickness = std::max(0.0, thick);
    int32_t style = sysvar_long(s, "!P", "LINESTYLE");
    if (c_data* c = keyword_given(arg, XY_LINESTYLE)) style = to_i4_strict(*c, -(XY_LINESTYLE + 1));
    job.line_style = std::clamp(style, 0, 5);

    double a = 0;
    if (c_data* c = keyword_given(arg, XY_ALIGNMENT)) a = to_f8(*c, -(XY_ALIGNMENT + 1));
    // The fraction is reduced to three codes: 0 gives 10, 0.5 gives 11 and 1 gives 12.
    job.text_alignment = a > 0.666 ? 12 : a > 0.333 ? 11 : 10;
    job.text_orientation = 0;
    if (c_data* c = keyword_given(arg, XY_ORIENTATION)) job.text_orientation = to_f8(*c, -(XY_ORIENTATION + 1));
    job.coordinates = plot_coordinate_keywords(arg, XY_DATA, XY_NORMAL, XY_DEVICE);
    job.zvalue = 0;
    if (c_data* c = keyword_given(arg, XY_Z)) job.zvalue = to_f8(*c, -(XY_Z + 1));
    // The 16 matrix values are copied only for a 3-D job, the only kind for which draw_xyouts
    // hands t to the device.
    if (job.three_d) std::copy(sysvar_doubles(s, "!P", "T"), sysvar_doubles(s, "!P", "T") + 16, job.t);
    c_data* width = keyword_present(arg, XY_WIDTH);
    job.text_width_wanted = width != nullptr;
    job.text_width = 0;

    run_device_job(d, [&] { job.draw_xyouts(); });
    if (width) routine_args::follow(width).set_float(static_cast<float>(job.text_width));
}

}  // namespace tl
