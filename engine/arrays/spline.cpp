/*
 * Computes cubic splines through tabulated points in two steps: the second derivatives at the
 * points, then values at arbitrary abscissae. Each step has a FLOAT and a DOUBLE core with the
 * same formulas but different rounding. The sf_ entry points check the arguments, choose the
 * working type, convert the inputs to private copies and move a local result out at the end. The
 * derivative step solves a tridiagonal system by a forward sweep and a back substitution; the
 * evaluation step bisects for the interval and blends its two ends.
 */
#include "arrays/spline.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "ops/driver_helpers.h"

#include <vector>

namespace tl {

const char* const kw_spl_init[] = {"double", "yp0", "ypn_1", nullptr};
const char* const kw_spl_interp[] = {"double", nullptr};

namespace {

// Positions in kw_spl_init. KW_DOUBLE serves kw_spl_interp as well, because "double" comes first
// in both lists.
enum : int32_t { KW_DOUBLE = 0, KW_YP0 = 1, KW_YPN_1 = 2 };

// The single-precision sweep: differences, quotients and products in FLOAT, the steps with
// the constants in DOUBLE from FLOAT operands, rounded when stored.
void second_derivatives_f4(int64_t n, const float* x, const float* y, float* y2, const float* d0, const float* dn) {
    // Holds the right-hand sides of the forward sweep; y2 holds the matching factors until the
    // back substitution turns them into second derivatives.
    std::vector<float> u(static_cast<size_t>(n));
    if (d0) {
        const float h = x[1] - x[0];
        y2[0] = -0.5f;
        u[0] = float((double((y[1] - y[0]) / h) - double(*d0)) * (3.0 / double(h)));
    } else {
        y2[0] = u[0] = 0.0f;
    }
    // Each step reads the factor and right-hand side of the point before it, so the sweep has to
    // run upwards. With two points it does not run at all.
    for (int64_t i = 1; i < n - 1; ++i) {
        const float sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const float p = sig * y2[i - 1] + 2.0f;
        y2[i] = float((double(sig) - 1.0) / double(p));
        const float slope = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[size_t(i)] =
            float((double(slope) * 6.0 / double(x[i + 1] - x[i - 1]) - double(sig * u[size_t(i - 1)])) / double(p));
    }
    // The last row is solved outright, from the given slope or as 0, which gives the back
    // substitution its starting value.
    if (dn) {
        const float h = x[n - 1] - x[n - 2];
        y2[n - 1] = float(((double(*dn) - double((y[n - 1] - y[n - 2]) / h)) * (3.0 / double(h)) -
                           double(u[size_t(n - 2)]) * 0.5) /
                          (0.5 * double(y2[n - 2]) + 1.0));
    } else {
        y2[n - 1] = 0.0f;
    }
    // Runs downwards because y2[k + 1] must already be a final second derivative when y2[k] is
    // replaced.
    for (int64_t k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[size_t(k)];
}

template <class V>
int64_t bracket(int64_t n, const V* x, V at) {
    // Needs n of 2 or more and returns 0 to n-2, so lo + 1 is a valid point. For x = {0, 1, 2, 3}
    // and 1.5, mid 1 raises lo to 1, mid 2 lowers hi to 2, and 1 is returned. Values before the
    // first point give 0, and values past the last give n-2.
    int64_t lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int64_t mid = (lo + hi) / 2;
        if (!(x[mid] > at))  // also for a NaN abscissa
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

void evaluate_f4(int64_t n, const float* x, const float* y, const float* y2, int64_t m, const float* at, float* out) {
    for (int64_t j = 0; j < m; ++j) {
        const int64_t lo = bracket(n, x, at[j]), hi = lo + 1;
        const float h = x[hi] - x[lo];
        // Tested before h is used as a divisor. It is found when an abscissa falls into that
        // interval, not while the table is read.
        if (h == 0.0f) raise_error_text(E_INTERN, "equal abscissae");
        // The weights add up to 1. At x[lo] they are 1 and 0, both cubic terms vanish and the
        // result is y[lo].
        const float a = (x[hi] - at[j]) / h, b = (at[j] - x[lo]) / h;
        const float curve = ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * (h * h);
        const float line = a * y[lo] + b * y[hi];
        out[j] = float(double(curve) / 6.0 + double(line));
    }
}

// The elements of an argument converted to the working type.
template <class V>
std::vector<V> working_copy(c_data& cell, int32_t type) {
    std::vector<V> out(static_cast<size_t>(cell.n_elements()));
    convert_elements(cell.n_elements(), cell.type(), cell.address(), type, out.data());
    return out;
}

void require_point_array(c_data& cell, int32_t position) {
    // The undefined case is tested first, before the shape and the type are looked at.
    require_defined(cell.flags, position);
    check_array(cell, position);
    check_pod(cell, position);
}

int32_t working_type(c_arg& arg, int32_t n_args) {
    int32_t type = FLOAT;
    for (int32_t i = 0; i < n_args; ++i)
        if (arg.args[i]->type() == DOUBLE) type = DOUBLE;
    int32_t flag = -1;
    if (arg.keywords) keyword_flag(keyword_slot(arg, KW_DOUBLE), flag);
    // An absent keyword passes 0, a true one 1 and an explicit zero -1, so "not given" stays
    // distinct from "switched off".
    return float_result_type(type, flag < 0 ? 0 : (flag ? 1 : -1));
}

bool read_slope(c_arg& arg, int32_t slot, double& out) {
    c_data* cell = keyword_slot(arg, slot);
    // An undefined variable counts as no slope, which leaves that end natural.
    if (!cell || !is_defined(cell)) return false;
    out = to_f8(*cell, keyword_position(slot));
    return true;
}

}  // namespace

void spline_second_derivatives(int64_t n, const double* x, const double* y, double* y2, const double* first_slope,
                               const double* last_slope) {
    // For x = {0, 1, 2}, y = {0, 1, 0} and natural ends, the step at i = 1 has sig 0.5, p 2,
    // factor -0.25 and right-hand side -3; the back substitution then gives {0, -3, 0}.
    std::vector<double> u(static_cast<size_t>(n));
    // For x = {0, 1}, y = {0, 1} and both slopes 0, u[0] is 3, the last value is (-3 - 1.5) / 0.75
    // = -6 and the first becomes -0.5 * -6 + 3 = 6.
    if (first_slope) {
        const double h = x[1] - x[0];
        y2[0] = -0.5;
        u[0] = ((y[1] - y[0]) / h - *first_slope) * (3.0 / h);
    } else {
        y2[0] = u[0] = 0.0;
    }
    for (int64_t i = 1; i < n - 1; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / p;
        const double slope = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[size_t(i)] = (slope * 6.0 / (x[i + 1] - x[i - 1]) - sig * u[size_t(i - 1)]) / p;
    }
    if (last_slope) {
        const double h = x[n - 1] - x[n - 2];
        y2[n - 1] = ((*last_slope - (y[n - 1] - y[n - 2]) / h) * (3.0 / h) - u[size_t(n - 2)] * 0.5) /
                    (0.5 * y2[n - 2] + 1.0);
    } else {
        y2[n - 1] = 0.0;
    }
    for (int64_t k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[size_t(k)];
}

void spline_evaluate(int64_t n, const double* x, const double* y, const double* y2, int64_t m, const double* at,
                     double* out) {
    for (int64_t j = 0; j < m; ++j) {
        // Each abscissa is bracketed on its own, so they may come in any order.
        const int64_t lo = bracket(n, x, at[j]), hi = lo + 1;
        const double h = x[hi] - x[lo];
        if (h == 0.0) raise_error_text(E_INTERN, "equal abscissae");
        const double a = (x[hi] - at[j]) / h, b = (at[j] - x[lo]) / h;
        // With y = {0, 1, 0} and second derivatives {0, -3, 0} at x = {0, 1, 2}, the abscissa 0.5
        // has both weights 0.5: the curve adds 0.1875 to the line's 0.5, giving 0.6875.
        out[j] = ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * (h * h) / 6.0 + (a * y[lo] + b * y[hi]);
    }
}

void sf_spl_init(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_SPL_INIT");
    c_data& xc = *arg.args[0];
    c_data& yc = *arg.args[1];
    require_point_array(xc, 1);
    const int64_t n = xc.n_elements();
    // Both cores read x[1] and x[n - 2] without a test, so fewer than two points must be refused
    // here.
    if (n <= 1) raise_error_arg(E_INVSIZE, 1);
    require_point_array(yc, 2);
    if (yc.n_elements() != n) raise_error(E_SIZE);
    double d0 = 0, dn = 0;
    bool has_d0 = false, has_dn = false;
    if (arg.keywords) {
        has_d0 = read_slope(arg, KW_YP0, d0);
        has_dn = read_slope(arg, KW_YPN_1, dn);
    }
    const int32_t type = working_type(arg, 2);
    s_scoped_cell result;
    result.cell.make_vector(type, n, false);
    if (type == DOUBLE) {
        const auto x = working_copy<double>(xc, DOUBLE), y = working_copy<double>(yc, DOUBLE);
        spline_second_derivatives(n, x.data(), y.data(), static_cast<double*>(result.cell.address()),
                                  has_d0 ? &d0 : nullptr, has_dn ? &dn : nullptr);
    } else {
        const auto x = working_copy<float>(xc, FLOAT), y = working_copy<float>(yc, FLOAT);
        // The slopes are read in double and rounded here, so this path works from FLOAT operands
        // throughout.
        const float f0 = float(d0), fn = float(dn);
        second_derivatives_f4(n, x.data(), y.data(), static_cast<float*>(result.cell.address()),
                              has_d0 ? &f0 : nullptr, has_dn ? &fn : nullptr);
    }
    arg.result->move(result.cell);
}

void sf_spl_interp(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_SPL_INTERP");
    c_data& xc = *arg.args[0];
    require_point_array(xc, 1);
    const int64_t n = xc.n_elements();
    if (n <= 1) raise_error_arg(E_INVSIZE, 1);
    // The ordinates and the second derivatives must match the abscissae in length, since the
    // evaluation indexes all three alike.
    for (int32_t p = 2; p <= 3; ++p) {
        require_point_array(*arg.args[p - 1], p);
        if (arg.args[p - 1]->n_elements() != n) raise_error(E_SIZE);
    }
    c_data& at = *arg.args[3];
    require_defined(at.flags, 4);
    check_pod(at, 4);
    // All four arguments count, so DOUBLE evaluation points alone are enough to select double
    // precision.
    const int32_t type = working_type(arg, 4);
    s_scoped_cell result;
    // The result takes the shape of the evaluation points, and a scalar point gives a scalar.
    if (at.is_array())
        result.cell.make_array(type, *at.dims, false);
    else
        result.cell.set_scalar_zero(type);
    const int64_t m = at.n_elements();
    if (type == DOUBLE) {
        const auto x = working_copy<double>(xc, DOUBLE), y = working_copy<double>(*arg.args[1], DOUBLE),
                   y2 = working_copy<double>(*arg.args[2], DOUBLE), u = working_copy<double>(at, DOUBLE);
        // Equal abscissae leave a zero-width interval: the abscissae are at fault.
        naming_argument(1, [&] {
            spline_evaluate(n, x.data(), y.data(), y2.data(), m, u.data(), static_cast<double*>(result.cell.address()));
        });
    } else {
        const auto x = working_copy<float>(xc, FLOAT), y = working_copy<float>(*arg.args[1], FLOAT),
                   y2 = working_copy<float>(*arg.args[2], FLOAT), u = working_copy<float>(at, FLOAT);
        naming_argument(1, [&] {
            evaluate_f4(n, x.data(), y.data(), y2.data(), m, u.data(), static_cast<float*>(result.cell.address()));
        });
    }
    arg.result->move(result.cell);
}

}  // namespace tl
