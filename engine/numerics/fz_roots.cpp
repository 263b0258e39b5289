/*
 * Finds the complex roots of a polynomial one at a time and returns them as a complex vector one
 * element shorter than the coefficients. The entry point checks the argument, settles the work
 * precision and hands a private copy of the coefficients to the solver. Each root found is divided
 * out, so the next search runs on a polynomial one degree lower, until a quadratic is left and
 * solved directly. Unless polishing is switched off, each root is then refined against the
 * undivided coefficients. The result cell is filled only after the whole computation has
 * succeeded.
 */
#include "numerics/fz_roots.h"

#include "convert/cell_access.h"
#include "core/byte_buffer.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "ops/driver_helpers.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace tl {

const char* const kw_fz_roots[] = {"double", "eps", "no_polish", nullptr};

namespace {

using routine_args::keyword;

// These values index kw_fz_roots, so both lists must keep the same order.
enum : int32_t { KW_DOUBLE, KW_EPS, KW_NO_POLISH };

// Reaching this cap is not an error: the last iterate is returned as the root.
constexpr int laguerre_iterations = 30;

template <class V>
using polynomial = std::vector<std::complex<V>>;

// The root of a[0..m] that Laguerre's iteration reaches from x. Where both candidate
// denominators are 0 (p' = p'' = 0, as at 0 for x^3 - 1) the step is (1 + |x|) e^(ik) instead of
// a division by zero, so the iteration leaves the flat point.
template <class V>
std::complex<V> laguerre_root(const polynomial<V>& a, int64_t m, std::complex<V> x, V tolerance) {
    using C = std::complex<V>;
    const V order = V(m);
    for (int k = 1; k <= laguerre_iterations; ++k) {
        // One Horner pass yields three values at x: p is the polynomial, d its first derivative
        // and s half its second derivative. The order s, d, p matters, because each update needs
        // the previous value of the one below it.
        C p = a[size_t(m)], d(0), s(0);
        for (int64_t j = m - 1; j >= 0; --j) {
            s = s * x + d;
            d = d * x + p;
            p = p * x + a[size_t(j)];
        }
        // An exact root ends the search before the divisions by p. With a[0] = 0 and a start at 0,
        // this returns 0 in the first round.
        if (p == C(0)) break;
        const C g = d / p;
        // s is half of p'', hence the factor 2.
        const C h = g * g - V(2) * s / p;
        const C w = std::sqrt((order - V(1)) * (order * h - g * g));
        const C plus = -g + w, minus = -g - w;
        // The larger candidate gives the shorter step and avoids the one in which g and w nearly
        // cancel. Both carry a negated g, which is why the step is added to x.
        const C denominator = std::abs(plus) > std::abs(minus) ? plus : minus;
        C step;
        if (denominator == C(0))
            step = (V(1) + std::abs(x)) * C(V(std::cos(V(k))), V(std::sin(V(k))));
        else
            step = order / denominator;
        x += step;
        // The tolerance is an absolute step length, not relative to the size of x.
        if (std::abs(step) <= tolerance) break;
    }
    return x;
}

template <class V>
void find_roots(polynomial<V> a, std::complex<V>* roots, V tolerance, bool polish) {
    using C = std::complex<V>;
    const int64_t degree = int64_t(a.size()) - 1;
    // Deflation overwrites a, so polishing needs this untouched copy.
    const polynomial<V> original = a;
    int64_t i = degree, r = 0;
    for (;;) {
        // Checked before each division by the leading coefficient, both for the caller's
        // polynomial and for each deflated one.
        if (a[size_t(i)] == C(0)) raise_error_text(E_INTERN, "leading coeff is zero");
        if (i == 2) {
            const C root_d = std::sqrt(a[1] * a[1] - V(4) * a[2] * a[0]);
            const C first = -a[1] + root_d, second = -a[1] - root_d;
            // Taking the larger of the two sums avoids cancellation, and the other root follows
            // from the product a0 / a2. For z^2 - 3z + 2, root_d is 1 and q is 4, giving the roots
            // 4 / 2 = 2 and 2 * 2 / 4 = 1.
            const C q = std::abs(first) >= std::abs(second) ? first : second;
            // a0 = a1 = 0 leaves q = 0: both roots are 0, not 0 and 0/0.
            roots[degree - 2] = q == C(0) ? C(0) : q / (V(2) * a[2]);
            roots[degree - 1] = q == C(0) ? C(0) : (V(2) * a[0]) / q;
            break;
        }
        // Only a polynomial that starts out linear gets here, since deflation stops at the
        // quadratic.
        if (degree == 1) {
            roots[0] = -a[0] / a[1];
            break;
        }
        const C x = laguerre_root(a, i, C(0), tolerance);
        roots[r++] = x;
        // Synthetic division by (z - x): b[i-1] = a[i], b[k-1] = a[k] + x b[k].
        polynomial<V> b(static_cast<size_t>(i));
        // For z^3 - 6z^2 + 11z - 6 and x = 1, b becomes {6, -5, 1}, that is z^2 - 5z + 6. The
        // remainder is dropped.
        b[size_t(i - 1)] = a[size_t(i)];
        for (int64_t k = i - 1; k >= 1; --k) b[size_t(k - 1)] = a[size_t(k)] + x * b[size_t(k)];
        a.swap(b);
        --i;
    }
    if (!polish) return;
    // Each deflated root is the starting point here, so rounding errors gathered through the
    // divisions are not carried into the result.
    for (int64_t j = 0; j < degree; ++j) roots[j] = laguerre_root(original, degree, roots[j], tolerance);
}

template <class V>
void roots_of(c_data& c, int32_t work, double eps, bool polish, c_data& result) {
    const int64_t n = c.n_elements();
    struct s_scratch {
        c_byte_buffer buffer;
        // Runs on exceptions too, so a raised error does not leak the conversion buffer.
        ~s_scratch() { buffer.release(); }
    } scratch;
    const auto* elements = static_cast<const std::complex<V>*>(data_as_type(c, work, scratch.buffer, 0));
    polynomial<V> a(elements, elements + n);
    // A negative eps, the value used when EPS is absent, selects the default of 2e-6.
    const V tolerance = eps >= 0 ? V(eps) : V(2e-6);
    polynomial<V> roots(static_cast<size_t>(n - 1));
    find_roots<V>(std::move(a), roots.data(), tolerance, polish);
    result.make_vector(work, n - 1, true);
    std::memcpy(result.address(), roots.data(), roots.size() * sizeof(std::complex<V>));
}

}  // namespace

void sf_fz_roots(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_FZ_ROOTS");
    c_data& c = routine_args::follow(arg.args[0]);
    check_array(c, 1);
    check_numeric(c, 1);
    // At least two coefficients are needed, so the degree is 1 or more and the n - 1 sizes below
    // stay positive.
    if (c.n_elements() < 2) raise_error_arg(E_INVSIZE, 1);

    int32_t double_state = -1;
    keyword_flag(keyword(arg, KW_DOUBLE), double_state);
    const int32_t type = c.type();
    // Roots are complex even for real input: DOUBLE starts from DCOMPLEX, while FLOAT or an
    // integer type starts from COMPLEX.
    const int32_t plain = type == DOUBLE || type == DCOMPLEX ? DCOMPLEX : COMPLEX;
    // The type helper reads +1 true, -1 false, 0 absent.
    const int32_t work = float_result_type(plain, double_state < 0 ? 0 : (double_state ? 1 : -1));
    const bool polish = !routine_args::flag(arg, KW_NO_POLISH);
    double eps = -1;
    c_data* given = keyword(arg, KW_EPS);
    if (given && given->is_defined()) eps = to_f8(*given, -(KW_EPS + 1));

    c_data roots;
    try {
        if (work == DCOMPLEX) roots_of<double>(c, work, eps, polish, roots);
        else roots_of<float>(c, work, eps, polish, roots);
    } catch (...) {
        // The local cell is emptied by hand before the error travels on.
        roots.undef();
        throw;
    }
    arg.result->move(roots);
}

}  // namespace tl
