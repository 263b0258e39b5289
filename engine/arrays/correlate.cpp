/*
 * Computes correlation or covariance in double precision, real or complex, and narrows the outcome
 * to the result type at the end. With one argument sf_correlate builds a matrix over the columns
 * of its input through matrix_coefficients; with two it gets a single value from pair_coefficient.
 * Both work on private copies from which the means are subtracted first, so the sums of products
 * are already sums over deviations. These are divided by the count less one for a covariance, or
 * by the root sums of squares for a correlation.
 */
#include "arrays/correlate.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/type_table.h"
#include "ops/blas_library.h"
#include "ops/driver_helpers.h"

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace tl {

const char* const kw_correlate[] = {"covariance", "double", nullptr};

namespace {

enum : int32_t { KW_COVARIANCE = 0, KW_DOUBLE = 1 };

using dcomplex = std::complex<double>;

// Rounding can carry a coefficient slightly past 1 or -1. NaN fails both comparisons and is
// returned unchanged.
double clamp_unit(double r) { return r > 1.0 ? 1.0 : r < -1.0 ? -1.0 : r; }

double squared_magnitude(double x) { return x * x; }
// std::norm is the squared magnitude, not its root, so it matches the real overload.
double squared_magnitude(const dcomplex& z) { return std::norm(z); }
double conjugate(double x) { return x; }
dcomplex conjugate(const dcomplex& z) { return std::conj(z); }

// The elements of a value in the work type, in a copy of their own.
template <typename W>
std::vector<W> work_copy(c_data& value, int64_t n) {
    // The copy is needed because callers subtract the mean in place. n may be less than the
    // value's element count, and then the first n are taken.
    std::vector<W> copy(static_cast<size_t>(n));
    convert_elements(n, value.type(), value.address(), std::is_same_v<W, double> ? DOUBLE : DCOMPLEX, copy.data());
    return copy;
}

template <typename W>
void centre(W* x, int64_t n, int64_t step, int64_t count) {
    // Handles one column of interleaved data: with a step of 3, the column starting at x reads
    // x[0], x[3], x[6] and so on.
    W sum = 0;
    for (int64_t i = 0; i < count; ++i) sum += x[i * step];
    const W mean = sum * (1.0 / double(count));
    for (int64_t i = 0; i < count; ++i) x[i * step] -= mean;
    (void)n;
}

template <typename W>
W pair_coefficient(c_data& x_cell, c_data& y_cell, bool covariance) {
    // Arrays of different lengths are compared over the length of the shorter one.
    const int64_t n = std::min(x_cell.n_elements(), y_cell.n_elements());
    std::vector<W> x = work_copy<W>(x_cell, n);
    std::vector<W> y = work_copy<W>(y_cell, n);
    W sum_x = 0, sum_y = 0;
    for (int64_t i = 0; i < n; ++i) {
        sum_x += x[size_t(i)];
        sum_y += y[size_t(i)];
    }
    const W mx = sum_x / double(n);
    const W my = sum_y / double(n);
    // For x = 1, 2, 3 and y = 2, 4, 6 the deviations give s = 4, xx = 2 and yy = 8: a covariance
    // of 4 / 2 = 2 and a correlation of 4 / sqrt(2) / sqrt(8) = 1.
    W s = 0;
    double xx = 0, yy = 0;
    for (size_t i = 0; i < size_t(n); ++i) {
        x[i] -= mx;
        y[i] -= my;
        s += x[i] * conjugate(y[i]);
        xx += squared_magnitude(x[i]);
        yy += squared_magnitude(y[i]);
    }
    // A single pair leaves 0 / 0, so its covariance is NaN.
    if (covariance) return s / double(n - 1);
    // Dividing by the two roots in turn avoids the product xx x yy, which could overflow. A
    // constant array has a zero root and gives NaN.
    if constexpr (std::is_same_v<W, double>) return clamp_unit(s / std::sqrt(xx) / std::sqrt(yy));
    else return (s / std::sqrt(xx)) / std::sqrt(yy);
}

// The nvar x nvar matrix of the columns of an [nvar, nobs] matrix.
template <typename W>
std::vector<W> matrix_coefficients(c_data& m, bool covariance) {
    const int64_t nvar = m.dims->extent(0);
    const int64_t nobs = m.dims->extent(1);
    std::vector<W> e = work_copy<W>(m, nvar * nobs);
    for (int64_t k = 0; k < nvar; ++k) centre(e.data() + k, nobs, nvar, nobs);
    std::vector<W> c(size_t(nvar * nvar));
    const s_blas_library& blas = blas_library();
    const int n = int(nvar), o = int(nobs);
    if constexpr (std::is_same_v<W, double>) {
        // The first extent varies fastest, so in row-major terms e has nobs rows of nvar values,
        // and its transpose times itself gives the sums for each pair of columns. The complex call
        // conjugates the first factor.
        blas.dgemm(CblasRowMajor, CblasTrans, CblasNoTrans, n, n, o, 1.0, e.data(), n, e.data(), n, 0.0, c.data(), n);
    } else {
        const dcomplex one(1, 0), zero(0, 0);
        blas.zgemm(CblasRowMajor, CblasConjTrans, CblasNoTrans, n, n, o, &one, e.data(), n, e.data(), n, &zero,
                   c.data(), n);
    }
    if (covariance) {
        // With one observation the scale is infinite and the zero sums turn into NaN.
        const double scale = 1.0 / double(nobs - 1);
        for (W& v : c) v *= scale;
        return c;
    }
    std::vector<double> q(static_cast<size_t>(nvar));
    for (int64_t k = 0; k < nvar; ++k) {
        double sum = 0;
        for (int64_t r = 0; r < nobs; ++r) sum += squared_magnitude(e[size_t(r * nvar + k)]);
        q[size_t(k)] = std::sqrt(sum);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int64_t k = 0; k < nvar; ++k)
        for (int64_t l = 0; l < nvar; ++l) {
            W& v = c[size_t(k * nvar + l)];
            const double d = q[size_t(l)] * q[size_t(k)];
            // The diagonal is set to exactly 1 rather than left to rounding. A constant column has
            // q = 0, which makes its whole row and column NaN, the diagonal element included.
            if (d != 0.0) v = k == l ? W(1) : v / d;
            else v = W(nan);
            if constexpr (std::is_same_v<W, double>) v = std::isnan(v) ? v : clamp_unit(v);
        }
    return c;
}

}  // namespace

void sf_correlate(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_CORRELATE");
    c_data& x = *arg.args[0];
    require_defined(x.flags, 1);
    check_numeric(x, 1);
    int32_t covariance = 0;
    keyword_flag(keyword_slot(arg, KW_COVARIANCE), covariance);
    // The start value -1 tells an absent keyword from DOUBLE=0: absent gives state 0, set gives 1
    // and an explicit zero gives -1.
    int32_t double_flag = -1;
    keyword_flag(keyword_slot(arg, KW_DOUBLE), double_flag);
    const int32_t double_state = double_flag < 0 ? 0 : double_flag ? 1 : -1;
    const bool complex_x = x.type() == COMPLEX || x.type() == DCOMPLEX;
    // Integer types count as FLOAT when the result type is chosen, though the work itself is done
    // in double precision.
    int32_t base = complex_x || x.type() == DOUBLE ? x.type() : FLOAT;
    int32_t result_type = float_result_type(base, double_state);

    if (arg.n_args == 1) {
        check_array(x, 1);
        x.dims->require_ndims(2, 1);
        const int64_t nvar = x.dims->extent(0);
        if (complex_x) {
            std::vector<dcomplex> c = matrix_coefficients<dcomplex>(x, covariance != 0);
            arg.result->make_matrix(result_type, nvar, nvar, true);
            convert_elements(nvar * nvar, DCOMPLEX, c.data(), result_type, arg.result->address());
        } else {
            std::vector<double> c = matrix_coefficients<double>(x, covariance != 0);
            arg.result->make_matrix(result_type, nvar, nvar, true);
            convert_elements(nvar * nvar, DOUBLE, c.data(), result_type, arg.result->address());
        }
        return;
    }
    c_data& y = *arg.args[1];
    require_defined(y.flags, 2);
    check_numeric(y, 2);
    const bool complex_work = complex_x || y.type() == COMPLEX || y.type() == DCOMPLEX;
    // DOUBLE has acted on the type of x alone; the type of y is promoted in afterwards.
    result_type = promote_types(result_type, y.type() == DOUBLE || y.type() == COMPLEX || y.type() == DCOMPLEX
                                                 ? y.type()
                                                 : FLOAT);
    if (complex_work) {
        // One complex argument is enough for this branch, and work_copy converts the real one to
        // match.
        const dcomplex r = pair_coefficient<dcomplex>(x, y, covariance != 0);
        const int32_t type = result_type == COMPLEX ? COMPLEX : DCOMPLEX;
        // The scalar has to exist with its final type before the conversion can write into its
        // storage.
        arg.result->set_scalar_zero(type);
        convert_element(DCOMPLEX, &r, type, arg.result->address());
    } else {
        const double r = pair_coefficient<double>(x, y, covariance != 0);
        const int32_t type = result_type == FLOAT ? FLOAT : DOUBLE;
        arg.result->set_scalar_zero(type);
        convert_element(DOUBLE, &r, type, arg.result->address());
    }
}

}  // namespace tl
