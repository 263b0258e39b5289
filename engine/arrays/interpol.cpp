/*
 * Computes values of a tabulated real or complex vector at new abscissae, or at a given count of
 * evenly spaced positions across it. sf_interpol checks the arguments, settles result type and
 * method, and hands over to interpolate, which converts the data to double or double complex,
 * drops NaN points on request and calls run_method. For each output, run_method evaluates the
 * method on a window of two to four neighbouring points, so abscissae outside the table are
 * extrapolated from an end window. The result is built in its own cell and moved to arg.result
 * last, so an argument sharing that cell stays readable throughout.
 */
#include "arrays/interpol.h"

#include "arrays/routine_frame.h"
#include "arrays/spline.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/routine_args.h"
#include "numerics/matrix_factoring.h"
#include "ops/driver_helpers.h"

#include <cmath>
#include <complex>
#include <vector>

namespace tl {

const char* const kw_interpol[] = {"lsquadratic", "nan", "quadratic", "spline", nullptr};

namespace {

// The values are positions in kw_interpol, so the list and the slots must change together.
enum : int32_t { KW_LSQUADRATIC = 0, KW_NAN = 1, KW_QUADRATIC = 2, KW_SPLINE = 3 };
// METHOD_LINEAR has no keyword; it applies when none of the three method keywords is chosen.
enum : int32_t { METHOD_LSQUADRATIC = 0, METHOD_QUADRATIC = 2, METHOD_SPLINE = 3, METHOD_LINEAR = 4 };

bool is_nan_point(double v) { return std::isnan(v); }
bool is_nan_point(const std::complex<double>& v) { return std::isnan(v.real()) || std::isnan(v.imag()); }

int64_t clamp_index(int64_t i, int64_t low, int64_t high) { return i < low ? low : (i > high ? high : i); }

// The natural spline through four points evaluated at u; complex values by their parts.
double spline4(const double* x, const double* v, double u) {
    double y2[4], out = 0;
    spline_second_derivatives(4, x, v, y2, nullptr, nullptr);
    spline_evaluate(4, x, v, y2, 1, &u, &out);
    return out;
}
// The spline is linear in the values, so real and imaginary parts can be fitted separately over
// the same abscissae.
std::complex<double> spline4(const double* x, const std::complex<double>* v, double u) {
    double re[4], im[4];
    for (int k = 0; k < 4; ++k) {
        re[k] = v[k].real();
        im[k] = v[k].imag();
    }
    return {spline4(x, re, u), spline4(x, im, u)};
}

// The least-squares parabola over four points at offsets s[k], evaluated at offset t; the
// inverse of its normal matrix is cached by the caller.
template <class W>
W lsquadratic4(const double* inverse, const double* s, const W* v, double t) {
    // The right-hand side of the normal equations: the sums of v, s v and s^2 v. Multiplied by the
    // inverse it gives c[0] + c[1] t + c[2] t^2.
    W rhs[3] = {W(0), W(0), W(0)};
    for (int k = 0; k < 4; ++k) {
        rhs[0] += v[k];
        rhs[1] += s[k] * v[k];
        rhs[2] += s[k] * s[k] * v[k];
    }
    W c[3];
    for (int r = 0; r < 3; ++r) c[r] = inverse[r * 3] * rhs[0] + inverse[r * 3 + 1] * rhs[1] + inverse[r * 3 + 2] * rhs[2];
    return c[2] * t * t + t * c[1] + c[0];
}

// Entry (r, c) of the 3 x 3 normal matrix is the sum of s^(r + c), so five power sums fill all
// nine places. Offsets 0, 1, 2, 3 give 4, 6, 14, 36, 98 and the rows 4 6 14, 6 14 36, 14 36 98.
// Fewer than three distinct offsets make the matrix singular.
void normal_inverse(const double* s, double* inverse) {
    double sum[5] = {0, 0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        double p = 1;
        for (int j = 0; j <= 4; ++j) {
            sum[j] += p;
            p *= s[k];
        }
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) inverse[r * 3 + c] = sum[r + c];
    if (const int32_t status = invert_in_place(false, inverse, 3)) raise_error_number(E_LAPACK, status);
}

// With uniform set, the table sits at 0, 1, .. n - 1 and x and at are not read; they may be empty.
// n must already meet the method's minimum, or the window clamps below would have a low bound
// above the high one.
template <class W>
void run_method(int32_t method, bool uniform, int64_t n, const W* v, const double* x, int64_t m, const double* at,
                W* out) {
    // Maps outputs 0 .. m - 1 onto 0 .. n - 1: n = 5 and m = 9 give q = 0.5, so output 3 lies at t
    // = 1.5, halfway between v[1] and v[2].
    const double q = m > 1 ? double(n - 1) / double(m - 1) : 0.0;
    int64_t cached = -1;
    double inverse[9];
    double offsets[4];
    for (int64_t l = 0; l < m; ++l) {
        double t = 0, u = 0;
        int64_t i;
        if (uniform) {
            t = double(l) * q;
            i = int64_t(t);
        } else {
            u = at[l];
            i = interpol_locate(n, x, u);
        }
        switch (method) {
            case METHOD_LINEAR:
                if (uniform) {
                    // The last output has t = n - 1, which has no right neighbour; stepping back
                    // one interval gives f = 1 and thus v[n - 1].
                    if (i >= n - 1) i = n - 2;
                    const double f = t - double(i);
                    out[l] = f * v[i + 1] + (1 - f) * v[i];
                } else {
                    i = clamp_index(i, 0, n - 2);
                    // The weights also hold outside the interval: points (10, 1) and (20, 3) at u
                    // = 25 give (-5 x 1 + 15 x 3) / 10 = 4.
                    out[l] = ((x[i + 1] - u) * v[i] + (u - x[i]) * v[i + 1]) * (1 / (x[i + 1] - x[i]));
                }
                break;
            case METHOD_QUADRATIC: {
                i = clamp_index(i, 1, n - 2);
                // Differences from the middle value make v[i] the constant term of the parabola.
                // For values 1, 4, 9 on the uniform grid, a = -3 and b = 5, and s = 0.5 gives 0.25
                // + 2 + 4 = 6.25.
                const W a = v[i - 1] - v[i], b = v[i + 1] - v[i];
                if (uniform) {
                    const double s = t - double(i);
                    out[l] = ((a + b) * 0.5) * s * s + ((b - a) * 0.5) * s + v[i];
                } else {
                    const double s = u - x[i], d1 = x[i - 1] - x[i], d2 = x[i + 1] - x[i];
                    out[l] = ((a / d1 - b / d2) * (1 / (d1 - d2))) * s * s +
                             ((a * (-d2 / d1) + b * (d1 / d2)) * (1 / (d1 - d2))) * s + v[i];
                }
                break;
            }
            case METHOD_LSQUADRATIC: {
                i = clamp_index(i, 1, n - 3);
                // Uniform windows share the offsets 0 .. 3, so one inverse serves the whole run.
                // Otherwise it depends on the window and is rebuilt whenever i changes; ascending
                // abscissae therefore invert once per window used.
                if (uniform ? cached < 0 : cached != i) {
                    for (int k = 0; k < 4; ++k) offsets[k] = uniform ? double(k) : x[i - 1 + k] - x[i - 1];
                    normal_inverse(offsets, inverse);
                    cached = i;
                }
                const double s = uniform ? t - double(i - 1) : u - x[i - 1];
                out[l] = lsquadratic4(inverse, offsets, v + i - 1, s);
                break;
            }
            default: {
                i = clamp_index(i, 1, n - 3);
                double xs[4];
                for (int k = 0; k < 4; ++k) xs[k] = uniform ? double(k) : x[i - 1 + k];
                // The abscissa must be in the same terms as xs: relative to the window's start on
                // the uniform grid, absolute otherwise.
                const double s = uniform ? t - double(i - 1) : u;
                out[l] = spline4(xs, v + i - 1, s);
            }
        }
    }
}

template <class W>
void interpolate(c_arg& arg, c_data& values, int32_t result_type, int32_t method, bool nan, c_data& result) {
    const int32_t work_type = std::is_same_v<W, double> ? DOUBLE : DCOMPLEX;
    int64_t n = values.n_elements();
    std::vector<W> v(static_cast<size_t>(n));
    convert_elements(n, values.type(), values.address(), work_type, v.data());
    std::vector<double> x, at;
    std::vector<char> marked(static_cast<size_t>(n), 0);
    int64_t m = 0;
    int64_t removed = 0;
    // A complex value counts as NaN when either part is. In the three-argument form a NaN abscissa
    // marks its point too, while a NaN among the new abscissae is kept.
    if (nan)
        for (int64_t k = 0; k < n; ++k) marked[size_t(k)] = is_nan_point(v[size_t(k)]);
    if (arg.n_args == 2) {
        m = to_i8(*arg.args[1]);
        for (char c : marked) removed += c;
        // Dropping points breaks the even spacing, so table and outputs then need explicit
        // abscissae, both scaled to run from 0 to 1.
        if (removed || method != METHOD_LINEAR) {
            x.resize(size_t(n));
            const double step = n < 2 ? 0.0 : 1 / double(n - 1);
            for (int64_t k = 0; k < n; ++k) x[size_t(k)] = double(k) * step;
            at.resize(size_t(m));
            const double out_step = m < 2 ? 0.0 : 1 / double(m - 1);
            for (int64_t l = 0; l < m; ++l) at[size_t(l)] = double(l) * out_step;
        }
    } else {
        c_data& xc = *arg.args[1];
        c_data& ac = *arg.args[2];
        if (xc.n_elements() != n) raise_error(E_EQUARR);
        x.resize(size_t(n));
        convert_elements(n, xc.type(), xc.address(), DOUBLE, x.data());
        m = ac.n_elements();
        at.resize(size_t(m));
        convert_elements(m, ac.type(), ac.address(), DOUBLE, at.data());
        if (nan)
            for (int64_t k = 0; k < n; ++k) marked[size_t(k)] |= std::isnan(x[size_t(k)]);
        for (char c : marked) removed += c;
    }
    if (removed) {
        // Compacts in place; kept never passes k, so no value is overwritten before it is read.
        // Marks 0 1 0 0 keep points 0, 2 and 3 and leave n = 3.
        int64_t kept = 0;
        for (int64_t k = 0; k < n; ++k) {
            if (marked[size_t(k)]) continue;
            v[size_t(kept)] = v[size_t(k)];
            x[size_t(kept)] = x[size_t(k)];
            ++kept;
        }
        n = kept;
    }
    const int64_t needed = method == METHOD_LINEAR ? 2 : (method == METHOD_QUADRATIC ? 3 : 4);
    // Checked after the removal, since a long table may keep too few points for its window.
    if (n < needed) raise_error_number(E_INVSIZE, n);
    const bool uniform = arg.n_args == 2 && removed == 0;
    std::vector<W> out(static_cast<size_t>(m));
    run_method(method, uniform, n, v.data(), x.data(), m, at.data(), out.data());
    if (arg.n_args == 2)
        result.make_vector(result_type, m, false);
    else if (arg.args[2]->is_array())
        result.make_array(result_type, *arg.args[2]->dims, false);
    else
        result.set_scalar_zero(result_type);
    convert_elements(m, work_type, out.data(), result_type, result.address());
}

}  // namespace

// For a NaN u both end tests fail and so does every comparison in the bisection, so hi keeps
// falling and the result is 0. Callers clamp the index, because n - 1 has no interval to its
// right.
int64_t interpol_locate(int64_t n, const double* x, double u) {
    if (x[0] > u) return 0;
    if (u >= x[n - 1]) return n - 1;
    int64_t lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int64_t mid = (lo + hi) / 2;
        if (x[mid] <= u)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

void sf_interpol(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_INTERPOL");
    c_data& values = *arg.args[0];
    require_defined(values.flags, 1);
    check_array(values, 1);
    check_numeric(values, 1);
    const int32_t type = values.type();
    const int32_t result_type = type == COMPLEX || type == DCOMPLEX || type == DOUBLE ? type : FLOAT;
    s_scoped_cell result;
    if (arg.n_args == 2) {
        c_data& count = *arg.args[1];
        require_defined(count.flags, 2);
        check_numeric(count, 2);
        const int64_t m = to_i8(count);
        if (m < 1) raise_error_arg(E_RANGE, 2);
        // A single output is the first element as a scalar, returned before the keywords are read
        // and without the minimum table size.
        if (m == 1) {
            s_scoped_cell first;
            get_element(values, 0, first.cell);
            result.cell.make_scalar(result_type, 0, nullptr);
            convert_element(type, first.cell.address(), result_type, result.cell.address());
            arg.result->move(result.cell);
            return;
        }
    } else {
        c_data& x = *arg.args[1];
        require_defined(x.flags, 2);
        check_array(x, 2);
        check_pod(x, 2);
        c_data& at = *arg.args[2];
        require_defined(at.flags, 3);
        check_numeric(at, 3);
    }
    bool nan = false;
    int32_t method = METHOD_LINEAR;
    if (arg.keywords) {
        nan = keyword_is_set(keyword_slot(arg, KW_NAN));
        // chosen indexes this array, so its order must match the slots passed to
        // exclusive_keyword.
        const int32_t methods[3] = {METHOD_QUADRATIC, METHOD_LSQUADRATIC, METHOD_SPLINE};
        const int32_t chosen = routine_args::exclusive_keyword(arg, {KW_QUADRATIC, KW_LSQUADRATIC, KW_SPLINE});
        if (chosen >= 0) method = methods[chosen];
    }
    if (result_type == COMPLEX || result_type == DCOMPLEX)
        interpolate<std::complex<double>>(arg, values, result_type, method, nan, result.cell);
    else
        interpolate<double>(arg, values, result_type, method, nan, result.cell);
    arg.result->move(result.cell);
}

}  // namespace tl
