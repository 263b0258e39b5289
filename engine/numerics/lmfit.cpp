/*
 * Fits a user-written model to data points and returns the fitted curve. sf_lmfit checks and
 * converts the arguments, then hands c_lmfit to the least-squares core, which calls back into
 * evaluate for deviates and derivatives. The data reach evaluate through an s_lmfit_data passed as
 * the user pointer, and its model_values switch lets the same method deliver the plain model at
 * the end. The results are written to the caller's variables after the last call of the user
 * function.
 */
#include "numerics/lmfit.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "numerics/lm_core.h"
#include "numerics/solver_cells.h"
#include "numerics/user_function.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tl {

const char* const kw_lmfit[] = {"alpha", "chisq", "convergence", "covar", "double", "fita", "function_name", "iter",
                                "itmax", "itmin", "measure_errors", "sigma", "tol", nullptr};

namespace {

using routine_args::follow;
using routine_args::keyword;
using vec = std::vector<double>;

// The values index kw_lmfit, so both lists must stay in the same order. Errors about a keyword use
// -(index + 1) as position, for instance -9 for KW_ITMAX.
enum : int32_t {
    KW_ALPHA, KW_CHISQ, KW_CONVERGENCE, KW_COVAR, KW_DOUBLE, KW_FITA, KW_FUNCTION_NAME, KW_ITER, KW_ITMAX, KW_ITMIN,
    KW_MEASURE_ERRORS, KW_SIGMA, KW_TOL
};

// The pointers are borrowed from vectors in sf_lmfit, which must not be resized or released while
// the fit uses them.
struct s_lmfit_data {
    const double* x;
    const double* y;
    const double* errors;  // null when none
    int32_t model_values;  // non-zero: deliver the model instead of deviates
};

// The user function F = FUNC(X, A): column 0 the model, column k + 1 its derivative by a_k.
class c_lmfit final : public c_mpfit {
public:
    c_lmfit(c_machine& m, int32_t index) : machine(m), function(index) {}

    int evaluate(int m, int npar, const double* p, double* fvec, double** dvec, void* user) override {
        const s_lmfit_data& d = *static_cast<const s_lmfit_data*>(user);
        // Both argument cells are filled afresh for this call, so whatever the user function did
        // to them before has no effect on it.
        xcell.cell.make_vector(DOUBLE, m, true);
        std::memcpy(xcell.cell.address(), d.x, size_t(m) * sizeof(double));
        pcell.cell.make_vector(DOUBLE, npar, true);
        std::memcpy(pcell.cell.address(), p, size_t(npar) * sizeof(double));
        c_data* values[] = {&xcell.cell, &pcell.cell};
        evaluate_function(machine, function, 2, values, result.cell);
        c_data& r = result.cell;
        naming_text(function_result, [&] {
            check_array(r, 0);
            check_pod(r, 0);
            if (r.dims->n_dims > 2) raise_error(E_DIMMANY);
            if (r.dims->n_dims < 2) raise_error(E_DIMFEW);
            // Columns past the end are never read: fewer than 1 + npar is refused.
            if (r.dims->extent(0) != m || r.dims->extent(1) < 1 + npar) raise_error(E_INVDIM);
        });
        // The result is stored by columns of m values. With m = 10, the derivative by parameter 1
        // is column 2, elements 20 to 29.
        const vec all = doubles_of(r);
        std::copy(all.begin(), all.begin() + m, fvec);
        if (d.model_values) return 0;
        for (int i = 0; i < m; ++i) {
            fvec[i] = d.y[i] - fvec[i];
            if (d.errors) fvec[i] /= d.errors[i];
        }
        // The deviate is (y - F) / error, so its derivative is the model's with the sign reversed
        // and the same division. Null slots belong to fixed parameters.
        if (dvec)
            for (int k = 0; k < npar; ++k) {
                if (!dvec[k]) continue;
                const double* column = all.data() + size_t(k + 1) * size_t(m);
                for (int i = 0; i < m; ++i) dvec[k][i] = -column[i] / (d.errors ? d.errors[i] : 1.0);
            }
        return 0;
    }

    // Tests the bits directly: an exponent field of all ones means infinity or NaN.
    bool is_finite(double v) override {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return ((bits >> 52) & 0x7FF) != 0x7FF;
    }

private:
    c_machine& machine;
    int32_t function;
    s_scoped_cell xcell, pcell, result;
};

// Gives null when the keyword is absent or does not name a variable apart from the result, so
// callers test the pointer before writing through it.
c_data* output(c_arg& arg, int32_t k) {
    if (k >= arg.n_keywords || !arg.keywords || !arg_is_other_variable(arg.keywords[k], arg.result)) return nullptr;
    return keyword(arg, k);
}

}  // namespace

void sf_lmfit(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_LMFIT");
    c_data& xc = follow(arg.args[0]);
    c_data& yc = follow(arg.args[1]);
    c_data& ac = follow(arg.args[2]);
    for (int32_t i = 0; i < 2; ++i) {
        c_data& v = follow(arg.args[i]);
        if (!v.is_defined()) raise_error_arg(E_UNDEF, i + 1);
        check_array(v, i + 1);
        check_pod(v, i + 1);
    }
    if (!ac.is_defined()) raise_error_arg(E_UNDEF, 3);
    check_pod(ac, 3);
    // The shorter of X and Y sets the number of points: 12 and 10 elements give m = 10, and the
    // copies are cut to that below.
    const int64_t m = std::min(xc.n_elements(), yc.n_elements());
    const int64_t npar = ac.n_elements();
    // There must be more points than parameters, counting the fixed ones too.
    if (npar >= m) raise_error_arg(E_INVSIZE, 3);
    int32_t type = promote_types(promote_types(promote_types(FLOAT, xc.type()), yc.type()), ac.type());
    std::vector<s_mpfit_param> params(static_cast<size_t>(npar));
    // Derivatives come from the columns of the user function, so the core forms no finite
    // differences here.
    for (s_mpfit_param& p : params) p.diff_side = 3;
    int32_t itmax = 50;
    vec errors;
    c_data *iter = nullptr, *chisq = nullptr, *covar = nullptr, *sigma = nullptr, *convergence = nullptr;
    c_data* name = nullptr;
    if (arg.n_keywords > 0 && arg.keywords) {
        int32_t state = -1;
        keyword_flag(keyword(arg, KW_DOUBLE), state);
        iter = output(arg, KW_ITER);
        chisq = output(arg, KW_CHISQ);
        covar = output(arg, KW_COVAR);
        sigma = output(arg, KW_SIGMA);
        convergence = output(arg, KW_CONVERGENCE);
        if (c_data* k = keyword(arg, KW_ITMAX); k && k->is_defined()) {
            itmax = to_i4_strict(*k, -(KW_ITMAX + 1));
            if (itmax <= 0) raise_error_arg(E_RANGE, -(KW_ITMAX + 1));
        }
        if (c_data* k = keyword(arg, KW_ITMIN); k && k->is_defined())
            if (to_i4_strict(*k, -(KW_ITMIN + 1)) <= 0) raise_error_arg(E_RANGE, -(KW_ITMIN + 1));
        if (c_data* k = keyword(arg, KW_FUNCTION_NAME); k && k->is_defined()) {
            (void)string_arg(*k, -(KW_FUNCTION_NAME + 1));
            name = k;
        }
        if (c_data* k = keyword(arg, KW_FITA); k && k->is_defined()) {
            const int32_t p = -(KW_FITA + 1);
            check_array(*k, p);
            check_pod(*k, p);
            check_n_elements(*k, npar, p);
            const vec f = doubles_of(*k);
            bool any = false;
            // A zero holds its parameter fixed: [1, 0, 1] fits the first and third. At least one
            // must be free, otherwise the keyword is refused.
            for (int64_t i = 0; i < npar; ++i) {
                params[size_t(i)].is_fixed = f[size_t(i)] == 0;
                any = any || f[size_t(i)] != 0;
            }
            if (!any) raise_error_arg(E_RANGE, p);
        }
        if (c_data* k = keyword(arg, KW_MEASURE_ERRORS); k && k->is_defined()) {
            const int32_t p = -(KW_MEASURE_ERRORS + 1);
            check_pod(*k, p);
            check_n_elements(*k, m, p);
            errors = doubles_of(*k);
            type = promote_types(type, k->type());
        }
        // Comes after the errors have joined the promotion, so that DOUBLE has the last word on
        // the result type.
        type = float_result_type(type, state == 1 ? 1 : state == 0 ? -1 : 0);
    }
    if (type != DOUBLE) type = FLOAT;
    const int32_t function = name ? resolve_name_argument_lenient(arg, *name, -(KW_FUNCTION_NAME + 1))
                                  : resolve_user_function(arg, "LMFUNCT");
    // The fit works on double copies, and a takes the fitted values, so the caller's parameters
    // stay unchanged if the fit fails.
    vec x = doubles_of(xc), y = doubles_of(yc), a = doubles_of(ac);
    x.resize(static_cast<size_t>(m));
    y.resize(static_cast<size_t>(m));
    c_lmfit fitter(routine_args::machine_of(arg), function);
    s_lmfit_data data{x.data(), y.data(), errors.empty() ? nullptr : errors.data(), 0};
    s_mpfit_config config;
    // itmax is at least 1 by now, so the core's special meanings for zero and negative counts do
    // not come into play.
    config.max_iter = itmax;
    config.finite_check = 1;
    vec cov(static_cast<size_t>(npar * npar), 0.0), err(static_cast<size_t>(npar), 0.0);
    s_mpfit_result result;
    result.covariance = cov.data();
    result.param_errors = err.data();
    const int code = fitter.fit(int(m), int(npar), a.data(), params.data(), &config, &data, &result);
    if (code <= 0) {
        // A failed fit leaves zeros in COVAR and SIGMA.
        put_real_array(covar, type, vec(cov.size(), 0.0), npar, npar);
        put_real_array(sigma, type, vec(err.size(), 0.0), npar, 0);
        if (convergence) convergence->set_long(0);
        arg.result->set_null();
        return;
    }
    put_real_array(covar, type, cov, npar, npar);
    put_real_array(sigma, type, err, npar, 0);
    vec model(static_cast<size_t>(m));
    // The core leaves deviates behind, not the model, so one more call at the fitted parameters
    // obtains the curve.
    data.model_values = 1;
    fitter.evaluate(int(m), int(npar), a.data(), model.data(), nullptr, &data);
    // Written after the function's last call, which may have reassigned the variable.
    if (arg_is_other_variable(arg.args[2], arg.result)) {
        // Copying in place keeps the dimensions the array already has; otherwise the variable is
        // rebuilt as a vector of the result type.
        if (ac.type() == DOUBLE && ac.is_array() && ac.n_elements() == npar)
            std::memcpy(ac.address(), a.data(), a.size() * sizeof(double));
        else
            put_real_array(&ac, type, a, npar, 0);
    }
    put_real_array(arg.result, type, model, m, 0);
    if (iter) iter->set_long(result.iterations);
    if (convergence) convergence->set_long(1);
    if (chisq) {
        if (type == FLOAT) chisq->set_float(float(result.best_chisq));
        else chisq->set_double(result.best_chisq);
    }
}

}  // namespace tl
