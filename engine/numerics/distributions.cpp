/*
 * Computes cumulative probabilities and upper-tail cut-offs for four distributions, element by
 * element, with Boost.Math doing the numerical work. The one- and two-operand routines put their
 * scalar kernels into shared function slots and let the generic operator drivers do the looping,
 * while the three-operand F routines walk their operands in a loop of their own. Both routes end
 * in the same pair of double-precision functions, which pass NaN through, check ranges and turn a
 * failed computation into an error.
 */
#include "numerics/distributions.h"

#include "convert/cell_access.h"
#include "convert/value_compare.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/tpool_plan.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "numerics/boost_policy.h"
#include "numerics/operand_walk.h"
#include "numerics/transcendental_tables.h"
#include "ops/bin_op_driver.h"
#include "ops/driver_helpers.h"
#include "ops/float_fn_slots.h"
#include "ops/op_context.h"
#include "ops/una_op_driver.h"

// The F quantile's inverse incomplete beta sets its second output on every path, which GCC's
// flow analysis cannot see through.
#pragma GCC diagnostic push
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#pragma GCC diagnostic pop

#include <cmath>
#include <cstdint>
#include <limits>

namespace tl {

namespace {

using routine_args::follow;
using routine_args::keyword;
namespace bm = boost::math;

using namespace transcendental_tables;
using e_dist = e_distribution;

// Slack for the rounding in 1 - P when p and q are added up again.
constexpr double sum_tolerance = 3 * std::numeric_limits<double>::epsilon();

// Written as !(a > 0) so that a comparison that fails for any reason raises. The callers return
// early on NaN, so what arrives here is zero, negative or valid. The normal distribution takes no
// parameters, and b is looked at only for F.
void check_params(e_dist d, double a, double b) {
    if (d == DIST_NORMAL) return;
    if (!(a > 0)) raise_error_arg(E_RANGE, AT_PARAM1);
    if (d == DIST_F && !(b > 0)) raise_error_arg(E_RANGE, AT_PARAM2);
}

// Each Boost distribution is a type of its own, so f has to be a generic callable that is
// instantiated for all four. The switch default serves F.
template <class F>
double with_dist(e_dist d, double a, double b, F&& f) {
    switch (d) {
    case DIST_NORMAL: return f(bm::normal_distribution<double, boost_policy>(0.0, 1.0));
    case DIST_CHISQR: return f(bm::chi_squared_distribution<double, boost_policy>(a));
    case DIST_T: return f(bm::students_t_distribution<double, boost_policy>(a));
    default: return f(bm::fisher_f_distribution<double, boost_policy>(a, b));
    }
}

// A non-finite answer from finite operands is the library's failure to find one.
double checked(e_dist d, double v, bool finite_operands) {
    // An infinite operand may rightly give a non-finite answer, so only finite operands lead to
    // the error.
    if (finite_operands && !std::isfinite(v)) raise_error_text(E_FAILED, distribution_table[d].failure_text);
    return v == 0 ? 0.0 : v;  // no negative zero at the centre of the t distribution
}

template <e_dist D>
double cvf_f8(double big_p, double a, double b) {
    if (std::isnan(big_p) || std::isnan(a) || std::isnan(b)) return std::nan("");
    const double p = 1 - big_p, q = big_p;
    // closed_p decides whether P = 1, which makes p = 0, is accepted. P = 0 is refused by the q
    // test below in either case.
    const bool p_ok = distribution_table[D].closed_p ? (p >= 0 && p <= 1) : (p > 0 && p <= 1);
    if (!p_ok) raise_error_arg(E_RANGE, AT_OPERAND);
    if (!(q > 0 && q <= 1)) raise_error_arg(E_RANGE, AT_OPERAND);
    check_params(D, a, b);
    if (std::fabs(p + q - 1) > sum_tolerance) raise_error_text(E_FAILED, distribution_table[D].failure_text);
    // The quantile is taken from q through complement and not from p. For P = 1e-20, p rounds to
    // exactly 1 and the small tail would be lost, whereas q still holds it.
    const double v = with_dist(D, a, b, [q](const auto& dist) { return bm::quantile(bm::complement(dist, q)); });
    return checked(D, v, std::isfinite(big_p) && std::isfinite(a) && std::isfinite(b));
}

// The result is the cumulative probability from cdf, not a density: x = 0 on the normal
// distribution gives 0.5. The NaN test must stay first, because !(x >= 0) is also true for NaN and
// would raise instead of passing it through.
template <e_dist D>
double pdf_f8(double x, double a, double b) {
    if (std::isnan(x) || std::isnan(a) || std::isnan(b)) return std::nan("");
    if (distribution_table[D].closed_p && !(x >= 0)) raise_error_arg(E_RANGE, AT_OPERAND);
    check_params(D, a, b);
    const double v = with_dist(D, a, b, [x](const auto& dist) { return bm::cdf(dist, x); });
    return checked(D, v, std::isfinite(x) && std::isfinite(a) && std::isfinite(b));
}

// Element kernels for the generic loops: FLOAT through DOUBLE, rounded.
template <e_dist D, bool Cvf>
double kernel1_f8(double x) {
    return Cvf ? cvf_f8<D>(x, 0, 0) : pdf_f8<D>(x, 0, 0);
}
template <e_dist D, bool Cvf>
float kernel1_f4(float x) {
    return static_cast<float>(kernel1_f8<D, Cvf>(x));
}
template <e_dist D, bool Cvf>
double kernel2_f8(double x, double a) {
    return Cvf ? cvf_f8<D>(x, a, 0) : pdf_f8<D>(x, a, 0);
}
template <e_dist D, bool Cvf>
float kernel2_f4(float x, float a) {
    return static_cast<float>(kernel2_f8<D, Cvf>(x, a));
}

// The loops raise from inside and must name the first failing element in storage order, so they
// stay on the calling thread.
class c_one_thread_scope {
public:
    // The previous thread count is put back by the destructor, so it is also restored when an
    // element raises an exception out of the loop.
    c_one_thread_scope() : saved_(tpool_threads_in_use()) { tpool_set_threads_in_use(1); }
    ~c_one_thread_scope() { tpool_set_threads_in_use(saved_); }
    c_one_thread_scope(const c_one_thread_scope&) = delete;
    c_one_thread_scope& operator=(const c_one_thread_scope&) = delete;

private:
    int32_t saved_;
};

void require_pod(c_data& cell, int32_t position) {
    require_defined(cell.flags, position);
    check_pod(cell, position);
}

template <e_dist D, bool Cvf>
void run_one_operand(c_arg& arg, const char* name) {
    c_routine_name_scope scope(arg, name);
    c_data& x = follow(arg.args[0]);
    require_pod(x, 1);
    // All instantiations share these slots, so each call must install its own kernels before it
    // enters the driver; otherwise the driver would run those of an earlier routine.
    float_fn_slots.una_real_f4 = kernel1_f4<D, Cvf>;
    float_fn_slots.una_real_f8 = kernel1_f8<D, Cvf>;
    c_one_thread_scope one_thread;
    una_real_fn(op_context(arg.machine), x, *arg.result, 0);
}

template <e_dist D, bool Cvf>
void run_two_operands(c_arg& arg, const char* name) {
    c_routine_name_scope scope(arg, name);
    c_data& x = follow(arg.args[0]);
    c_data& df = follow(arg.args[1]);
    require_pod(x, 1);
    require_pod(df, 2);
    // Declared outside the branch so that the cell handed to the promotion is still alive when the
    // driver reads the pair.
    s_scoped_cell scratch;
    c_data* pair[2] = {&x, &df};
    int32_t state = 0;
    keyword_flag(keyword(arg, 0), state);
    if (state == 1) promote_pair_double(pair, scratch.cell);
    float_fn_slots.bin_real_f4 = kernel2_f4<D, Cvf>;
    float_fn_slots.bin_real_f8 = kernel2_f8<D, Cvf>;
    c_one_thread_scope one_thread;
    bin_real_fn(op_context(arg.machine), *pair[0], *pair[1], *arg.result);
}

template <bool Cvf>
void run_f(c_arg& arg, const char* name) {
    c_routine_name_scope scope(arg, name);
    // All three operands are checked before the first is pushed, so a bad third argument raises
    // before any walking starts.
    for (int32_t i = 0; i < 3; ++i) require_pod(follow(arg.args[i]), i + 1);
    s_operand_triple walk;
    for (int32_t i = 0; i < 3; ++i) walk.push(follow(arg.args[i]));
    // Each operand advances by its own step. With a step of 0 the index i * s stays 0, and one
    // value serves all elements.
    int32_t s0, s1, s2;
    const double* v = static_cast<const double*>(walk.data(0, DOUBLE, s0));
    const double* a = static_cast<const double*>(walk.data(1, DOUBLE, s1));
    const double* b = static_cast<const double*>(walk.data(2, DOUBLE, s2));
    void* out = walk.make_result();
    const int64_t n = walk.elements();
    const bool dbl = walk.result_type == DOUBLE;
    for (int64_t i = 0; i < n; ++i) {
        // The operands are read as double whatever the result type is; a FLOAT result is narrowed
        // only when it is stored.
        const double r = Cvf ? cvf_f8<DIST_F>(v[i * s0], a[i * s1], b[i * s2]) : pdf_f8<DIST_F>(v[i * s0], a[i * s1], b[i * s2]);
        if (dbl) static_cast<double*>(out)[i] = r;
        else static_cast<float*>(out)[i] = static_cast<float>(r);
    }
    walk.finish(*arg.result);
}

}  // namespace

// In these entry points the template flag true selects the cut-off and false the cumulative
// probability.
void sf_gauss_cvf(c_arg& arg) { run_one_operand<DIST_NORMAL, true>(arg, "SF_GAUSS_CVF"); }
void sf_gauss_pdf(c_arg& arg) { run_one_operand<DIST_NORMAL, false>(arg, "SF_GAUSS_PDF"); }
void sf_chisqr_cvf(c_arg& arg) { run_two_operands<DIST_CHISQR, true>(arg, "SF_CHISQR_CVF"); }
void sf_chisqr_pdf(c_arg& arg) { run_two_operands<DIST_CHISQR, false>(arg, "SF_CHISQR_PDF"); }
void sf_t_cvf(c_arg& arg) { run_two_operands<DIST_T, true>(arg, "SF_T_CVF"); }
void sf_t_pdf(c_arg& arg) { run_two_operands<DIST_T, false>(arg, "SF_T_PDF"); }
void sf_f_cvf(c_arg& arg) { run_f<true>(arg, "SF_F_CVF"); }
void sf_f_pdf(c_arg& arg) { run_f<false>(arg, "SF_F_PDF"); }

}  // namespace tl
