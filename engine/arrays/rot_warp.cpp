/*
 * Computes a rotation as two coordinate polynomials and leaves the resampling to POLY_2D. rot_warp
 * checks the image and the angle and derives the coefficients; sf_rot copies these into two 2 x 2
 * DOUBLE cells and passes the image along as it came. The coefficients map a result pixel back to
 * the place in the source it is read from, not the other way round.
 */
#include "arrays/rot_warp.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/scoped_cell.h"
#include "ops/driver_helpers.h"
#include "system/builtin_call.h"

#include <cmath>

namespace tl {

const char* const kw_rot[] = {"cubic", "interp", "missing", "pivot", nullptr};

s_rot_warp rot_warp(c_arg& arg) {
    c_data& a = *arg.args[0];
    check_array(a, 1);
    check_numeric(a, 1);
    a.dims->require_ndims(2, 1);
    c_data& angle_cell = *arg.args[1];
    require_defined(angle_cell.flags, 2);
    check_numeric(angle_cell, 2);
    check_scalar(angle_cell, 2);
    const double angle = to_f8(angle_cell, 2);
    const double mag = arg.n_args >= 3 ? to_f8(*arg.args[2], 3) : 1.0;
    const double xc = double(a.dims->extent(0) - 1) * 0.5;
    const double yc = double(a.dims->extent(1) - 1) * 0.5;
    double x0 = xc, y0 = yc;
    // The centre counts only as a pair: with four arguments the fourth is not read and the image
    // centre stays.
    if (arg.n_args >= 5) {
        x0 = to_f8(*arg.args[3], 4);
        y0 = to_f8(*arg.args[4], 5);
    }
    const bool pivot = keyword_is_set(keyword_slot(arg, ROT_KW_PIVOT));
    const double xo = pivot ? x0 : xc;
    const double yo = pivot ? y0 : yc;
    constexpr double radians_per_degree = 0.017453292519943295;
    const double theta = std::fmod(-angle, 360.0);
    const double s = std::sin(theta * radians_per_degree);
    const double c = std::cos(theta * radians_per_degree);
    const double u = mag * c;
    const double g = mag * s;
    // The formulas below reduce to source x = x0 + (c * (x - xo) + s * (y - yo)) / mag and source
    // y = y0 + (c * (y - yo) - s * (x - xo)) / mag. For angle 0, mag 2 and a 5-wide image, x0 = xo
    // = 2, so u = 2, w = 2, p[0] = 1 and p[2] = 0.5: result column 4 reads source column 3.
    const double w = x0 * u - xo - y0 * g;
    const double v = x0 * g - yo + y0 * u;
    const double c2 = c * c;
    const double u2 = u * u;
    // Value-initialised, so the x * y terms p[3] and q[3] stay zero.
    s_rot_warp warp{};
    warp.p[0] = (g / u2 * v + w / u) * c2;
    warp.p[1] = g * c2 / u2;
    warp.p[2] = c2 / u;
    warp.q[0] = (v / u - g / u2 * w) * c2;
    warp.q[1] = c2 / u;
    warp.q[2] = -g / u2 * c2;
    warp.interpolate = keyword_is_set(keyword_slot(arg, ROT_KW_INTERP)) ? 1 : 0;
    return warp;
}

void sf_rot(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_ROT");
    const s_rot_warp warp = rot_warp(arg);
    // MISSING is checked here, where the message can name the caller's value; POLY_2D has it as
    // a keyword of its own call.
    if (c_data* m = keyword_slot(arg, ROT_KW_MISSING); is_defined(m)) {
        check_scalar(*m, keyword_position(ROT_KW_MISSING));
        check_numeric(*m, keyword_position(ROT_KW_MISSING));
    }
    s_scoped_cell p, q, flag;
    p.cell.make_matrix(DOUBLE, 2, 2, true);
    q.cell.make_matrix(DOUBLE, 2, 2, true);
    auto* pc = static_cast<double*>(p.cell.address());
    auto* qc = static_cast<double*>(q.cell.address());
    for (int k = 0; k < 4; ++k) {
        pc[k] = warp.p[k];
        qc[k] = warp.q[k];
    }
    flag.cell.set_long(warp.interpolate);
    call_builtin_function(arg, "POLY_2D", {arg.args[0], &p.cell, &q.cell, &flag.cell},
                          {{"CUBIC", keyword_slot(arg, ROT_KW_CUBIC)}, {"MISSING", keyword_slot(arg, ROT_KW_MISSING)}},
                          *arg.result);
}

}  // namespace tl
