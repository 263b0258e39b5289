/*
 * Evaluates special functions element by element and leaves the answer in the call frame's result
 * cell. The Bessel, beta and incomplete gamma routines install kernels in the shared
 * float_fn_slots table and then hand their two operands to a generic driver. The incomplete beta,
 * Voigt, exponential integral and Legendre routines loop here over an operand walker: push the
 * operands, settle the result type, fetch typed data, make the result, fill it, finish. Laguerre
 * and factorial size their own result cell and move it into the frame at the end.
 */
#include "numerics/transcendental_routines.h"

#include "convert/cell_access.h"
#include "convert/value_compare.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "numerics/boost_policy.h"
#include "numerics/cerf_calls.h"
#include "numerics/operand_walk.h"
#include "numerics/transcendental_core.h"
#include "numerics/transcendental_tables.h"
#include "ops/bin_op_driver.h"
#include "ops/driver_helpers.h"
#include "ops/float_fn_slots.h"
#include "ops/op_context.h"

#include <boost/math/special_functions/bessel.hpp>
#include <boost/math/special_functions/expint.hpp>
#include <boost/math/special_functions/legendre.hpp>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tl {

// In each of these lists a name's position is the slot number passed to keyword() or flag(), and a
// null pointer ends the list. Reordering a list means changing the matching KW_ enum or literal
// slot in its routine.
const char* const kw_bessel[] = {"double", "iter", nullptr};
const char* const kw_double_only[] = {"double", nullptr};
const char* const kw_expint[] = {"double", "eps", "iter", "itmax", nullptr};
const char* const kw_laguerre[] = {"coefficients", "double", nullptr};
const char* const kw_factorial[] = {"stirling", "ul64", nullptr};

namespace {

using routine_args::follow;
using routine_args::keyword;
namespace me = math_elements;

// A normalised Gaussian of standard deviation 1/sqrt(2) is exp(-u*u)/sqrt(pi); multiplying by
// sqrt_pi takes that factor out again. sf_voigt uses the two constants together for this reason.
constexpr double sqrt_pi = 1.7724538509055159;
constexpr double inv_sqrt2 = 0.7071067811865475;

using transcendental_tables::exact_factorials;

// ---- Bessel functions ----

enum e_bessel : int32_t { BESSEL_I, BESSEL_J, BESSEL_K, BESSEL_Y };

// Kind is a compile-time constant, so each instance contains one Boost call only. cyl_neumann is
// the function of the second kind, Y.
template <int32_t Kind>
double bessel_series(double n, double x) {
    if constexpr (Kind == BESSEL_I) return boost::math::cyl_bessel_i(n, x, boost_policy());
    else if constexpr (Kind == BESSEL_J) return boost::math::cyl_bessel_j(n, x, boost_policy());
    else if constexpr (Kind == BESSEL_K) return boost::math::cyl_bessel_k(n, x, boost_policy());
    else return boost::math::cyl_neumann(n, x, boost_policy());
}

// Some of Boost's branches raise the invalid-operation or overflow flag on the way to a finite
// value; as with the C library's functions, only a NaN result may leave the first raised and only
// an infinite one the second.
template <int32_t Kind>
double bessel_value(double n, double x) {
    // Flags that were already up belong to earlier work, perhaps an earlier element, and must
    // survive this call.
    const int raised_before = std::fetestexcept(FE_INVALID | FE_OVERFLOW);
    const double v = bessel_series<Kind>(n, x);
    // A finite value marks both flags as spurious, an infinite one only the invalid flag, a NaN
    // neither. The mask then spares whatever was raised beforehand.
    int spurious = 0;
    if (!std::isnan(v)) spurious |= FE_INVALID;
    if (std::isfinite(v)) spurious |= FE_OVERFLOW;
    spurious &= ~raised_before;
    if (spurious) std::feclearexcept(spurious);
    return v;
}

// n equals its truncation to a 32-bit integer (NaN and values past the range do not).
template <class V>
bool integral_order(V n) {
    // The range tests come first because converting an out-of-range value to int32_t is undefined.
    // The upper bound is 2^31 with a strict comparison, since 2^31 - 1 has no exact FLOAT form.
    return n >= V(-2147483648.0) && n < V(2147483648.0) && n == V(static_cast<int32_t>(n));
}

// The order and sign rules, tested in the operand's precision; the value comes from Boost in
// DOUBLE. Every failure is the same range error about the value X, so it does not matter which
// pool part reports it.
template <int32_t Kind, class V>
V bessel_kernel(V x, V n) {
    if constexpr (Kind == BESSEL_I || Kind == BESSEL_J) {
        if (n < 0) return V(0);
        if (x < 0) {
            // For negative x these functions are real only at whole orders. There f(n, -x) is f(n,
            // x) times (-1)^n: order 3 at -2 is computed at 2 and negated, order 4 at -2 is
            // returned unchanged.
            if (!integral_order(n)) raise_error_arg(E_RANGE, 1);
            const double v = bessel_value<Kind>(double(n), -double(x));
            return static_cast<V>((static_cast<int32_t>(n) & 1) ? -v : v);
        }
    } else {
        // This must precede the sign tests, which a NaN would pass through to Boost. K and Y
        // answer 0 for a NaN x.
        if (std::isnan(x)) return V(0);
        if (x < 0) raise_error_arg(E_RANGE, 1);
        // Both functions diverge at zero, K upwards and Y downwards. The test stands before the
        // one on the order, so x = 0 gives an infinity even for a negative order.
        if (x == 0) return Kind == BESSEL_K ? std::numeric_limits<V>::infinity() : -std::numeric_limits<V>::infinity();
        if (n < 0) return V(0);
    }
    const double v = bessel_value<Kind>(double(n), double(x));
    // Whatever NaN came back is replaced by one fixed quiet NaN before it is narrowed.
    return static_cast<V>(std::isnan(v) ? std::nan("") : v);
}

// keyword_flag into `state` from `start`; 1 raises the pair to DOUBLE through `scratch`.
void promote_if_double(c_arg& arg, int32_t slot, int32_t start, c_data** pair, c_data& scratch) {
    // States other than 1 leave the pair alone, so clearing DOUBLE never lowers the precision of
    // an operand here.
    int32_t state = start;
    keyword_flag(keyword(arg, slot), state);
    if (state == 1) promote_pair_double(pair, scratch);
}

template <int32_t Kind>
void run_bessel(c_arg& arg, const char* name) {
    c_routine_name_scope scope(arg, name);
    c_data& x = follow(arg.args[0]);
    require_defined(x.flags, 1);
    check_num_or_string(x, 1);
    // A missing order counts as order 0. The cell is a local of this function because the pair
    // points at it until the driver returns.
    c_data zero;
    zero.set_float(0.0f);
    c_data& n = arg.n_args > 1 ? follow(arg.args[1]) : zero;
    if (arg.n_args > 1) {
        require_defined(n.flags, 2);
        check_num_or_string(n, 2);
    }
    s_scoped_cell scratch;
    // Promotion may redirect these pointers, so the driver is given *pair[0] and *pair[1] rather
    // than x and n. The scratch cell has to stay alive until the driver is done.
    c_data* pair[2] = {&x, &n};
    promote_if_double(arg, 0, -1, pair, scratch.cell);
    // sf_igamma writes to these same two slots, so they are set on each call, directly before the
    // driver; otherwise it would run the kernel of the previous routine.
    float_fn_slots.bin_real_f4 = bessel_kernel<Kind, float>;
    float_fn_slots.bin_real_f8 = bessel_kernel<Kind, double>;
    bin_real_fn(op_context(arg.machine), *pair[0], *pair[1], *arg.result);
}

// ---- element loops of their own ----

// Operands checked defined and integer or real at positions 1, 2, ...
void require_pod(c_data& cell, int32_t position) {
    require_defined(cell.flags, position);
    check_pod(cell, position);
}

template <class V>
void store_elements(void* out, int64_t i, double v) {
    static_cast<V*>(out)[i] = static_cast<V>(v);
}

// Values are computed in DOUBLE and narrowed only here. Every type other than DOUBLE is written as
// FLOAT, so the output array must have one of those two types.
void store_value(int32_t type, void* out, int64_t i, double v) {
    if (type == DOUBLE) store_elements<double>(out, i, v);
    else store_elements<float>(out, i, v);
}

// The order of the tests matters. Once m is known to be non-negative, l < m also covers each
// negative l, so the code below sees 0 <= m <= l. It also means that l < m gives 0 even when x
// lies outside [-1, 1].
double legendre_value(double x, int32_t l, int32_t m) {
    if (m < 0) raise_error_arg(E_RANGE, 3);
    if (l < m) return 0;
    // Written as a negation so that a NaN x is refused too.
    if (!(x >= -1 && x <= 1)) raise_error_arg(E_RANGE, 1);
    // Low degrees with m = 0 use the explicit polynomials in nested form. For l = 3 and x = 0.5,
    // x2 is 0.25 and the result is 0.5 * (1.25 - 3) / 2 = -0.4375.
    if (m == 0 && l <= 5) {
        const double x2 = x * x;
        switch (l) {
        case 0: return 1;
        case 1: return x;
        case 2: return (3 * x2 - 1) / 2;
        case 3: return x * (5 * x2 - 3) / 2;
        case 4: return ((35 * x2 - 30) * x2 + 3) / 8;
        default: return x * ((63 * x2 - 70) * x2 + 15) / 8;
        }
    }
    return boost::math::legendre_p(l, m, x, boost_policy());
}

// Order 0 has the closed form exp(-x)/x, and order 1 diverges at zero, so neither case goes to
// Boost. The cast to unsigned relies on sf_expint having refused negative n; without that, -1
// would become a huge order.
double expint_value(int32_t n, double x) {
    if (n == 0) return std::exp(-x) / x;
    if (x == 0 && n == 1) return std::numeric_limits<double>::infinity();
    return boost::math::expint(static_cast<unsigned>(n), x, boost_policy());
}

// DOUBLE state for float_result_type: +1 set true, -1 set false, 0 absent.
int32_t double_state_of(c_arg& arg, int32_t slot) {
    // Starting from -1 lets an absent keyword be told from a cleared one: -1 becomes 0, 0 becomes
    // -1 and 1 stays 1.
    int32_t state = -1;
    keyword_flag(keyword(arg, slot), state);
    return state < 0 ? 0 : (state ? 1 : -1);
}

// ULONG64 of a DOUBLE value; NaN and values past the range give the largest ULONG64.
uint64_t to_u64_saturated(double v) {
    // The bound is 2^64, which a DOUBLE holds exactly while 2^64 - 1 it does not. Converting
    // anything outside this range would be undefined, and a NaN fails both comparisons.
    if (v >= 0 && v < 18446744073709551616.0) return static_cast<uint64_t>(v);
    return UINT64_MAX;
}

}  // namespace

void sf_beseli(c_arg& arg) { run_bessel<BESSEL_I>(arg, "SF_BESELI"); }
void sf_beselj(c_arg& arg) { run_bessel<BESSEL_J>(arg, "SF_BESELJ"); }
void sf_beselk(c_arg& arg) { run_bessel<BESSEL_K>(arg, "SF_BESELK"); }
void sf_besely(c_arg& arg) { run_bessel<BESSEL_Y>(arg, "SF_BESELY"); }

void sf_beta(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_BETA");
    c_data& z = follow(arg.args[0]);
    c_data& w = follow(arg.args[1]);
    require_defined(z.flags, 1);
    check_num_or_string(z, 1);
    require_defined(w.flags, 2);
    check_num_or_string(w, 2);
    s_scoped_cell scratch;
    c_data* pair[2] = {&z, &w};
    promote_if_double(arg, 0, -1, pair, scratch.cell);
    // Beta also has kernels for complex operands, so all four precisions are installed before the
    // driver picks one.
    float_fn_slots.bin_float_f4 = me::beta_f4;
    float_fn_slots.bin_float_f8 = me::beta_f8;
    float_fn_slots.bin_float_c4 = me::beta_c4;
    float_fn_slots.bin_float_c8 = me::beta_c8;
    bin_float_fn(op_context(arg.machine), *pair[0], *pair[1], *arg.result);
}

void sf_igamma(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_IGAMMA");
    s_scoped_cell scratch;
    c_data* pair[2] = {&follow(arg.args[0]), &follow(arg.args[1])};
    // The state starts at 0 here and at -1 in the other callers. Only 1 promotes, so both starts
    // mean the same for an absent DOUBLE.
    promote_if_double(arg, 0, 0, pair, scratch.cell);
    float_fn_slots.bin_real_f4 = me::igamma_f4;
    float_fn_slots.bin_real_f8 = me::igamma_p;
    bin_real_fn(op_context(arg.machine), *pair[0], *pair[1], *arg.result);
}

void sf_ibeta(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_IBETA");
    s_operand_triple walk;
    // All three operands are checked before the first is pushed, so a bad one is reported by its
    // own position.
    for (int32_t i = 0; i < 3; ++i) require_pod(follow(arg.args[i]), i + 1);
    for (int32_t i = 0; i < 3; ++i) walk.push(follow(arg.args[i]));
    // DOUBLE changes only the type that is stored, since the operands are read as DOUBLE in either
    // case. It has to be set before make_result.
    if (routine_args::flag(arg, 0)) walk.result_type = DOUBLE;
    int32_t sa, sb, sx;
    const double* a = static_cast<const double*>(walk.data(0, DOUBLE, sa));
    const double* b = static_cast<const double*>(walk.data(1, DOUBLE, sb));
    const double* x = static_cast<const double*>(walk.data(2, DOUBLE, sx));
    void* out = walk.make_result();
    const int64_t n = walk.elements();
    // Each operand has its own stride: 1 steps through the elements, 0 would reuse a single one
    // for the whole result.
    for (int64_t i = 0; i < n; ++i) store_value(walk.result_type, out, i, me::ibeta_f8(a[i * sa], b[i * sb], x[i * sx]));
    walk.finish(*arg.result);
}

void sf_voigt(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_VOIGT");
    c_data& a_cell = follow(arg.args[0]);
    c_data& u_cell = follow(arg.args[1]);
    require_pod(a_cell, 1);
    require_pod(u_cell, 2);
    s_operand_pair walk;
    walk.push(a_cell);
    walk.push(u_cell);
    int32_t sa, su;
    // Unlike sf_ibeta, both operands are fetched in the common type of the pair, hence the void
    // pointers and the choice by dbl in the loop.
    const void* a = walk.data(0, walk.result_type, sa);
    const void* u = walk.data(1, walk.result_type, su);
    void* out = walk.make_result();
    const int64_t n = walk.elements();
    const bool dbl = walk.result_type == DOUBLE;
    for (int64_t i = 0; i < n; ++i) {
        const double av = dbl ? static_cast<const double*>(a)[i * sa] : static_cast<const float*>(a)[i * sa];
        const double uv = dbl ? static_cast<const double*>(u)[i * su] : static_cast<const float*>(u)[i * su];
        // Only the magnitude of a is used, so a and -a give the same profile.
        store_value(walk.result_type, out, i, sqrt_pi * tl_voigt(uv, inv_sqrt2, std::fabs(av)));
    }
    walk.finish(*arg.result);
}

void sf_expint(c_arg& arg) {
    enum : int32_t { KW_DOUBLE, KW_EPS };
    c_routine_name_scope scope(arg, "SF_EXPINT");
    c_data& n_cell = follow(arg.args[0]);
    c_data& x_cell = follow(arg.args[1]);
    require_defined(n_cell.flags, 1);
    check_num_or_string(n_cell, 1);
    require_defined(x_cell.flags, 2);
    check_num_or_string(x_cell, 2);
    const int32_t state = double_state_of(arg, KW_DOUBLE);
    // EPS is checked; Boost's values are already at full precision, so it changes nothing.
    if (c_data* eps = keyword(arg, KW_EPS); eps && eps->is_defined()) (void)to_f8(*eps, -(KW_EPS + 1));
    const int32_t x_type = x_cell.type();
    if (x_type == COMPLEX || x_type == DCOMPLEX) raise_error_arg_text(E_INVTYPE, 2, type_name(x_cell.flags));
    // The type follows x alone and is at least FLOAT before the DOUBLE state is weighed in; the
    // type of n has no say.
    const int32_t work = float_result_type(promote_types(FLOAT, x_type), state);

    s_operand_pair walk;
    walk.push(n_cell);
    walk.push(x_cell);
    // Overrides the type settled by the two pushes, so that a DOUBLE n does not widen the result.
    // It must come after them and before make_result.
    walk.result_type = work;
    int32_t sn, sx;
    const int32_t* n = static_cast<const int32_t*>(walk.data(0, LONG, sn));
    const void* x = walk.data(1, work, sx);
    const bool dbl = work == DOUBLE;
    // Every element of both operands is checked before any value is computed.
    for (int64_t i = 0, e = n_cell.n_elements(); i < e; ++i)
        if (n[i] < 0) raise_error_arg(E_RANGE, 1);
    // These checks index without the stride and run to the operand's own length, so even an
    // element that the result loop does not reach can raise the error. A NaN x is not below zero
    // and goes on to the computation.
    for (int64_t i = 0, e = x_cell.n_elements(); i < e; ++i) {
        const double v = dbl ? static_cast<const double*>(x)[i] : static_cast<const float*>(x)[i];
        if (v < 0) raise_error_arg(E_RANGE, 2);
    }
    void* out = walk.make_result();
    const int64_t count = walk.elements();
    for (int64_t i = 0; i < count; ++i) {
        const double v = dbl ? static_cast<const double*>(x)[i * sx] : static_cast<const float*>(x)[i * sx];
        store_value(work, out, i, expint_value(n[i * sn], v));
    }
    walk.finish(*arg.result);
}

void sf_legendre(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_LEGENDRE");
    for (int32_t i = 0; i < arg.n_args; ++i) require_pod(follow(arg.args[i]), i + 1);
    // A missing m is 0, held as LONG like the type in which m is read.
    c_data zero;
    zero.set_long(0);
    s_operand_triple walk;
    walk.push(follow(arg.args[0]));
    walk.push(follow(arg.args[1]));
    walk.push(arg.n_args > 2 ? follow(arg.args[2]) : zero);
    if (routine_args::flag(arg, 0)) walk.result_type = DOUBLE;
    int32_t sx, sl, sm;
    const double* x = static_cast<const double*>(walk.data(0, DOUBLE, sx));
    const int32_t* l = static_cast<const int32_t*>(walk.data(1, LONG, sl));
    const int32_t* m = static_cast<const int32_t*>(walk.data(2, LONG, sm));
    void* out = walk.make_result();
    const int64_t n = walk.elements();
    // legendre_value can raise a range error part-way through the loop. The frame's result is
    // handed over only by finish, after the last element.
    for (int64_t i = 0; i < n; ++i) store_value(walk.result_type, out, i, legendre_value(x[i * sx], l[i * sl], m[i * sm]));
    walk.finish(*arg.result);
}

void sf_laguerre(c_arg& arg) {
    enum : int32_t { KW_COEFFICIENTS, KW_DOUBLE };
    c_routine_name_scope scope(arg, "SF_LAGUERRE");
    c_data& x_cell = follow(arg.args[0]);
    require_pod(x_cell, 1);
    c_data& n_cell = follow(arg.args[1]);
    require_pod(n_cell, 2);
    // n and k must be scalars: one degree and one k serve the whole array x.
    check_scalar(n_cell, 2);
    const int32_t n = to_i4_strict(n_cell, 2);
    double k = 0;
    if (arg.n_args > 2) {
        c_data& k_cell = follow(arg.args[2]);
        require_pod(k_cell, 3);
        check_scalar(k_cell, 3);
        k = to_f8(k_cell, 3);
    }
    if (n < 0) raise_error_text(E_INTERN, "n must be non-negative");
    if (k < 0) raise_error_text(E_INTERN, "k must be non-negative");
    // The result is FLOAT unless the DOUBLE keyword says otherwise; the type of x is not
    // consulted.
    const int32_t work = float_result_type(FLOAT, double_state_of(arg, KW_DOUBLE));

    c_byte_buffer scratch;
    // Releases the conversion buffer on leaving the function. x may point into it, so it must not
    // be released before the loop has ended.
    struct s_release {
        c_byte_buffer& b;
        ~s_release() { b.release(); }
    } release{scratch};
    const double* x = static_cast<const double*>(data_as_type(x_cell, DOUBLE, scratch, 0));
    const int64_t count = x_cell.n_elements();
    s_scoped_cell own;  // moved to the frame's result only when complete
    c_data& result = own.cell;
    if (x_cell.is_array()) result.make_array(work, *x_cell.dims, false);
    else result.set_scalar_zero(work);
    void* out = result.address();
    for (int64_t i = 0; i < count; ++i) {
        // Three-term recurrence, with lj the current degree and lj1 the one below. For n = 2, k =
        // 0, x = 1 it starts with lj1 = 1 and lj = 0, and j = 2 gives ((4 - 1 - 1) * 0 - 1 * 1) /
        // 2 = -0.5. Degree 0 skips the block and keeps 1.
        double lj = 1, lj1 = 0;
        if (n > 0) {
            lj1 = 1;
            lj = k - x[i] + 1;
            for (int32_t j = 2; j <= n; ++j) {
                const double next = ((2 * j + k - 1 - x[i]) * lj - (j + k - 1) * lj1) / j;
                lj1 = lj;
                lj = next;
            }
        }
        store_value(work, out, i, lj);
    }
    // Done after the loop over x, so a caller who names the x variable as COEFFICIENTS still gets
    // values from the old x.
    if (c_data* coefficients = keyword(arg, KW_COEFFICIENTS); arg_is_variable(coefficients)) {
        s_scoped_cell c;
        const int64_t extent = int64_t(n) + 1;
        c.cell.make_array_extents(work, 1, &extent, false);
        void* cout = c.cell.address();
        // The constant term is the binomial coefficient of n + k over n, and each later one
        // follows from its predecessor, in ascending powers of x. For n = 2, k = 0 this yields 1,
        // -2, 0.5, which sums to -0.5 at x = 1.
        double cj = me::gamma_f8(n + k + 1) / me::gamma_f8(n + 1) / me::gamma_f8(k + 1);
        store_value(work, cout, 0, cj);
        for (int32_t j = 1; j <= n; ++j) {
            cj = -cj * (n + 1 - j) / ((j + k) * j);
            store_value(work, cout, j, cj);
        }
        coefficients->move(c.cell);
    }
    arg.result->move(result);
}

void sf_factorial(c_arg& arg) {
    enum : int32_t { KW_STIRLING, KW_UL64 };
    c_routine_name_scope scope(arg, "SF_FACTORIAL");
    c_data& n_cell = follow(arg.args[0]);
    require_pod(n_cell, 1);
    const bool stirling = routine_args::flag(arg, KW_STIRLING);
    // STIRLING wins over UL64: with both set the result is DOUBLE, which the Stirling branch
    // relies on when it writes.
    const bool ul64 = !stirling && routine_args::flag(arg, KW_UL64);
    const int32_t type = ul64 ? ULONG64 : DOUBLE;
    const int32_t n_type = n_cell.type();
    const bool integer = type_has(n_type, TYPE_INTEGER) && !stirling;
    const int64_t count = n_cell.n_elements();

    c_byte_buffer scratch;
    struct s_release {
        c_byte_buffer& b;
        ~s_release() { b.release(); }
    } release{scratch};
    // Integers are read as ULONG64, so small ones can index the table exactly; everything else,
    // and all Stirling input, is read as DOUBLE.
    const void* in = data_as_type(n_cell, integer ? ULONG64 : DOUBLE, scratch, 0);
    s_scoped_cell own;  // moved to the frame's result only when complete
    c_data& result = own.cell;
    // An array result is a vector of count elements, whatever the dimensions of the input.
    if (n_cell.is_array()) result.make_array_extents(type, 1, &count, false);
    else result.set_scalar_zero(type);
    void* out = result.address();
    const bool is_signed = integer && n_type != BYTE && n_type != UINT && n_type != ULONG && n_type != ULONG64;
    for (int64_t i = 0; i < count; ++i) {
        if (stirling) {
            const double v = static_cast<const double*>(in)[i];
            // Stirling's sqrt(2 pi n) * (n/e)^n: n = 1 gives about 0.922, and n = 0 gives 0 rather
            // than 1.
            static_cast<double*>(out)[i] = std::sqrt(6.283185307179586 * v) * std::pow(v / 2.718281828459045, v);
        } else if (integer) {
            const uint64_t v = static_cast<const uint64_t*>(in)[i];
            // 20! is the last factorial that fits in 64 bits; 21! is about 5.1e19 against a limit
            // of about 1.8e19. Hence larger n saturate under UL64 and go through gamma otherwise.
            // The test also keeps the table index in bounds.
            if (v <= 20) {
                if (ul64) static_cast<uint64_t*>(out)[i] = exact_factorials[v];
                else static_cast<double*>(out)[i] = double(exact_factorials[v]);
                continue;
            }
            // A negative signed n wraps on widening, -1 to 18446744073709551615, and is caught by
            // this bound. Unsigned types are exempt because such a value is then a genuine large
            // n.
            if (is_signed && v > 4294967295ull) raise_error_arg(E_RANGE, 1);
            if (ul64) static_cast<uint64_t*>(out)[i] = UINT64_MAX;
            else static_cast<double*>(out)[i] = me::gamma_f8(double(v) + 1);
        } else {
            const double v = static_cast<const double*>(in)[i];
            if (v < 0) raise_error_arg(E_RANGE, 1);
            // n! is gamma(n + 1), which also serves fractions: 2.5 gives about 3.323, stored as 3
            // under UL64.
            const double g = me::gamma_f8(v + 1);
            if (ul64) static_cast<uint64_t*>(out)[i] = to_u64_saturated(g);
            else static_cast<double*>(out)[i] = g;
        }
    }
    arg.result->move(result);
}

}  // namespace tl
