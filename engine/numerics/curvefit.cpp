/*
 * Fits the parameters of a nonlinear model to data by damped least squares (Levenberg-Marquardt).
 * Three entries gather their arguments into one s_curvefit record, and the shared curvefit() does
 * the fit: the general one runs a user procedure or a built-in model, while the other two choose a
 * built-in name and prepare weights and start values. c_model hides which kind of model is called.
 * Work is done in double vectors, while parameters and outputs take the chosen work type. The type
 * of the weights helps to choose that type, and whether they are defined decides how the errors
 * are scaled, so the entries must set them with care.
 */
#include "numerics/curvefit.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/symbol_table.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/machine_hooks.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "numerics/curvefit_models.h"
#include "numerics/lapack_convention.h"
#include "numerics/linear_lu.h"
#include "numerics/regression.h"
#include "numerics/solver_cells.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace tl {

const char* const kw_curvefit[] = {"chisq", "double", "fita", "function_name", "iter", "itmax", "noderivative",
                                   "status", "tol", "yerror", nullptr};
namespace {
// FITA's slot in kw_curvefit.
constexpr int32_t curvefit_fita_slot = 2;
}  // namespace

const char* const kw_comfit[] = {"chisq", "double", "exponential", "geometric", "gompertz", "hyperbolic", "iter",
                                 "itmax", "logistic", "logsquare", "sigma", "status", "tol", "weights", "yerror",
                                 "yfit", nullptr};
const char* const kw_gaussfit[] = {"chisq", "estimates", "measure_errors", "nterms", "sigma", "yerror", nullptr};

namespace {

using routine_args::follow;
using routine_args::keyword;
using vec = std::vector<double>;

// Parameters each built-in model reads (the Gaussian reads 3 to 6).
constexpr int32_t model_parameter_counts[] = {3, 3, 4, 2, 3, 3, 3};

// The working parameters as a cell of the work type; a scalar for one parameter.
void set_parameters(c_data& a, int32_t type, const vec& values) {
    if (values.size() == 1) {
        put_real_scalar(&a, type, values[0]);
        return;
    }
    put_real_array(&a, type, values, int64_t(values.size()));
}

// Inverts the symmetric k x k matrix in place; false when singular.
bool invert_small(c_arg& arg, vec& a, int64_t k) {
    if (k == 1) {
        a[0] = 1 / a[0];
        return true;
    }
    if (k == 2) {
        const double p = a[3] * a[0], q = a[1] * a[2], d = p - q;
        // The determinant is compared with the larger of its two products, so the test does not
        // depend on the scale of the matrix, and NaN counts as singular. For 2, 1, 1, 2 the
        // products are 4 and 1, d is 3, and the inverse is 2/3, -1/3, -1/3, 2/3.
        if (!(std::fabs(d) > 1e-16 * std::max(std::fabs(p), std::fabs(q)))) return false;
        a = {a[3] / d, -a[1] / d, -a[2] / d, a[0] / d};
        return true;
    }
    s_scoped_cell matrix, status;
    matrix.cell.make_matrix(DOUBLE, k, k, true);
    std::memcpy(matrix.cell.address(), a.data(), a.size() * sizeof(double));
    // The same cell is operand and result, so the inverse replaces the matrix; a nonzero status
    // means it could not be inverted.
    call_builtin(arg, sf_la_invert, {&matrix.cell}, {nullptr, &status.cell}, &matrix.cell);
    if (status.cell.is_defined() && !status.cell.is_zero()) return false;
    std::memcpy(a.data(), matrix.cell.address(), a.size() * sizeof(double));
    return true;
}

// A model: a user procedure FUNCT, X, A, F [, PDER] or one of the built-in models.
class c_model {
public:
    // A procedure already known to the session comes first, then one that can be resolved by name,
    // and only then a built-in model, so a user procedure hides a built-in model of the same name.
    c_model(c_arg& arg, const std::string& name, c_data& x, int64_t n, int64_t npar)
        : machine(routine_args::machine_of(arg)), xcell(x), points(n), count(npar) {
        if (!global_symbols) raise_error_text(E_INTERN, "no name table");
        const char* upper = global_symbols->intern(name.data(), uint32_t(std::min<size_t>(name.size(), 63)), true);
        procedure = machine_hooks.find_routine(machine.session, upper, routine_kind_procedure);
        if (!procedure) procedure = machine_hooks.resolve_routine(machine.session, upper, routine_kind_procedure, true);
        if (!procedure) {
            for (int32_t i = 0; i < curvefit_model_count; ++i)
                if (name == curvefit_model_names[i]) builtin = i;
            if (builtin < 0) raise_error_text(E_NOCOMP, upper);
            // Extra parameters are allowed here, and position 4 is the parameter argument of
            // CURVEFIT.
            if (npar < model_parameter_counts[builtin]) raise_error_arg(E_SIZE, 4);
        }
    }

    // Values into f; derivatives (column k at k n) into d when given.
    void evaluate(c_data& a, vec& f, vec* d, int64_t nfree) {
        if (builtin >= 0) {
            curvefit_model(builtin, xcell, a, f.data(), d ? d->data() : nullptr);
            return;
        }
        s_scoped_cell values, partials;
        c_data* args[] = {&xcell, &a, &values.cell, &partials.cell};
        // The procedure can tell from its argument count whether derivatives are wanted: four
        // arguments with them, three without. The output cells are new for each call, so values of
        // an earlier call cannot be taken for fresh ones.
        machine.call_procedure_with_keywords(procedure, d ? 4 : 3, args, 0, nullptr, nullptr);
        check_values(values.cell, points);
        const vec v = doubles_of(values.cell);
        std::copy(v.begin(), v.end(), f.begin());
        if (!d) return;
        c_data& p = partials.cell;
        check_values(p, points * count);
        // With a single free parameter only the element count has been checked, so the derivatives
        // may come as a plain vector. Otherwise the shape must be points by parameters.
        if (nfree > 1) {
            naming_text(procedure_result_text, [&] {
                if (p.dims->n_dims > 2) raise_error(E_DIMMANY);
                if (p.dims->n_dims < 2) raise_error(E_DIMFEW);
                if (p.dims->extent(0) != points || p.dims->extent(1) != count) raise_error(E_INVDIM);
            });
        }
        const vec pd = doubles_of(p);
        std::copy(pd.begin(), pd.end(), d->begin());
    }

private:
    // What the procedure left in F or PDER: no argument of CURVEFIT's, named as the procedure's.
    static void check_values(c_data& v, int64_t n) {
        naming_text(procedure_result_text, [&] {
            if (!v.is_defined()) raise_error(E_UNDEF);
            if (!v.is_array()) raise_error(E_ARRAY);
            check_pod(v, 0);
            if (v.n_elements() != n) raise_error(E_SIZE);
        });
    }

    c_machine& machine;
    c_data& xcell;
    int64_t points, count;
    int32_t procedure = 0;
    int32_t builtin = -1;
};

// One CURVEFIT call: inputs and destinations.
struct s_curvefit {
    c_data* x = nullptr;
    c_data* y = nullptr;
    c_data* weights = nullptr;  // undefined: unit weights, unweighted
    c_data* a = nullptr;        // start values in, fitted values out
    c_data* sigma = nullptr;
    c_data* chisq = nullptr;
    c_data* iter = nullptr;
    c_data* status = nullptr;
    c_data* yerror = nullptr;
    c_data* fita = nullptr;
    c_data* result = nullptr;
    std::string name = "FUNCT";
    int32_t itmax = 20;
    double tol = 0.001;
    bool noderivative = false;
    // -1 means that DOUBLE was not given; 0 and 1 force the work type.
    int32_t double_state = -1;
};

// Alternates between building the normal equations at the accepted parameters and trying damped
// steps until one does not raise chi-square. Outputs are written after the loop, so an error
// raised by the model leaves them as they were.
void curvefit(c_arg& arg, s_curvefit& c) {
    c_machine& m = routine_args::machine_of(arg);
    require_real_array(*c.x, 1);
    require_real_array(*c.y, 2);
    const int64_t n = c.y->n_elements();
    const size_t un = static_cast<size_t>(n);
    // Decided by whether the cell is defined, not by its values: a vector of ones counts as
    // weighted and turns off the scaling of sigma at the end.
    const bool unweighted = !c.weights->is_defined();
    vec w(un, 1.0);
    if (!unweighted) {
        require_real_array(*c.weights, 3);
        check_n_elements(*c.weights, n, 3);
        w = doubles_of(*c.weights);
    }
    // The types of x and y play no part: without the DOUBLE keyword, only defined weights of type
    // DOUBLE select double.
    int32_t type = !unweighted && c.weights->type() == DOUBLE ? DOUBLE : FLOAT;
    if (c.double_state == 1) type = DOUBLE;
    else if (c.double_state == 0) type = FLOAT;
    // The x values live in a cell of our own for the model calls.
    s_scoped_cell xcell;
    // The model gets this copy, so a user procedure that changes its X argument does not change
    // the caller's variable.
    xcell.cell.assign(*c.x);
    if (!c.a->is_defined()) raise_error_arg(E_UNDEF, 4);
    vec a = doubles_of(*c.a);
    const int64_t npar = int64_t(a.size());
    // Holds the indices of the parameters to fit. FITA values are truncated to integers, so 0.5
    // holds a parameter fixed just as 0 does.
    std::vector<int64_t> free;
    if (c.fita) {
        const int32_t p = -(curvefit_fita_slot + 1);
        require_real_array(*c.fita, p);
        check_n_elements(*c.fita, npar, p);
        const vec f = doubles_of(*c.fita);
        for (int64_t k = 0; k < npar; ++k)
            if (int32_t(f[size_t(k)]) != 0) free.push_back(k);
        if (free.empty()) raise_error_arg(E_RANGE, p);
    } else {
        for (int64_t k = 0; k < npar; ++k) free.push_back(k);
    }
    const int64_t nfree = int64_t(free.size());
    const size_t uf = static_cast<size_t>(nfree);
    // Only fitted parameters use up degrees of freedom: 10 points with 3 of 4 parameters free
    // leave 7. At least one must remain, because chi-square is divided by this number.
    const double dof = double(n - nfree);
    if (n - nfree < 1) raise_error_arg(E_RANGE, 3);
    c_model model(arg, c.name, xcell.cell, n, npar);
    const vec y = doubles_of(*c.y);

    s_scoped_cell acell, trial_cell;
    // In float work each parameter is rounded before use, so the vector here and the cell the
    // model sees hold the same numbers.
    const auto round_params = [&](vec& v) {
        if (type == FLOAT)
            for (double& e : v) e = double(float(e));
    };
    round_params(a);
    set_parameters(acell.cell, type, a);
    // d keeps one column of n derivatives per parameter, fixed ones included, so the derivative at
    // point i for parameter k is d[k * n + i]. alpha and beta cover the free parameters only.
    vec f(un), ftrial(un), fsaved(un), d(un * size_t(npar), 0.0);
    vec alpha(uf * uf), scaled(uf * uf), beta(uf), sigma(size_t(npar), 0.0), scale(uf);
    double lambda = 0.001;
    double ysum = 0;
    for (double v : y) ysum += std::fabs(v);
    // An absolute limit scaled by the size of y; a chi-square below it is accepted without another
    // step.
    const double threshold = 1e-7 * ysum / dof;
    int32_t it = 1;
    int32_t status = 0;
    double chi2 = 0;
    bool singular = false, failed = false;
    // Weighted squared differences divided by the degrees of freedom, that is, the reduced
    // chi-square.
    const auto chisq_of = [&](const vec& model_values) {
        double s = 0;
        for (size_t i = 0; i < un; ++i) s += w[i] * (y[i] - model_values[i]) * (y[i] - model_values[i]);
        return s / dof;
    };
    const auto derivatives = [&]() {
        if (!c.noderivative) {
            model.evaluate(acell.cell, f, &d, nfree);
            return;
        }
        model.evaluate(acell.cell, f, nullptr, nfree);
        // Forward differences, one extra model call per free parameter. Columns of fixed
        // parameters keep their zeros and are not read later.
        for (int64_t k : free) {
            vec shifted = a;
            double h;
            // The step is relative to the parameter, about 0.00069 for a value of 2; a parameter
            // of 0 would give no step, so the bare factor is used instead.
            if (type == FLOAT) h = double(std::fabs(float(a[size_t(k)])) * 0.00034526698f);
            else h = std::fabs(a[size_t(k)]) * 0.0003452669770922512;
            if (h == 0) h = type == FLOAT ? double(0.00034526698f) : 0.0003452669770922512;
            shifted[size_t(k)] += h;
            round_params(shifted);
            set_parameters(trial_cell.cell, type, shifted);
            model.evaluate(trial_cell.cell, ftrial, nullptr, nfree);
            for (size_t i = 0; i < un; ++i) d[size_t(k) * un + i] = (ftrial[i] - f[i]) * (1 / h);
        }
    };
    for (;;) {
        derivatives();
        for (size_t p = 0; p < uf; ++p) {
            const size_t kp = size_t(free[p]);
            double b = 0;
            // beta is the gradient side of the normal equations and alpha the weighted product of
            // the derivative columns.
            for (size_t i = 0; i < un; ++i) b += (y[i] - f[i]) * w[i] * d[kp * un + i];
            beta[p] = b;
            for (size_t q = 0; q < uf; ++q) {
                const size_t kq = size_t(free[q]);
                double s = 0;
                for (size_t i = 0; i < un; ++i) s += w[i] * d[kp * un + i] * d[kq * un + i];
                alpha[p * uf + q] = s;
            }
            // Provisional error from the diagonal alone, kept if the loop ends before a step is
            // tried; fixed parameters stay at 0.
            sigma[kp] = std::sqrt(1 / alpha[p * uf + p]);
        }
        chi2 = chisq_of(f);
        fsaved = f;
        // This pass made no step, so the counter is taken back: start values that already fit
        // report 0 iterations.
        if (threshold > chi2) {
            --it;
            status = it > c.itmax ? 2 : 0;
            break;
        }
        for (size_t p = 0; p < uf; ++p) scale[p] = std::sqrt(alpha[p * uf + p]);
        vec trial;
        double chi2_trial = 0;
        for (int32_t tries = 1;; ++tries) {
            // Dividing by both scales gives a unit diagonal whatever the units of the parameters.
            // The matrix is rebuilt on every try because the inversion overwrites it.
            for (size_t p = 0; p < uf; ++p)
                for (size_t q = 0; q < uf; ++q) scaled[p * uf + q] = alpha[p * uf + q] / (scale[p] * scale[q]);
            // Damping: a larger lambda gives a shorter step, closer to the gradient direction of
            // the scaled problem.
            for (size_t p = 0; p < uf; ++p) scaled[p * uf + p] *= 1 + lambda;
            if (!invert_small(arg, scaled, nfree)) {
                singular = true;
                break;
            }
            trial = a;
            for (size_t p = 0; p < uf; ++p) {
                double step = 0;
                // Dividing by both scales again undoes the normalisation, so the step is in the
                // units of the parameters.
                for (size_t q = 0; q < uf; ++q) step += scaled[p * uf + q] / scale[p] / scale[q] * beta[q];
                trial[size_t(free[p])] = a[size_t(free[p])] + step;
            }
            round_params(trial);
            set_parameters(trial_cell.cell, type, trial);
            model.evaluate(trial_cell.cell, ftrial, nullptr, nfree);
            chi2_trial = chisq_of(ftrial);
            // The scaled inverse divided by the diagonal of alpha is the variance of the
            // parameter; lambda is still included in it.
            for (size_t p = 0; p < uf; ++p) sigma[size_t(free[p])] = std::sqrt(scaled[p * uf + p] / alpha[p * uf + p]);
            // A chi-square that is not finite ends the fit at once, while one that is merely no
            // better is retried with more damping, up to 31 tries.
            if (!std::isfinite(chi2_trial) || (tries > 30 && chi2_trial >= chi2)) {
                failed = true;
                break;
            }
            // Raised after every try, also the one that succeeds; the division by 100 after the
            // loop allows for that. Starting at 0.001, success on the first try leaves 0.0001, and
            // success on the second leaves 0.001.
            lambda *= 10;
            if (chi2_trial <= chi2) break;
        }
        if (singular) {
            // Parameters and fitted values stay at the last accepted step. The warnings appear
            // only when the caller gave no STATUS to read.
            status = it > c.itmax ? 2 : 1;
            if (!c.status) {
                m.warn("CURVEFIT: singular matrix.");
                if (it > c.itmax) m.warn("CURVEFIT failed to converge.");
            }
            break;
        }
        if (failed) {
            f = fsaved;
            // The tries have overwritten sigma with values from rejected steps, so it goes back to
            // the diagonal estimate.
            for (size_t p = 0; p < uf; ++p) sigma[size_t(free[p])] = std::sqrt(1 / alpha[p * uf + p]);
            status = it > c.itmax ? 2 : 1;
            if (!c.status) {
                m.warn("CURVEFIT failed to converge.");
                if (it > c.itmax) m.warn("CURVEFIT failed to converge.");
            }
            break;
        }
        lambda /= 100;
        // The step is accepted: parameters, cell, model values and chi-square move together, as
        // the next pass and the outputs rely on their agreement.
        a = trial;
        set_parameters(acell.cell, type, a);
        f = ftrial;
        const double previous = chi2;
        chi2 = chi2_trial;
        // Converged when the relative drop is within tol. From 10 to 9.995 it is 0.0005, which
        // stops the fit at the default of 0.001.
        if ((previous - chi2_trial) / previous <= c.tol) {
            status = it > c.itmax ? 2 : 0;
            if (status == 2 && !c.status) m.warn("CURVEFIT failed to converge.");
            break;
        }
        ++it;
        // Reached after itmax accepted steps without convergence, so with ITMAX = 20 the reported
        // count is 21.
        if (it > c.itmax) {
            status = 2;
            if (!c.status) m.warn("CURVEFIT failed to converge.");
            break;
        }
    }
    // Without weights the size of the measurement errors is unknown, so the scatter around the
    // fit, sqrt(chi2), stands for it.
    if (unweighted)
        for (double& s : sigma) s *= std::sqrt(chi2);
    put_real_array(c.sigma, type, sigma, int64_t(sigma.size()));
    if (c.iter) {
        c.iter->set_int(int16_t(it));
    }
    put_real_scalar(c.chisq, type, chi2);
    if (c.yerror) {
        double ssr = 0;
        for (size_t i = 0; i < un; ++i) ssr += (f[i] - y[i]) * (f[i] - y[i]);
        // Compares all parameters with the points, not just the free ones: 4 points and 4
        // parameters with one held fixed pass the earlier check but report 0.
        put_real_scalar(c.yerror, type, npar < n ? std::sqrt(ssr / dof) : 0.0);
    }
    if (c.status) c.status->set_long(status);
    c.a->undef();
    c.a->move(acell.cell);
    put_real_array(c.result, type, f, int64_t(f.size()));
}

c_data* given(c_arg& arg, int32_t k) {
    c_data* cell = keyword(arg, k);
    return cell;
}

}  // namespace

void sf_curvefit(c_arg& arg) {
    enum : int32_t {
        KW_CHISQ, KW_DOUBLE, KW_FITA, KW_FUNCTION_NAME, KW_ITER, KW_ITMAX, KW_NODERIVATIVE, KW_STATUS, KW_TOL, KW_YERROR
    };
    // curvefit() names FITA in its errors through the constant, so this ties the constant to the
    // keyword order.
    static_assert(KW_FITA == curvefit_fita_slot);
    c_routine_name_scope scope(arg, "SF_CURVEFIT");
    s_curvefit c;
    c.x = &follow(arg.args[0]);
    c.y = &follow(arg.args[1]);
    c.weights = &follow(arg.args[2]);
    c.a = &follow(arg.args[3]);
    c.sigma = arg.n_args > 4 ? &follow(arg.args[4]) : nullptr;
    c.result = arg.result;
    require_real_array(*c.x, 1);
    require_real_array(*c.y, 2);
    if (arg.n_keywords > 0 && arg.keywords) {
        keyword_flag(keyword(arg, KW_DOUBLE), c.double_state);
        if (c_data* k = keyword(arg, KW_ITMAX); k && k->is_defined()) {
            c.itmax = to_i4_strict(*k, -(KW_ITMAX + 1));
            if (c.itmax < 1) raise_error_arg(E_RANGE, -(KW_ITMAX + 1));
        }
        if (c_data* k = keyword(arg, KW_TOL); k && k->is_defined()) {
            c.tol = to_f8(*k, -(KW_TOL + 1));
            // The negated comparison also rejects NaN.
            if (!(c.tol >= 0)) raise_error_arg(E_RANGE, -(KW_TOL + 1));
        }
        if (c_data* k = keyword(arg, KW_FUNCTION_NAME); k && k->is_defined()) {
            c_string<32>* s = string_arg(*k, -(KW_FUNCTION_NAME + 1));
            c.name.assign(s->text(), s->length());
            // c_model compares the name exactly with the built-in names, so it is put in upper
            // case first.
            for (char& ch : c.name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        }
        // An undefined FITA is treated as absent, which leaves every parameter free.
        if (c_data* k = keyword(arg, KW_FITA); k && k->is_defined()) c.fita = k;
        c.iter = given(arg, KW_ITER);
        c.status = given(arg, KW_STATUS);
        c.chisq = given(arg, KW_CHISQ);
        c.yerror = given(arg, KW_YERROR);
        c.noderivative = routine_args::flag(arg, KW_NODERIVATIVE);
    }
    curvefit(arg, c);
}

void sf_comfit(c_arg& arg) {
    enum : int32_t {
        KW_CHISQ, KW_DOUBLE, KW_EXPONENTIAL, KW_GEOMETRIC, KW_GOMPERTZ, KW_HYPERBOLIC, KW_ITER, KW_ITMAX, KW_LOGISTIC,
        KW_LOGSQUARE, KW_SIGMA, KW_STATUS, KW_TOL, KW_WEIGHTS, KW_YERROR, KW_YFIT
    };
    c_routine_name_scope scope(arg, "SF_COMFIT");
    c_data& x = follow(arg.args[0]);
    c_data& y = follow(arg.args[1]);
    c_data& a = follow(arg.args[2]);
    for (int32_t i = 0; i < 3; ++i) require_real_array(follow(arg.args[i]), i + 1);
    if (y.n_elements() != x.n_elements()) raise_error_arg(y.n_elements() == 0 ? E_UNDEF : E_SIZE, 2);
    static constexpr int32_t model_keywords[] = {KW_EXPONENTIAL, KW_GEOMETRIC, KW_GOMPERTZ,
                                                 KW_HYPERBOLIC,  KW_LOGISTIC,  KW_LOGSQUARE};
    // Maps the position in model_keywords to the index shared by curvefit_model_names and
    // model_parameter_counts; the three lists must stay in step.
    static constexpr int32_t model_of_keyword[] = {0, 1, 2, 3, 4, 5};
    const int32_t found = routine_args::exclusive_keyword(arg, model_keywords);
    if (found < 0) raise_error(E_ARGFEW);
    const int32_t model = model_of_keyword[found];
    s_scoped_cell copy, ones, yfit_own;
    // The fit replaces its parameter cell, so it runs on a copy: the caller's start values survive
    // and the copy becomes the result.
    copy.cell.assign(a);
    c_data* weights = keyword(arg, KW_WEIGHTS);
    if (weights && weights->is_defined()) {
        require_real_array(*weights, -(KW_WEIGHTS + 1));
        check_n_elements(*weights, x.n_elements(), -(KW_WEIGHTS + 1));
    } else {
        // Float ones are defined weights: they keep the work type at FLOAT unless DOUBLE is given,
        // and sigma is not scaled by the scatter.
        ones.cell.make_vector(FLOAT, x.n_elements(), true);
        std::fill_n(static_cast<float*>(ones.cell.address()), x.n_elements(), 1.0f);
        weights = &ones.cell;
    }
    // Stricter than c_model, which accepts extra parameters: here the count must match the model
    // exactly.
    if (a.n_elements() != model_parameter_counts[model]) raise_error_arg(E_SIZE, 3);
    s_curvefit c;
    c.x = &x;
    c.y = &y;
    c.weights = weights;
    c.a = &copy.cell;
    c.sigma = keyword(arg, KW_SIGMA);
    c.name = curvefit_model_names[model];
    if (model == 1) {
        const vec xs = doubles_of(x);
        // The geometric model falls back on forward differences as soon as one x is exactly 0.
        c.noderivative = std::find(xs.begin(), xs.end(), 0.0) != xs.end();
    }
    keyword_flag(keyword(arg, KW_DOUBLE), c.double_state);
    c.chisq = keyword(arg, KW_CHISQ);
    c.status = keyword(arg, KW_STATUS);
    c.yerror = keyword(arg, KW_YERROR);
    if (c_data* k = keyword(arg, KW_ITMAX); k && k->is_defined()) {
        c.itmax = to_i4_strict(*k, -(KW_ITMAX + 1));
        if (c.itmax < 1) raise_error_arg(E_RANGE, -(KW_ITMAX + 1));
    }
    if (c_data* k = keyword(arg, KW_TOL); k && k->is_defined()) {
        c.tol = to_f8(*k, -(KW_TOL + 1));
        if (!(c.tol >= 0)) raise_error_arg(E_RANGE, -(KW_TOL + 1));
    }
    c_data* yfit = keyword(arg, KW_YFIT);
    c.result = yfit ? yfit : &yfit_own.cell;
    c_routine_name_scope inner(arg, "SF_CURVEFIT");
    curvefit(arg, c);
    arg.result->move(copy.cell);
}

void sf_gaussfit(c_arg& arg) {
    enum : int32_t { KW_CHISQ, KW_ESTIMATES, KW_MEASURE_ERRORS, KW_NTERMS, KW_SIGMA, KW_YERROR };
    c_routine_name_scope scope(arg, "SF_GAUSSFIT");
    c_data& x = follow(arg.args[0]);
    c_data& y = follow(arg.args[1]);
    require_real_array(x, 1);
    require_real_array(y, 2);
    const int64_t n = x.n_elements();
    check_n_elements(y, n, 2);
    const int32_t type = x.type() == DOUBLE || y.type() == DOUBLE ? DOUBLE : FLOAT;
    const size_t un = static_cast<size_t>(n);
    vec w(un, 1.0);
    if (c_data* e = keyword(arg, KW_MEASURE_ERRORS); e && e->is_defined()) {
        require_real_array(*e, -(KW_MEASURE_ERRORS + 1));
        check_n_elements(*e, n, -(KW_MEASURE_ERRORS + 1));
        w = doubles_of(*e);
        // Errors become inverse variances, so an error of 0.5 weighs 4.
        for (double& v : w) v = 1 / (v * v);
    }
    int32_t nterms = 6;
    if (c_data* k = keyword(arg, KW_NTERMS); k && k->is_defined()) {
        nterms = to_i4_strict(*k, -(KW_NTERMS + 1));
        if (nterms < 3 || nterms > 6) raise_error_arg(E_RANGE, -(KW_NTERMS + 1));
    }
    vec estimates;
    if (c_data* k = keyword(arg, KW_ESTIMATES); k && k->is_defined()) {
        require_real_array(*k, -(KW_ESTIMATES + 1));
        check_n_elements(*k, nterms, -(KW_ESTIMATES + 1));
        estimates = doubles_of(*k);
    }
    const vec xs = doubles_of(x), ys = doubles_of(y);
    vec start(size_t(nterms), 0.0);
    // Start values are guessed when there are no estimates. When only the width is 0, the guess
    // supplies the width and the other estimates are kept.
    if (estimates.empty() || estimates[2] == 0) {
        vec r = ys;
        double constant = 0, slope = 0;
        if (nterms > 3) {
            s_scoped_cell coefficients, fitted, degree;
            // The background is a constant for 4 terms and a straight line for 5 or 6; the
            // quadratic term of a 6-term fit starts at 0.
            degree.cell.set_long(nterms >= 5 ? 1 : 0);
            c_data* pf_args[] = {&x, &y, &degree.cell, &fitted.cell};
            s_scoped_cell status;
            c_arg frame;
            frame.init();
            frame.n_args = 4;
            frame.args = pf_args;
            c_data* pf_keywords[9] = {};
            pf_keywords[5] = &status.cell;  // STATUS: a singular background fit starts from 0
            frame.n_keywords = 9;
            frame.keywords = pf_keywords;
            frame.result = &coefficients.cell;
            frame.heap = arg.heap;
            frame.session = arg.session;
            frame.machine = arg.machine;
            status.cell.set_storage_kind(0);
            sf_poly_fit(frame);
            // If the background fit gives no values, the guess goes on with the raw data and a
            // background of 0.
            if (coefficients.cell.is_defined() && fitted.cell.is_defined()) {
                const vec c = doubles_of(coefficients.cell), bg = doubles_of(fitted.cell);
                constant = c[0];
                if (c.size() > 1) slope = c[1];
                for (size_t i = 0; i < un; ++i) r[i] = ys[i] - bg[i];
            }
        }
        size_t big = 0, small = 0;
        for (size_t i = 1; i < un; ++i) {
            if (r[i] > r[big]) big = i;
            if (r[i] < r[small]) small = i;
        }
        // The extremum farther from 0 wins, so a dip can be fitted as well as a peak; a tie goes
        // to the minimum.
        size_t peak = std::fabs(r[big]) > std::fabs(r[small]) ? big : small;
        // A peak at either end moves one point inward, which, with three or more points, leaves a
        // neighbour on each side.
        if (peak == 0) peak = 1;
        if (peak + 1 == un) peak = un - 2;
        const double edge = std::fabs(r[peak]) / 2.718281828459045;
        size_t j = peak;
        // Walks outward on both sides at once until either side falls to 1/e of the peak height or
        // nears the end of the data. With a peak of 10 the limit is about 3.68, so neighbours of 7
        // and 6 are passed and a 3 stops the walk. The distance in x to the right-hand point is
        // the width.
        for (size_t k = 0;; ++k) {
            j = peak + k;
            const int64_t l = int64_t(peak) - int64_t(k);
            if (j + 1 >= un || l <= 0 || std::fabs(r[j]) <= edge || std::fabs(r[size_t(l)]) <= edge) break;
        }
        start[0] = r[peak];
        start[1] = xs[peak];
        start[2] = std::fabs(xs[peak] - xs[j]);
        if (nterms >= 4) start[3] = constant;
        if (nterms >= 5) start[4] = slope;
        if (!estimates.empty()) {
            const double width = start[2];
            start = estimates;
            start[2] = width;
        }
    } else {
        start = estimates;
    }
    s_scoped_cell ycell, wcell, acell, curve;
    put_real_array(&ycell.cell, DOUBLE, ys, int64_t(ys.size()));
    // Double weights make curvefit() work in double even for float data; the outputs are narrowed
    // afterwards.
    put_real_array(&wcell.cell, DOUBLE, w, int64_t(w.size()));
    put_real_array(&acell.cell, DOUBLE, start, int64_t(start.size()));
    s_curvefit c;
    c.x = &x;
    c.y = &ycell.cell;
    c.weights = &wcell.cell;
    c.a = &acell.cell;
    c.sigma = keyword(arg, KW_SIGMA);
    c.chisq = keyword(arg, KW_CHISQ);
    c.yerror = keyword(arg, KW_YERROR);
    c.name = "GAUSS_FUNCT";
    c.result = &curve.cell;
    {
        c_routine_name_scope inner(arg, "SF_CURVEFIT");
        curvefit(arg, c);
    }
    // Float input gets float output, so everything the fit wrote in double is rewritten in place,
    // before the parameters are moved to the caller.
    if (type == FLOAT) {
        for (c_data* cell : {&curve.cell, &acell.cell, c.sigma}) {
            if (!cell || !cell->is_defined()) continue;
            const vec v = doubles_of(*cell);
            if (cell->is_array()) put_real_array(cell, FLOAT, v, int64_t(v.size()));
            else put_real_scalar(cell, FLOAT, v[0]);
        }
        for (c_data* cell : {c.chisq, c.yerror})
            if (cell && cell->is_defined()) put_real_scalar(cell, FLOAT, to_f8(*cell, 0));
    }
    // The fitted parameters are handed over only if the third argument is a variable other than
    // the result cell.
    if (arg.n_args > 2 && arg_is_other_variable(arg.args[2], arg.result)) follow(arg.args[2]).move(acell.cell);
    arg.result->move(curve.cell);
}

}  // namespace tl
