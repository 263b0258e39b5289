/*
 * Computes least-squares fits in double precision and delivers them as FLOAT or DOUBLE. The
 * polynomial and straight-line routines share poly_fit, which solves the normal equations built
 * from power sums; the multiple regression inverts a correlation matrix and scales the solution
 * back to the units of the data. Destinations are resolved first, with null for an output nobody
 * asked for. A singular matrix is reported through the status variable where there is one and by a
 * warning otherwise, and NaN goes to outputs in place of values.
 */
#include "numerics/regression.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "numerics/lapack_convention.h"
#include "numerics/linear_lu.h"
#include "numerics/solver_cells.h"
#include "numerics/transcendental_core.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace tl {

const char* const kw_poly_fit[] = {"chisq", "covar", "double", "measure_errors", "sigma", "status", "yband", "yerror",
                                   "yfit", nullptr};
const char* const kw_linfit[] = {"chisqr", "covar", "double", "measure_errors", "prob", "sdev", "sig_ab", "sigma",
                                 "yfit", nullptr};
const char* const kw_regress[] = {"chisq", "const", "correlation", "double", "ftest", "mcorrelation", "measure_errors",
                                  "relative_weight", "sigma", "status", "yfit", nullptr};

namespace {

using routine_args::follow;
using routine_args::keyword;

using vec = std::vector<double>;

// Output cells: a destination only when it is a named variable other than the result.
c_data* output_slot(c_arg& arg, c_data* raw) {
    // Constants, expressions and the result cell itself yield null, so nothing is computed into a
    // cell the caller cannot see or that the result will overwrite.
    if (!raw || !arg_is_other_variable(raw, arg.result)) return nullptr;
    return &follow(raw);
}
// i counts from 0, so the routine's fourth argument is i = 3. An argument left off the call gives
// null.
c_data* positional_output(c_arg& arg, int32_t i) { return i < arg.n_args ? output_slot(arg, arg.args[i]) : nullptr; }
c_data* keyword_output(c_arg& arg, int32_t k) {
    return k < arg.n_keywords && arg.keywords ? output_slot(arg, arg.keywords[k]) : nullptr;
}

void put_nan(c_data* cell, int32_t type) {
    if (!cell) return;
    if (type == DOUBLE) {
        // The bit pattern, with every bit but the sign set, is a quiet NaN. It is copied as bytes
        // so that no arithmetic conversion can alter it.
        const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        cell->set_double(v);
    } else {
        const uint32_t bits = 0x7FFFFFFFu;
        float v;
        std::memcpy(&v, &bits, sizeof v);
        cell->set_float(v);
    }
}

// Inverts a symmetric m x m matrix in place through LA_INVERT; its status.
int32_t invert(c_arg& arg, vec& a, int64_t m) {
    s_scoped_cell matrix, status;
    matrix.cell.make_matrix(DOUBLE, m, m, true);
    // a must hold exactly m * m values. Row and column order need no care here, because the matrix
    // is symmetric.
    std::memcpy(matrix.cell.address(), a.data(), a.size() * sizeof(double));
    // One cell serves as input and result. The values are copied back for status 0, so after a
    // failed inversion the caller's matrix is unchanged.
    call_builtin(arg, sf_la_invert, {&matrix.cell}, {nullptr, &status.cell}, &matrix.cell);
    const int32_t s = status.cell.is_defined() ? int32_t(to_i8(status.cell)) : 0;
    if (s == 0) std::memcpy(a.data(), matrix.cell.address(), a.size() * sizeof(double));
    return s;
}

// POLY_FIT's destinations.
struct s_poly_targets {
    // In the paired fields, element 0 is the positional destination and element 1 the keyword.
    // Both may be given, and both are then filled.
    c_data* yfit[2] = {};
    c_data* yband[2] = {};
    c_data* yerror[2] = {};
    c_data* cov = nullptr;
    c_data* chisq = nullptr;
    c_data* covar = nullptr;
    c_data* sigma = nullptr;
    c_data* status = nullptr;
};

// The slots follow the order of kw_poly_fit, and the negated slot plus one is the position used in
// error reports.
enum : int32_t { PF_CHISQ, PF_COVAR, PF_DOUBLE, PF_MEASURE_ERRORS, PF_SIGMA, PF_STATUS, PF_YBAND, PF_YERROR, PF_YFIT };

void poly_fit(c_arg& arg, c_data& xc, c_data& yc, int32_t degree, bool force_double, c_data* errors,
              const s_poly_targets& t, int32_t& type_out) {
    const int64_t n = xc.n_elements();
    // The data are copied before any output is written, so a variable may be both an input and a
    // destination.
    const vec x = doubles_of(xc), y = doubles_of(yc);
    int32_t type = xc.type() == DOUBLE || yc.type() == DOUBLE || force_double ? DOUBLE : FLOAT;
    // Set ahead of the checks and the singular exit, so that a caller knows the type of the
    // outputs however the fit ends.
    type_out = type;
    vec w;
    if (errors) {
        const int32_t p = -(PF_MEASURE_ERRORS + 1);
        check_pod(*errors, p);
        // An array of errors must match the data in length; a scalar is accepted just for a single
        // data point.
        if (errors->is_array() ? errors->n_elements() != n : n != 1) raise_error_arg(E_INVSIZE, p);
        w = doubles_of(*errors);
        // Errors become weights by inverse square: an error of 0.5 gives weight 4, and an error of
        // 2 gives 0.25.
        for (double& v : w) v = 1 / (v * v);
    }
    const bool weighted = !w.empty();
    const int64_t m = int64_t(degree) + 1;
    const size_t um = static_cast<size_t>(m);
    // The matrix of order m needs the sums of x to the powers 0 to 2 * degree, while the
    // right-hand side needs powers up to degree. A quadratic takes 5 sums and 3 right-hand values.
    vec s(static_cast<size_t>(2 * degree + 1), 0.0), tv(um, 0.0);
    for (int64_t i = 0; i < n; ++i) {
        const double wi = weighted ? w[size_t(i)] : 1.0;
        double power = 1;
        for (int64_t k = 0; k <= 2 * degree; ++k) {
            if (k > 0) power *= x[size_t(i)];
            if (k > 0) s[size_t(k)] += wi * power;
            if (k <= degree) tv[size_t(k)] += wi * y[size_t(i)] * power;
        }
    }
    // The power 0 sum is left out of the loop above and set here: the number of points, or the
    // total weight.
    s[0] = weighted ? 0.0 : double(n);
    if (weighted)
        for (double v : w) s[0] += v;
    vec c(um * um);
    // Entry (r, col) depends on r + col alone, so a line fit gets s0, s1, s1, s2 from three sums.
    for (int64_t r = 0; r < m; ++r)
        for (int64_t col = 0; col < m; ++col) c[size_t(r * m + col)] = s[size_t(r + col)];
    bool singular = false;
    // Orders 1 and 2 are inverted directly; LA_INVERT is called from order 3 on.
    if (m == 1) {
        c[0] = 1 / c[0];
    } else if (m == 2) {
        const double p = c[3] * c[0], q = c[1] * c[2], d = p - q;
        // The determinant is judged against the products it comes from, so the scale of x does not
        // matter, and the negated test catches NaN too. Four points all at x = 3 give 4 * 36 - 12
        // * 12 = 0, which is singular.
        if (!(std::fabs(d) > 1e-16 * std::max(std::fabs(p), std::fabs(q)))) singular = true;
        else c = {c[3] / d, -c[1] / d, -c[2] / d, c[0] / d};
    } else {
        singular = invert(arg, c, m) != 0;
    }
    if (singular) {
        // A caller who supplied a status variable gets 1 there and no warning.
        if (t.status) t.status->set_long(1);
        else routine_args::machine_of(arg).warn("Singular matrix.");
        for (c_data* cell : {t.yfit[0], t.yfit[1], t.yband[0], t.yband[1], t.yerror[0], t.yerror[1], t.cov, t.chisq,
                             t.sigma})
            put_nan(cell, type);
        return;
    }
    // From here on c holds the inverse, so the coefficients are its product with the right-hand
    // side, lowest power first.
    vec coef(um, 0.0);
    for (int64_t r = 0; r < m; ++r)
        for (int64_t col = 0; col < m; ++col) coef[size_t(r)] += c[size_t(r * m + col)] * tv[size_t(col)];
    put_real_array(arg.result, type, coef, m, 0);
    put_real_array(t.covar, type, c, m, m);
    const bool any = t.yfit[0] || t.yfit[1] || t.yband[0] || t.yband[1] || t.yerror[0] || t.yerror[1] || t.cov ||
                     t.chisq || t.sigma;
    // The residual pass is skipped when none of its outputs is wanted. covar is absent from the
    // test because it has already been delivered.
    if (any) {
        const size_t un = static_cast<size_t>(n);
        vec yfit(un), band(un);
        double ssr = 0, chi2 = 0;
        for (size_t i = 0; i < un; ++i) {
            double v = 0, power = 1;
            for (int64_t r = 0; r < m; ++r) {
                v += coef[size_t(r)] * power;
                power *= x[i];
            }
            yfit[i] = v;
            const double res = v - y[i];
            // ssr stays unweighted even in a weighted fit; the weights enter chi2 alone. Without
            // weights the two are equal.
            ssr += res * res;
            chi2 += (weighted ? w[i] : 1.0) * res * res;
        }
        // Residual variance per degree of freedom: 10 points on a line with ssr = 2 give 2 / 8 =
        // 0.25, and a yerror of 0.5. With no points to spare it is 0, which avoids dividing by
        // zero.
        const double variance = m < n ? ssr / double(n - m) : 0.0;
        vec sigma(um);
        for (int64_t r = 0; r < m; ++r) {
            double e = std::sqrt(std::fabs(c[size_t(r * m + r)]));
            // With measurement errors the inverse already carries the scale of the variances.
            // Without them the scale has to be estimated from the residuals.
            if (!weighted) e = m < n ? e * std::sqrt(variance) : 0.0;
            sigma[size_t(r)] = e;
        }
        for (size_t i = 0; i < un; ++i) {
            // By antidiagonals: sum over r + c = k of C[r][c], times x^k.
            double v = 0, power = 1;
            // The variance of the fitted value is the quadratic form of the inverse in the powers
            // of x. The bounds on r keep both indices within 0 to degree: for degree 2 and k = 3,
            // r runs from 1 to 2.
            for (int64_t k = 0; k <= 2 * degree; ++k) {
                double diag = 0;
                for (int64_t r = std::max<int64_t>(0, k - degree); r <= std::min<int64_t>(k, degree); ++r)
                    diag += c[size_t(r * m + (k - r))];
                v += diag * power;
                power *= x[i];
            }
            // Needs the finished variance, which is why the band has a loop of its own after the
            // residuals are summed.
            if (!weighted) v *= variance;
            band[i] = std::sqrt(v);
        }
        for (c_data* cell : t.yfit) put_real_array(cell, type, yfit, n, 0);
        for (c_data* cell : t.yband) put_real_array(cell, type, band, n, 0);
        for (c_data* cell : t.yerror) put_real_scalar(cell, type, std::sqrt(variance));
        put_real_scalar(t.chisq, type, chi2);
        put_real_array(t.sigma, type, sigma, m, 0);
        if (t.cov) {
            // Works on a copy. cov receives the inverse times the residual variance, whereas covar
            // received the bare inverse.
            vec scaled(c);
            for (double& v : scaled) v *= variance;
            put_real_array(t.cov, type, scaled, m, m);
        }
    }
    if (t.status) t.status->set_long(0);
}

// x is checked first because its element count is what y is measured against.
void check_xy(c_data& x, c_data& y) {
    require_real(x, 1);
    require_real(y, 2);
    check_n_elements(y, x.n_elements(), 2);
}

}  // namespace

void sf_poly_fit(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_POLY_FIT");
    c_data& x = follow(arg.args[0]);
    c_data& y = follow(arg.args[1]);
    check_xy(x, y);
    c_data& d = follow(arg.args[2]);
    require_real(d, 3);
    check_scalar(d, 3);
    // The degree sets the size of the matrix, so it must be a scalar and not negative. Degree 0 is
    // valid and fits a constant.
    const int32_t degree = to_i4_strict(d, 3);
    if (degree < 0) raise_error_arg(E_RANGE, 3);
    s_poly_targets t;
    // Positional outputs start at the fourth argument. One given both here and by keyword keeps
    // both destinations.
    t.yfit[0] = positional_output(arg, 3);
    t.yband[0] = positional_output(arg, 4);
    t.yerror[0] = positional_output(arg, 5);
    t.cov = positional_output(arg, 6);
    bool force_double = false;
    c_data* errors = nullptr;
    if (arg.n_keywords > 0 && arg.keywords) {
        force_double = routine_args::flag(arg, PF_DOUBLE);
        if (c_data* e = keyword(arg, PF_MEASURE_ERRORS); e && e->is_defined()) errors = e;
        t.yfit[1] = keyword_output(arg, PF_YFIT);
        t.yband[1] = keyword_output(arg, PF_YBAND);
        t.yerror[1] = keyword_output(arg, PF_YERROR);
        t.chisq = keyword_output(arg, PF_CHISQ);
        t.covar = keyword_output(arg, PF_COVAR);
        t.sigma = keyword_output(arg, PF_SIGMA);
        t.status = keyword_output(arg, PF_STATUS);
    }
    int32_t type = FLOAT;
    poly_fit(arg, x, y, degree, force_double, errors, t, type);
}

void sf_linfit(c_arg& arg) {
    // LINFIT has its own slot order, which differs from the PF_ values after the first four, so
    // the keywords are translated one at a time into s_poly_targets.
    enum : int32_t { KW_CHISQR, KW_COVAR, KW_DOUBLE, KW_MEASURE_ERRORS, KW_PROB, KW_SDEV, KW_SIG_AB, KW_SIGMA, KW_YFIT };
    c_routine_name_scope scope(arg, "SF_LINFIT");
    c_data& x = follow(arg.args[0]);
    c_data& y = follow(arg.args[1]);
    const int32_t which = routine_args::exclusive_keyword_pair(arg, KW_MEASURE_ERRORS, KW_SDEV);
    // MEASURE_ERRORS and SDEV are two spellings of one input and are treated alike from here on.
    c_data* errors = which == 1 ? keyword(arg, KW_MEASURE_ERRORS) : which == 2 ? keyword(arg, KW_SDEV) : nullptr;
    c_routine_name_scope inner(arg, "SF_POLY_FIT");
    check_xy(x, y);
    s_poly_targets t;
    // Stands in for CHISQR when PROB needs the value but the caller did not ask for it. It has to
    // outlive the call to poly_fit.
    s_scoped_cell chisq_own;
    c_data* sig_ab = keyword_output(arg, KW_SIG_AB);
    c_data* sigma = keyword_output(arg, KW_SIGMA);
    c_data* prob = keyword_output(arg, KW_PROB);
    t.yfit[1] = keyword_output(arg, KW_YFIT);
    t.chisq = keyword_output(arg, KW_CHISQR);
    t.covar = keyword_output(arg, KW_COVAR);
    // poly_fit has one destination for sigma. When both keywords are given, SIGMA is filled by the
    // fit and copied to SIG_AB afterwards.
    t.sigma = sigma ? sigma : sig_ab;
    if (prob && errors && !t.chisq) t.chisq = &chisq_own.cell;
    int32_t type = FLOAT;
    poly_fit(arg, x, y, 1, routine_args::flag(arg, KW_DOUBLE), errors, t, type);
    if (sigma && sig_ab && sigma->is_defined()) sig_ab->assign(*sigma);
    if (prob) {
        const int64_t n = x.n_elements();
        // The probability stays 1 when there are no measurement errors to judge the fit by, or
        // when two points or fewer leave no degrees of freedom.
        double p = 1;
        if (errors && n > 2 && t.chisq && t.chisq->is_defined()) {
            // In FLOAT work chi-square is rounded to float first, so PROB agrees with the value
            // CHISQR delivers.
            const double chi2 = type == FLOAT ? double(float(to_f8(*t.chisq, 0))) : to_f8(*t.chisq, 0);
            // The chance of a chi-square at least this large with n - 2 degrees of freedom. For n
            // = 10 and chi2 = 8 the arguments are 4 and 4.
            p = math_elements::igamma_q(double(n) * 0.5 - 1, 0.5 * chi2);
        }
        put_real_scalar(prob, type, p);
    }
}

void sf_regress(c_arg& arg) {
    enum : int32_t {
        KW_CHISQ, KW_CONST, KW_CORRELATION, KW_DOUBLE, KW_FTEST, KW_MCORRELATION, KW_MEASURE_ERRORS,
        KW_RELATIVE_WEIGHT, KW_SIGMA, KW_STATUS, KW_YFIT
    };
    c_routine_name_scope scope(arg, "SF_REGRESS");
    c_data& xc = follow(arg.args[0]);
    c_data& yc = follow(arg.args[1]);
    if (!xc.is_defined()) raise_error_arg(E_UNDEF, 1);
    check_array(xc, 1);
    check_pod(xc, 1);
    if (xc.dims->n_dims > 2) raise_error_arg(E_DIMMANY, 1);
    // The first dimension counts the variables and the second the observations; a vector is a
    // single variable. As the first dimension varies fastest, variable k of observation i is x[i *
    // um + k].
    const int64_t m = xc.dims->n_dims == 2 ? xc.dims->extent(0) : 1;
    const int64_t n = xc.dims->n_dims == 2 ? xc.dims->extent(1) : xc.dims->extent(0);
    require_real(yc, 2);
    check_array(yc, 2);
    check_n_elements(yc, n, 2);
    // n - m - 1, but never below 1, so it can be divided by: 10 observations of 3 variables give
    // 6, and 4 observations of 3 variables give 1.
    const double dof = double(std::max<int64_t>(n - m, 2) - 1);
    int32_t type = xc.type() == DOUBLE || yc.type() == DOUBLE ? DOUBLE : FLOAT;
    vec w;
    if (arg.n_args >= 3) {
        c_data& wc = follow(arg.args[2]);
        require_real(wc, 3);
        check_array(wc, 3);
        check_n_elements(wc, n, 3);
        // A weight argument is checked in either case, but with RELATIVE_WEIGHT set w stays empty
        // and the fit runs unweighted. When this argument is present, MEASURE_ERRORS is not looked
        // at.
        if (!routine_args::flag(arg, KW_RELATIVE_WEIGHT)) w = doubles_of(wc);
    } else if (c_data* e = keyword(arg, KW_MEASURE_ERRORS); e && e->is_defined()) {
        const int32_t p = -(KW_MEASURE_ERRORS + 1);
        check_pod(*e, p);
        check_array(*e, p);
        check_n_elements(*e, n, p);
        w = doubles_of(*e);
        for (double& v : w) v = 1 / (v * v);
    }
    if (routine_args::flag(arg, KW_DOUBLE)) type = DOUBLE;
    // Destinations: positional places 4 to 11 and the keywords.
    const auto both = [&](int32_t position, int32_t k) {
        // position counts from 1, as in the calling sequence, while positional_output counts from
        // 0.
        return std::pair<c_data*, c_data*>{positional_output(arg, position - 1), keyword_output(arg, k)};
    };
    const auto yfit_d = both(4, KW_YFIT), const_d = both(5, KW_CONST), sigma_d = both(6, KW_SIGMA),
               ftest_d = both(7, KW_FTEST), corr_d = both(8, KW_CORRELATION), mcorr_d = both(9, KW_MCORRELATION),
               chisq_d = both(10, KW_CHISQ), status_d = both(11, KW_STATUS);

    const vec x = doubles_of(xc), y = doubles_of(yc);
    const size_t un = static_cast<size_t>(n), um = static_cast<size_t>(m);
    const bool weighted = !w.empty();
    double a = 1, ybar = 0;
    vec s(un, 1.0), xbar(um, 0.0), sx(um, 0.0);
    if (weighted) {
        double total = 0;
        for (double v : w) total += v;
        // The weights are divided by their mean a, so that s averages 1 and the n - 1 divisors
        // below still apply: weights 1 and 3 give a = 2 and s = 0.5 and 1.5. Unweighted fits keep
        // s = 1.
        a = total / double(n);
        for (size_t i = 0; i < un; ++i) s[i] = w[i] / a;
        for (size_t i = 0; i < un; ++i) {
            ybar += w[i] * y[i];
            for (size_t k = 0; k < um; ++k) xbar[k] += w[i] * x[i * um + k];
        }
        ybar /= total;
        for (double& v : xbar) v /= total;
    } else {
        for (size_t i = 0; i < un; ++i) {
            ybar += y[i];
            for (size_t k = 0; k < um; ++k) xbar[k] += x[i * um + k];
        }
        ybar /= double(n);
        for (double& v : xbar) v /= double(n);
    }
    // The means must be complete before this loop, which sums squared deviations from them for the
    // standard deviations.
    double sy = 0;
    for (size_t i = 0; i < un; ++i) {
        sy += s[i] * (y[i] - ybar) * (y[i] - ybar);
        for (size_t k = 0; k < um; ++k) sx[k] += s[i] * (x[i * um + k] - xbar[k]) * (x[i * um + k] - xbar[k]);
    }
    sy = std::sqrt(sy / double(n - 1));
    for (double& v : sx) v = std::sqrt(v / double(n - 1));
    vec r(um * um, 0.0), corr(um, 0.0);
    for (size_t k = 0; k < um; ++k) {
        for (size_t l = 0; l < um; ++l) {
            double sum = 0;
            for (size_t i = 0; i < un; ++i) sum += s[i] * (x[i * um + k] - xbar[k]) * (x[i * um + l] - xbar[l]);
            // Dividing by both standard deviations makes r a correlation matrix, so variables of
            // very different magnitude are comparable when it is inverted.
            r[k * um + l] = sum / (double(n - 1) * sx[k] * sx[l]);
        }
        double sum = 0;
        for (size_t i = 0; i < un; ++i) sum += s[i] * (y[i] - ybar) * (x[i * um + k] - xbar[k]);
        corr[k] = sum / (double(n - 1) * sx[k] * sy);
    }
    // On success r is replaced by its inverse, and the code below relies on that. The status is
    // delivered before the outcome is examined.
    const int32_t status = invert(arg, r, m);
    for (c_data* cell : {status_d.first, status_d.second})
        if (cell) cell->set_long(status);
    const auto deliver_array = [&](std::pair<c_data*, c_data*> d, const vec& v, int64_t first, int64_t second) {
        put_real_array(d.first, type, v, first, second);
        put_real_array(d.second, type, v, first, second);
    };
    const auto deliver_scalar = [&](std::pair<c_data*, c_data*> d, double v) {
        put_real_scalar(d.first, type, v);
        put_real_scalar(d.second, type, v);
    };
    if (status != 0) {
        // No inverse: every value is NaN, in the shapes a fit would have.
        if (!status_d.first && !status_d.second) routine_args::machine_of(arg).warn("Singular matrix.");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        put_real_array(arg.result, type, vec(um, nan), 1, m);
        deliver_array(yfit_d, vec(un, nan), 1, n);
        deliver_array(sigma_d, vec(um, nan), m, 0);
        deliver_array(corr_d, vec(um, nan), m, 0);
        for (auto d : {const_d, ftest_d, mcorr_d, chisq_d}) deliver_scalar(d, nan);
        return;
    }
    vec b(um, 0.0);
    // The inverse times the correlations with y gives coefficients in units of standard
    // deviations; sy / sx[k] brings each back to the units of the data.
    for (size_t k = 0; k < um; ++k) {
        double beta = 0;
        for (size_t l = 0; l < um; ++l) beta += r[k * um + l] * corr[l];
        b[k] = beta * sy / sx[k];
    }
    // Chosen so that the fit passes through the means of y and of the variables.
    double constant = ybar;
    for (size_t k = 0; k < um; ++k) constant -= b[k] * xbar[k];
    vec yfit(un);
    double chi2 = 0, ssr = 0;
    for (size_t i = 0; i < un; ++i) {
        double v = 0;
        for (size_t k = 0; k < um; ++k) v += x[i * um + k] * b[k];
        yfit[i] = v + constant;
        const double res = y[i] - yfit[i];
        ssr += res * res;
        chi2 += s[i] * res * res;
    }
    // Multiplying by the mean weight undoes the earlier scaling: a * s[i] is w[i] again.
    chi2 = weighted ? a * chi2 : ssr;
    // With weights the variance scale is taken as known, and 1 / a compensates for s being scaled.
    // Without them it is estimated from the residuals.
    const double factor = weighted ? 1 / a : ssr / dof;
    vec sigma(um);
    // The diagonal of the inverse divided by the summed squared deviations of variable k turns the
    // variance scale into the variance of its coefficient.
    for (size_t k = 0; k < um; ++k) sigma[k] = std::sqrt(r[k * um + k] * factor / (double(n - 1) * sx[k] * sx[k]));
    double r2 = 0;
    // b[k] * sx[k] / sy is the standardized coefficient again, so the sum is the squared multiple
    // correlation.
    for (size_t k = 0; k < um; ++k) r2 += b[k] * corr[k] * sx[k] / sy;
    // A perfect fit would divide by zero, so a fixed large value replaces it. Otherwise r2 = 0.8
    // with 2 variables and dof = 10 gives 0.4 / 0.02 = 20.
    const double ftest = r2 >= 1 ? 1000000.0 : (r2 / double(m)) / ((1 - r2) / dof);
    put_real_array(arg.result, type, b, 1, m);
    deliver_array(yfit_d, yfit, 1, n);
    deliver_array(sigma_d, sigma, m, 0);
    deliver_array(corr_d, corr, m, 0);
    deliver_scalar(const_d, constant);
    deliver_scalar(ftest_d, ftest);
    deliver_scalar(mcorr_d, std::sqrt(r2));
    deliver_scalar(chisq_d, chi2);
}

}  // namespace tl
