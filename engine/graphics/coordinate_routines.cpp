/*
 * Builds the 4x4 view matrix kept in !P.T and converts points between data, normal and device
 * coordinates. The matrix procedures work on a local s_transform and copy it out as their last
 * step, so the order of the calls on it is the order in which the geometry is applied. Some start
 * from the current !P.T and others from identity, replacing what was there. The conversion
 * function reads its arguments into three equally long DOUBLE vectors, converts them point by
 * point through the current device, using !P.T only on request, and returns a matrix of three
 * values per point.
 */
#include "graphics/coordinate_routines.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "graphics/device.h"
#include "graphics/device_selection.h"
#include "graphics/device_sysvars.h"
#include "graphics/graphics_frame.h"
#include "graphics/matrix4.h"
#include "graphics/plot_keywords.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tl {

using routine_args::follow;

// A keyword's position in its table is the number used to look it up, so each table must stay in
// step with its enum (T3D_ here, CC_ for kw_convert_coord) or with the literal indices in
// view_angles and sp_scale3.
const char* const kw_t3d[] = {"matrix", "oblique", "perspective", "reset", "rotate",
                              "scale",  "translate", "xyexch", "xzexch", "yzexch", nullptr};
const char* const kw_scale3[] = {"ax", "az", "xrange", "yrange", "zrange", nullptr};
const char* const kw_surfr[] = {"ax", "az", nullptr};
const char* const kw_convert_coord[] = {"data",   "device",  "double",    "normal",
                                        "t3d",    "to_data", "to_device", "to_normal", nullptr};

namespace {

constexpr double degrees = 0.017453292519943295;

enum { T3D_MATRIX, T3D_OBLIQUE, T3D_PERSPECTIVE, T3D_RESET, T3D_ROTATE, T3D_SCALE, T3D_TRANSLATE, T3D_XYEXCH,
       T3D_XZEXCH, T3D_YZEXCH };

// A numeric or string array of n elements as DOUBLE.
void read_vector(c_data& v, int64_t n, int32_t position, double* out) {
    // The checks come before the conversion because out is a fixed buffer of the caller's with
    // room for just n values. A positive position names an argument and a negative one a keyword,
    // as -(index + 1): SCALE, index 5, is reported as -6.
    check_array(v, position);
    check_num_or_string(v, position);
    check_n_elements(v, n, position);
    convert_elements(n, v.type(), v.address(), DOUBLE, out);
}

// !P.T is T[c, r] for matrix element (r, c), which is storage order 4r + c.
double* plot_t(c_session& s) { return sysvar_doubles(s, "!P", "T"); }

void store_matrix(c_data& out, const double* m) {
    c_data cell;
    cell.make_matrix(DOUBLE, 4, 4, false);
    matrix_copy(m, static_cast<double*>(cell.address()));
    out.move(cell);
}

// AX and AZ in degrees, 30 when absent.
void view_angles(c_arg& arg, double& ax, double& az) {
    // Both callers' tables, kw_scale3 and kw_surfr, must keep ax and az as entries 0 and 1.
    ax = 30.0;
    az = 30.0;
    if (c_data* v = keyword_value(arg, 0); v && v->is_defined()) ax = to_f8(*v, -1);
    if (c_data* v = keyword_value(arg, 1); v && v->is_defined()) az = to_f8(*v, -2);
}

}  // namespace

// Starts from the 16-element argument or, without one, from !P.T, then applies the keywords in the
// fixed order below, whatever order the caller wrote them in. Translating before scaling matters:
// an offset of 1 followed by a scale of 2 ends up as 2.
void sp_t3d(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_T3D");
    c_session& s = session_of(arg);
    s_transform t{};
    if (arg.n_args > 0) {
        c_data& v = follow(arg.args[0]);
        check_array(v, 1);
        check_n_elements(v, 16, 1);
        check_numeric(v, 1);
        convert_elements(16, v.type(), v.address(), DOUBLE, t.current);
    } else {
        matrix_copy(plot_t(s), t.current);
    }
    // Comes after the start matrix is loaded, so it discards an explicit argument as well as !P.T.
    if (keyword_set(arg, T3D_RESET)) matrix_identity(t.current);
    double v3[3];
    if (c_data* v = keyword_value(arg, T3D_TRANSLATE); v && v->is_defined()) {
        read_vector(*v, 3, -(T3D_TRANSLATE + 1), v3);
        t.translate(v3[0], v3[1], v3[2]);
    }
    if (c_data* v = keyword_value(arg, T3D_SCALE); v && v->is_defined()) {
        read_vector(*v, 3, -(T3D_SCALE + 1), v3);
        t.scale(v3[0], v3[1], v3[2]);
    }
    if (c_data* v = keyword_value(arg, T3D_ROTATE); v && v->is_defined()) {
        read_vector(*v, 3, -(T3D_ROTATE + 1), v3);
        t.rotate(v3[0] * degrees, v3[1] * degrees, v3[2] * degrees);
    }
    if (c_data* v = keyword_value(arg, T3D_PERSPECTIVE); v && v->is_defined()) {
        const double d = to_f8(*v, -(T3D_PERSPECTIVE + 1));
        matrix_identity(t.scratch);
        // Index 14 is row 3, column 2, so w becomes w - z/d. With d = 4, a point at z = 1 gets w =
        // 0.75 and is enlarged by 4/3 once divided by w.
        t.scratch[14] = -1.0 / d;
        t.premultiply_scratch();
    }
    if (c_data* v = keyword_value(arg, T3D_OBLIQUE); v && v->is_defined()) {
        double da[2];
        read_vector(*v, 2, -(T3D_OBLIQUE + 1), da);
        matrix_identity(t.scratch);
        // Row 0 and row 1 take their share of z from column 2, so depth becomes a shift in x and
        // y: values (0.5, 90) move a point at z = 1 by 0.5 in y and practically nothing in x.
        // Clearing element 10 then flattens z, which is why this follows the steps that still need
        // depth.
        t.scratch[2] = da[0] * std::cos(da[1] * degrees);
        t.scratch[6] = da[0] * std::sin(da[1] * degrees);
        t.scratch[10] = 0.0;
        t.premultiply_scratch();
    }
    if (keyword_set(arg, T3D_XYEXCH)) matrix_swap_columns(t.current, 0, 1);
    if (keyword_set(arg, T3D_XZEXCH)) matrix_swap_columns(t.current, 0, 2);
    if (keyword_set(arg, T3D_YZEXCH)) matrix_swap_columns(t.current, 1, 2);
    // With MATRIX the result goes to the caller's variable and !P.T keeps its old value.
    if (c_data* out = keyword_present(arg, T3D_MATRIX))
        store_matrix(*out, t.current);
    else
        matrix_copy(t.current, plot_t(s));
}

void sp_scale3(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_SCALE3");
    c_session& s = session_of(arg);
    double ax, az;
    view_angles(arg, ax, az);
    const char* axes[] = {"!X", "!Y", "!Z"};
    for (int32_t i = 0; i < 3; ++i) {
        c_data* v = keyword_value(arg, 2 + i);
        // A range that is absent, scalar, too short or not numeric is skipped without an error,
        // and that axis keeps its present scaling.
        if (!v || !v->is_array() || v->n_elements() < 2 || !(type_table[v->type()].flags & TYPE_NUMERIC)) continue;
        double r[2];
        convert_elements(2, v->type(), v->address(), DOUBLE, r);
        double* scale = sysvar_doubles(s, axes[i], "S");
        // Solves s0 + s1 * v so that the range maps onto 0 to 1. For 10 to 30, s0 = -0.5 and s1 =
        // 0.05, giving 0 at 10 and 1 at 30. A reversed range works too and gives a negative s1.
        scale[0] = -r[0] / (r[1] - r[0]);
        scale[1] = 1.0 / (r[1] - r[0]);
    }
    s_transform t{};
    matrix_identity(t.current);
    t.translate(-0.5, -0.5, -0.5);
    // This is 1/sqrt(3). The unit cube's half diagonal is sqrt(3)/2, so after scaling no corner is
    // further than 0.5 from the origin, and the cube stays within 0 to 1 at any angles once it is
    // moved back.
    const double k = 0.5773502691896258;
    t.scale(k, k, k);
    t.rotate(-M_PI / 2.0, az * degrees, 0.0);
    // A separate call, so that the AX tilt acts on the cube already turned by AZ.
    t.rotate(ax * degrees, 0.0, 0.0);
    t.translate(0.5, 0.5, 0.5);
    matrix_copy(t.current, plot_t(s));
}

// Uses the same turn as sp_scale3, but leaves the axis scalings alone and fits the cube after
// rotating it, so the size depends on the angles instead of being one fixed factor.
void sp_surfr(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_SURFR");
    c_session& s = session_of(arg);
    double ax, az;
    view_angles(arg, ax, az);
    s_transform t{};
    matrix_identity(t.current);
    t.translate(-0.5, -0.5, -0.5);
    t.rotate(-M_PI / 2.0, az * degrees, 0.0);
    t.rotate(ax * degrees, 0.0, 0.0);
    t.fit_unit_cube();
    matrix_copy(t.current, plot_t(s));
}

// Keeps the view already in !P.T and only refits it, so it is meant to follow whatever set that
// matrix.
void sp_scale3d(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_SCALE3D");
    c_session& s = session_of(arg);
    s_transform t{};
    matrix_copy(plot_t(s), t.current);
    t.fit_unit_cube();
    matrix_copy(t.current, plot_t(s));
}

namespace {

enum { CC_DATA, CC_DEVICE, CC_DOUBLE, CC_NORMAL, CC_T3D, CC_TO_DATA, CC_TO_DEVICE, CC_TO_NORMAL };
// The values double as positions in the keyword lists given to chosen_system, which must therefore
// run data, normal, device.
enum e_system { SYSTEM_DATA, SYSTEM_NORMAL, SYSTEM_DEVICE };

// The one of three keywords that is set (E_KEYCOMB for two); `none` when none is.
int32_t chosen_system(c_arg& arg, const int32_t (&keywords)[3]) {
    const int32_t chosen = routine_args::exclusive_keyword(arg, keywords);
    // A negative result means no keyword was set, and data coordinates are then the default.
    return chosen < 0 ? SYSTEM_DATA : chosen;
}

struct s_points {
    std::vector<double> x, y, z;
};

// Fills x, y and z to equal length, with z zero when it is not given. A single argument holds
// whole points; several arguments hold one coordinate each.
void read_points(c_arg& arg, s_points& p) {
    if (arg.n_args == 1) {
        c_data& v = follow(arg.args[0]);
        if (v.is_scalar()) raise_error_text(E_ARGFEW, "Y");
        if (!v.is_array()) raise_error_arg(E_UNDEF, 1);
        const c_dims& d = *v.dims;
        int64_t per = 0, n = 0;
        // A plain vector is one point, so its length must be 2 or 3.
        if (d.n_dims == 1) {
            per = d.extent(0);
            if (per != 2 && per != 3) raise_error_text(E_ARGFEW, "Y");
            n = 1;
        } else if (d.n_dims == 2) {
            per = d.extent(0);
            if (per != 2 && per != 3) raise_error_arg(E_INVDIM, 1);
            n = d.extent(1);
        } else {
            raise_error_arg(E_INVDIM, 1);
        }
        check_num_or_string(v, 1);
        std::vector<double> all(size_t(per * n));
        convert_elements(per * n, v.type(), v.address(), DOUBLE, all.data());
        p.x.resize(size_t(n));
        p.y.resize(size_t(n));
        p.z.assign(size_t(n), 0.0);
        for (int64_t i = 0; i < n; ++i) {
            // The coordinates of a point lie next to each other: a 3 by 2 array 1, 2, 3, 4, 5, 6
            // gives (1, 2, 3) and (4, 5, 6).
            p.x[size_t(i)] = all[size_t(i * per)];
            p.y[size_t(i)] = all[size_t(i * per + 1)];
            if (per == 3) p.z[size_t(i)] = all[size_t(i * per + 2)];
        }
        return;
    }
    int64_t n = -1;
    for (int32_t i = 0; i < arg.n_args; ++i) {
        c_data& v = follow(arg.args[i]);
        if (!v.is_defined()) raise_error_arg(E_UNDEF, i + 1);
        check_num_or_string(v, i + 1);
        // The shortest array sets the count and scalars don't take part: x of 5 elements, y of 3
        // and a scalar z make 3 points, with z repeated. All scalars leave n at -1, which becomes
        // one point below.
        if (v.is_array()) n = n < 0 ? v.n_elements() : std::min(n, v.n_elements());
    }
    if (n < 0) n = 1;
    std::vector<double>* out[3] = {&p.x, &p.y, &p.z};
    for (int32_t i = 0; i < 3; ++i) {
        out[i]->assign(size_t(n), 0.0);
        if (i >= arg.n_args) continue;
        c_data& v = follow(arg.args[i]);
        if (v.is_array()) {
            convert_elements(n, v.type(), v.address(), DOUBLE, out[i]->data());
        } else {
            double one;
            convert_elements(1, v.type(), v.address(), DOUBLE, &one);
            std::fill(out[i]->begin(), out[i]->end(), one);
        }
    }
}

// Converts in place. Equal systems return at once, so a call without any system keyword, data to
// data, hands the points back unchanged.
void convert_point(const c_device& d, int32_t from, int32_t to, double& x, double& y, double& z) {
    if (from == to) return;
    if (from == SYSTEM_DATA)
        to == SYSTEM_NORMAL ? d.data_to_normal(x, y, z) : d.data_to_device(x, y, z);
    else if (from == SYSTEM_NORMAL && to == SYSTEM_DATA) {
        axis_normal_to_data(d.scales[0], x);
        axis_normal_to_data(d.scales[1], y);
        axis_normal_to_data(d.scales[2], z);
    } else if (from == SYSTEM_NORMAL)
        d.normal_to_device(x, y, z);
    else
        to == SYSTEM_DATA ? d.device_to_data(x, y, z) : d.device_to_normal(x, y, z);
}

}  // namespace

void sf_convert_coord(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_CONVERT_COORD");
    c_session& s = session_of(arg);
    const int32_t from = chosen_system(arg, {CC_DATA, CC_NORMAL, CC_DEVICE});
    const int32_t to = chosen_system(arg, {CC_TO_DATA, CC_TO_NORMAL, CC_TO_DEVICE});
    c_data* double_kw = keyword_value(arg, CC_DOUBLE);
    const bool t3d = keyword_set(arg, CC_T3D);
    s_points p;
    read_points(arg, p);
    c_device& d = current_device(s);
    // Must precede the loop, since the conversions go through this device. It is called without
    // T3D as well, passing null so that !P.T is not applied.
    d.set_transform(t3d ? plot_t(s) : nullptr);
    const int64_t n = int64_t(p.x.size());
    std::vector<double> out(size_t(3 * n));
    for (int64_t i = 0; i < n; ++i) {
        double x = p.x[size_t(i)], y = p.y[size_t(i)], z = p.z[size_t(i)];
        convert_point(d, from, to, x, y, z);
        out[size_t(3 * i)] = x;
        out[size_t(3 * i + 1)] = y;
        out[size_t(3 * i + 2)] = z;
    }
    bool as_double;
    // A defined DOUBLE keyword decides in both directions, so DOUBLE=0 gives FLOAT even for double
    // input. Otherwise only the first argument's type counts: a float x with a double y gives
    // FLOAT. The arithmetic above is in double either way.
    if (double_kw && double_kw->is_defined())
        as_double = keyword_is_set(double_kw);
    else {
        const int32_t first = follow(arg.args[0]).type();
        as_double = first == DOUBLE || first == DCOMPLEX;
    }
    const int32_t type = as_double ? DOUBLE : FLOAT;
    c_data result;
    result.make_matrix(type, 3, n, false);
    convert_elements(3 * n, DOUBLE, out.data(), type, result.address());
    arg.result->move(result);
}

}  // namespace tl
