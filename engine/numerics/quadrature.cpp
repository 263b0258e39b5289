/*
 * Integrates a user function between two limits by refining a rule until successive estimates
 * agree. The entry points hand a scheme to integrate, which validates the arguments, copies the
 * limits and runs the scheme for each pair of elements. The closed schemes share one routine that
 * halves the step; the open one cuts the step in three and may change the variable first.
 * Evaluations go through c_numint, whose cells and current limit are reused, so one integral
 * finishes before the next begins. A scheme that does not converge raises an error instead of
 * returning its last estimate.
 */
#include "numerics/quadrature.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "numerics/operand_walk.h"
#include "numerics/user_function.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tl {

// The three tables agree slot by slot as far as each one goes, so a single enum indexes them: eps
// is slot 1 throughout, and k is slot 3 where it exists.
const char* const kw_qsimp[] = {"double", "eps", "jmax", nullptr};
const char* const kw_qromb[] = {"double", "eps", "jmax", "k", nullptr};
const char* const kw_qromo[] = {"double", "eps", "jmax", "k", "midexp", "midinf", "midpnt", "midsql", "midsqu", nullptr};

namespace {

using routine_args::follow;
using routine_args::keyword;

enum : int32_t { KW_DOUBLE, KW_EPS, KW_JMAX, KW_K, KW_MIDEXP, KW_MIDINF, KW_MIDPNT, KW_MIDSQL, KW_MIDSQU };

// QROMO's changes of variable, in the order of their keywords.
enum e_open_rule : int32_t { RULE_MIDEXP, RULE_MIDINF, RULE_MIDPNT, RULE_MIDSQL, RULE_MIDSQU };
// Kept in e_open_rule order, because the index found here is cast straight to the rule: KW_MIDSQL
// sits at index 3, which is RULE_MIDSQL.
constexpr int32_t open_rule_keywords[] = {KW_MIDEXP, KW_MIDINF, KW_MIDPNT, KW_MIDSQL, KW_MIDSQU};

// Neville's scheme: the polynomial through (x[j], y[j]) evaluated at 0; work holds count values.
double extrapolate_to_zero(const double* x, const double* y, int32_t count, double* work) {
    for (int32_t j = 0; j < count; ++j) work[j] = y[j];
    // Each pass overwrites work from the front, so work[j + 1] still holds the lower-order value
    // when it is read. Through (4, 6) and (1, 3) the result is (4 * 3 - 1 * 6) / (4 - 1) = 2. The
    // x values must be distinct.
    for (int32_t m = 1; m < count; ++m)
        for (int32_t j = 0; j < count - m; ++j)
            work[j] = (x[j] * work[j + 1] - x[j + m] * work[j]) / (x[j] - x[j + m]);
    return work[0];
}

[[noreturn]] void too_many_steps() { raise_error_text(E_INTERN, "Too many steps."); }

// The integrand: the user function called with a FLOAT or DOUBLE scalar abscissa.
class c_numint {
public:
    c_numint(c_machine& m, int32_t index, bool dbl)
        : machine(m), function(index), is_double(dbl), tiny(dbl ? 1e-16 : 5e-7) {}

    // In FLOAT work the function sees x rounded to float, although the sums around it are kept in
    // double.
    double eval(double x) {
        if (is_double) argument.cell.set_double(x);
        else argument.cell.set_float(float(x));
        c_data* values[] = {&argument.cell};
        evaluate_function(machine, function, 1, values, result.cell);
        return integrand_value(result.cell);
    }

    // The closed scheme on the trapezoid rule; k = 0 gives Simpson's rule.
    double romberg(double a, double b, double eps, int32_t jmax, int32_t k) {
        // jmax may be as large as 31, so a row needs entries 0 to 31.
        double rows[2][32];
        double* r = rows[0];
        double* s = rows[1];
        double h = b - a;
        r[0] = (eval(a) + eval(b)) * h / 2;
        int64_t points = 1;
        for (int32_t i = 1; i <= jmax; ++i) {
            double sum = 0;
            // Samples the midpoints of the current intervals; the trapezoid value at half the step
            // is then the mean of the old value and h * sum. For x * x over 0 to 1 the first pass
            // turns 0.5 into (0.5 + 0.25) / 2 = 0.375.
            for (int64_t j = 0; j < points; ++j) sum += eval(a + h / 2 + double(j) * h);
            s[0] = (r[0] + h * sum) / 2;
            const int32_t m = k != 0 ? i : 1;
            double four = 1;
            // Each column cancels the next even power of the step in the error. Continuing the
            // example, 0.375 + (0.375 - 0.5) / 3 gives 1/3.
            for (int32_t j = 1; j <= m; ++j) {
                four *= 4;
                s[j] = s[j - 1] + (s[j - 1] - r[j - 1]) / (four - 1);
            }
            if (m >= k) {
                const double v = s[m];
                // Written as a product, so an integral of 0 that did not change passes without a
                // division. A NaN never passes and ends in the error below.
                if (std::fabs(v) * eps >= std::fabs(v - r[m - 1])) return v;
            }
            h /= 2;
            points *= 2;
            std::swap(r, s);
        }
        too_many_steps();
    }

    // The open midpoint scheme on the rule's integrand, extrapolated to zero step.
    double romberg_open(e_open_rule rule, double a, double b, double eps, int32_t jmax, int32_t k) {
        double hs[21], est[21], c[21];
        // The extrapolation variable is the step squared, since the midpoint rule's error runs in
        // even powers of the step.
        hs[0] = (b - a) * (b - a);
        est[0] = (b - a) * integrand(rule, (a + b) / 2);
        int64_t n = 1;
        double del = (b - a) / 3;
        for (int32_t i = 1; i <= jmax; ++i) {
            double sum = 0;
            for (int64_t j = 0; j < n; ++j) {
                // Cutting a cell in three keeps its old midpoint, so two new points per cell are
                // enough: over 0 to 1 the first estimate uses 1/2 and the next adds 1/6 and 5/6.
                const double x = a + del / 2 + 3 * del * double(j);
                sum += integrand(rule, x) + integrand(rule, x + 2 * del);
            }
            est[i] = est[i - 1] / 3 + del * sum;
            hs[i] = del * del;
            if (i >= k) {
                // The value at zero step through the points k..i, and through k + 1..i.
                const int32_t count = i - k + 1;
                const double v = extrapolate_to_zero(hs + k, est + k, count, c);
                // At i = k there is one point and no second estimate, so v serves as its own
                // error, which passes for v = 0 or an eps of at least 1. Afterwards the error is
                // the change made by leaving out the coarsest point.
                const double err = count == 1 ? v : v - extrapolate_to_zero(hs + k + 1, est + k + 1, count - 1, c);
                if (std::fabs(v) * eps >= std::fabs(err)) return v;
            }
            n *= 3;
            del /= 3;
        }
        too_many_steps();
    }

    double integrate_open(e_open_rule rule, double a, double b, double eps, int32_t jmax, int32_t k) {
        switch (rule) {
        // With x = 1 / t the limits swap: 1 to 4 becomes 0.25 to 1. Both limits must be nonzero
        // and of one sign.
        case RULE_MIDINF: return romberg_open(rule, 1 / b, 1 / a, eps, jmax, k);
        // With t = exp(-x) an infinite upper limit becomes t = 0, so b is not used.
        case RULE_MIDEXP: return romberg_open(rule, 0, std::exp(-a), eps, jmax, k);
        // limit has to be set before the call, because integrand reads it. With x = a + t * t the
        // limits 1 and 5 become 0 and 2; b must not lie below a.
        case RULE_MIDSQL: limit = a; return romberg_open(rule, 0, std::sqrt(b - a), eps, jmax, k);
        case RULE_MIDSQU: limit = b; return romberg_open(rule, 0, std::sqrt(b - a), eps, jmax, k);
        default: return romberg_open(rule, a, b, eps, jmax, k);
        }
    }

private:
    // Returns f(x) times |dx/dt| for the rule's substitution, so it must stay paired with the
    // limits chosen in integrate_open.
    double integrand(e_open_rule rule, double t) {
        switch (rule) {
        case RULE_MIDINF: return eval(1 / t) / (t * t);
        case RULE_MIDEXP: return eval(-std::log(t)) / t;
        // The floor on t * t holds the abscissa off the limit, where the function may be singular,
        // even when t * t is very small.
        case RULE_MIDSQL: return 2 * t * eval(limit + std::max(tiny, t * t));
        case RULE_MIDSQU: return 2 * t * eval(limit - std::max(tiny, t * t));
        default: return eval(t);
        }
    }

    s_scoped_cell argument, result;
    c_machine& machine;
    int32_t function;
    bool is_double;
    double tiny;
    double limit = 0;
};

enum e_scheme { SCHEME_SIMPSON, SCHEME_ROMBERG, SCHEME_OPEN };

void require_real(c_data& cell, int32_t p) {
    if (!cell.is_defined()) raise_error_arg(E_UNDEF, p);
    check_pod(cell, p);
}

void integrate(c_arg& arg, e_scheme scheme, const char* routine_name) {
    c_routine_name_scope scope(arg, routine_name);
    const bool has_b = arg.n_args >= 3;
    c_data& a_cell = follow(arg.args[1]);
    require_real(a_cell, 2);
    if (has_b) require_real(follow(arg.args[2]), 3);
    const int32_t function = resolve_name_argument(arg, follow(arg.args[0]), 1);

    double eps = 0;
    bool eps_given = false;
    int32_t jmax = scheme == SCHEME_OPEN ? 14 : 20;
    int32_t k = 5;
    e_open_rule rule = RULE_MIDPNT;
    if (arg.n_keywords > 0 && arg.keywords) {
        if (c_data* e = keyword(arg, KW_EPS); e && e->is_defined()) {
            eps = to_f8(*e, -(KW_EPS + 1));
            // The negated comparison refuses a NaN as well as zero and negative values.
            if (!(eps > 0)) raise_error_arg(E_POSNUM, -(KW_EPS + 1));
            eps_given = true;
        }
        if (c_data* j = keyword(arg, KW_JMAX); j && j->is_defined()) {
            jmax = to_i4_strict(*j, -(KW_JMAX + 1));
            // The upper bounds match the fixed arrays: 32 entries per row in romberg, 21 per array
            // in romberg_open. Raising one means enlarging the other.
            if (jmax < 1 || jmax > (scheme == SCHEME_OPEN ? 20 : 31)) raise_error_arg(E_RANGE, -(KW_JMAX + 1));
        }
        if (scheme != SCHEME_SIMPSON)
            if (c_data* kc = keyword(arg, KW_K); kc && kc->is_defined()) {
                k = to_i4_strict(*kc, -(KW_K + 1));
                if (k < 1) raise_error_arg(E_POSNUM, -(KW_K + 1));
            }
        if (scheme == SCHEME_OPEN) {
            const int32_t found = routine_args::exclusive_keyword(arg, open_rule_keywords);
            if (found >= 0) rule = e_open_rule(found);
        }
    }
    if (scheme == SCHEME_OPEN) {
        if (rule == RULE_MIDEXP && has_b) raise_error(E_ARGMANY);
        if (rule != RULE_MIDEXP && !has_b) raise_error(E_ARGFEW);
    }

    s_operand_pair walk;
    if (routine_args::flag(arg, KW_DOUBLE)) walk.result_type = DOUBLE;
    // The limits are walked from copies of their own: the integrand may reassign the variables
    // that hold them.
    s_scoped_cell lower, upper;
    lower.cell.assign(a_cell);
    walk.push(lower.cell);
    if (has_b) {
        upper.cell.assign(follow(arg.args[2]));
    } else {
        // Reached with MIDEXP, which ignores this value. A FLOAT scalar changes neither the result
        // type nor the shape.
        upper.cell.set_float(1e38f);
    }
    walk.push(upper.cell);
    const int32_t type = walk.result_type;
    const bool dbl = type == DOUBLE;
    int32_t sa = 0, sb = 0;
    const void* av = walk.data(0, type, sa);
    const void* bv = walk.data(1, type, sb);
    void* out = walk.make_result();
    // The default tolerance waits until both limits are pushed, since either of them can turn the
    // type into DOUBLE.
    if (!eps_given) eps = dbl ? 1e-12 : 1e-6;
    c_numint integrator(routine_args::machine_of(arg), function, dbl);
    const int64_t count = walk.elements();
    for (int64_t i = 0; i < count; ++i) {
        // A scalar limit has step 0, so its one element is read again for each i.
        const double a = dbl ? static_cast<const double*>(av)[i * sa] : static_cast<const float*>(av)[i * sa];
        const double b = dbl ? static_cast<const double*>(bv)[i * sb] : static_cast<const float*>(bv)[i * sb];
        double v = 0;
        switch (scheme) {
        case SCHEME_SIMPSON: v = integrator.romberg(a, b, eps, jmax, 0); break;
        case SCHEME_ROMBERG: v = integrator.romberg(a, b, eps, jmax, k); break;
        case SCHEME_OPEN: v = integrator.integrate_open(rule, a, b, eps, jmax, k); break;
        }
        if (dbl) static_cast<double*>(out)[i] = v;
        else static_cast<float*>(out)[i] = float(v);
    }
    walk.finish(*arg.result);
}

}  // namespace

void sf_qsimp(c_arg& arg) { integrate(arg, SCHEME_SIMPSON, "SF_QSIMP"); }
void sf_qromb(c_arg& arg) { integrate(arg, SCHEME_ROMBERG, "SF_QROMB"); }
void sf_qromo(c_arg& arg) { integrate(arg, SCHEME_OPEN, "SF_QROMO"); }

}  // namespace tl
