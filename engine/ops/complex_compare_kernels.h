// EQ and NE of complex operands part by part, and GE, GT, LE, LT, the minimum and the maximum of
// complex operands by magnitude. A real operand x beside a complex one stands for (x, +0): it is
// equal when the imaginary part is 0, its magnitude is |x|, and when it wins a minimum or maximum it
// is stored as (x, +0). Magnitudes come from hypot, never from a sum of squares; a COMPLEX magnitude
// is computed in DOUBLE and rounded to FLOAT, so it may round up to +Inf or tie with a neighbour.
#pragma once

#include <cmath>

#include "ops/compare_kernels.h"
#include "ops/kernel_loop_single.h"
#include "ops/min_max_kernels.h"

namespace tl {

// ---- magnitudes ----

inline float complex_abs_f4(s_complex z) {
    return static_cast<float>(std::hypot(static_cast<double>(z.re), static_cast<double>(z.im)));
}
inline double complex_abs_f8(const s_dcomplex& z) { return std::hypot(z.re, z.im); }

// ---- equality: a NaN part is never equal, +0 equals -0 ----

inline bool complex_eq_f4(s_complex a, s_complex b) { return a.re == b.re && a.im == b.im; }
inline bool complex_ne_f4(s_complex a, s_complex b) { return !complex_eq_f4(a, b); }
inline bool complex_eq_real_f4(s_complex z, float x) { return z.re == x && z.im == 0; }
inline bool real_eq_complex_f4(float x, s_complex z) { return x == z.re && z.im == 0; }
inline bool complex_ne_real_f4(s_complex z, float x) { return !complex_eq_real_f4(z, x); }
inline bool real_ne_complex_f4(float x, s_complex z) { return !real_eq_complex_f4(x, z); }
inline bool complex_eq_f8(const s_dcomplex& a, const s_dcomplex& b) { return a.re == b.re && a.im == b.im; }
inline bool complex_ne_f8(const s_dcomplex& a, const s_dcomplex& b) { return !complex_eq_f8(a, b); }
inline bool complex_eq_real_f8(const s_dcomplex& z, double x) { return z.re == x && z.im == 0; }
inline bool real_eq_complex_f8(double x, const s_dcomplex& z) { return x == z.re && z.im == 0; }
inline bool complex_ne_real_f8(const s_dcomplex& z, double x) { return !complex_eq_real_f8(z, x); }
inline bool real_ne_complex_f8(double x, const s_dcomplex& z) { return !real_eq_complex_f8(x, z); }

// ---- order by magnitude: ordered comparisons, all false for a NaN magnitude ----

inline bool complex_ge_f4(s_complex a, s_complex b) { return complex_abs_f4(a) >= complex_abs_f4(b); }
inline bool complex_gt_f4(s_complex a, s_complex b) { return complex_abs_f4(a) > complex_abs_f4(b); }
inline bool complex_le_f4(s_complex a, s_complex b) { return complex_abs_f4(a) <= complex_abs_f4(b); }
inline bool complex_lt_f4(s_complex a, s_complex b) { return complex_abs_f4(a) < complex_abs_f4(b); }
inline bool complex_ge_f8(const s_dcomplex& a, const s_dcomplex& b) { return complex_abs_f8(a) >= complex_abs_f8(b); }
inline bool complex_gt_f8(const s_dcomplex& a, const s_dcomplex& b) { return complex_abs_f8(a) > complex_abs_f8(b); }
inline bool complex_le_f8(const s_dcomplex& a, const s_dcomplex& b) { return complex_abs_f8(a) <= complex_abs_f8(b); }
inline bool complex_lt_f8(const s_dcomplex& a, const s_dcomplex& b) { return complex_abs_f8(a) < complex_abs_f8(b); }

// ---- minimum and maximum: the left operand wins ties; a NaN magnitude lets the right one win ----

inline s_complex complex_min_f4(s_complex a, s_complex b) { return complex_abs_f4(a) <= complex_abs_f4(b) ? a : b; }
inline s_complex complex_max_f4(s_complex a, s_complex b) { return complex_abs_f4(a) >= complex_abs_f4(b) ? a : b; }
inline s_complex complex_min_real_f4(s_complex z, float x) {
    return complex_abs_f4(z) <= std::fabs(x) ? z : s_complex{x, 0.0f};
}
inline s_complex complex_max_real_f4(s_complex z, float x) {
    return complex_abs_f4(z) >= std::fabs(x) ? z : s_complex{x, 0.0f};
}
inline s_complex real_min_complex_f4(float x, s_complex z) {
    return std::fabs(x) <= complex_abs_f4(z) ? s_complex{x, 0.0f} : z;
}
inline s_complex real_max_complex_f4(float x, s_complex z) {
    return std::fabs(x) >= complex_abs_f4(z) ? s_complex{x, 0.0f} : z;
}
inline s_dcomplex complex_min_f8(const s_dcomplex& a, const s_dcomplex& b) {
    return complex_abs_f8(a) <= complex_abs_f8(b) ? a : b;
}
inline s_dcomplex complex_max_f8(const s_dcomplex& a, const s_dcomplex& b) {
    return complex_abs_f8(a) >= complex_abs_f8(b) ? a : b;
}
inline s_dcomplex complex_min_real_f8(const s_dcomplex& z, double x) {
    return complex_abs_f8(z) <= std::fabs(x) ? z : s_dcomplex{x, 0.0};
}
inline s_dcomplex complex_max_real_f8(const s_dcomplex& z, double x) {
    return complex_abs_f8(z) >= std::fabs(x) ? z : s_dcomplex{x, 0.0};
}
inline s_dcomplex real_min_complex_f8(double x, const s_dcomplex& z) {
    return std::fabs(x) <= complex_abs_f8(z) ? s_dcomplex{x, 0.0} : z;
}
inline s_dcomplex real_max_complex_f8(double x, const s_dcomplex& z) {
    return std::fabs(x) >= complex_abs_f8(z) ? s_dcomplex{x, 0.0} : z;
}

// ---- element functors ----

// The magnitude of either kind of operand in a group's precision.
inline float group_magnitude(s_complex z) { return complex_abs_f4(z); }
inline double group_magnitude(const s_dcomplex& z) { return complex_abs_f8(z); }
inline float group_magnitude(float x) { return std::fabs(x); }
inline double group_magnitude(double x) { return std::fabs(x); }

// Equality of any complex group: each side as a complex value, a real x as (x, 0).
template <class V>
inline auto group_re(const V& v) {
    if constexpr (std::is_floating_point_v<V>) return v;
    else return v.re;
}
template <class V>
inline auto group_im(const V& v) {
    if constexpr (std::is_floating_point_v<V>) return V(0);
    else return v.im;
}

#define TL_COMPLEX_TEST_FN(op, L, R, expr)                                        \
    template <>                                                                   \
    struct op##_fn<L, R> : binary_fn_types<L, R, u1> {                            \
        static uint8_t apply(const val_t<L>& a, const val_t<R>& b) {              \
            return (expr) ? 1 : 0;                                                \
        }                                                                         \
    };
#define TL_COMPLEX_GROUPS(X, op, expr) \
    X(op, c4, c4, expr)                \
    X(op, c4, f4, expr)                \
    X(op, f4, c4, expr)                \
    X(op, c8, c8, expr)                \
    X(op, c8, f8, expr)                \
    X(op, f8, c8, expr)

// The real operand's zero imaginary part is compared too, so a mixed pair gives the named tests.
TL_COMPLEX_GROUPS(TL_COMPLEX_TEST_FN, eq, group_re(a) == group_re(b) && group_im(a) == group_im(b))
TL_COMPLEX_GROUPS(TL_COMPLEX_TEST_FN, ne, !(group_re(a) == group_re(b) && group_im(a) == group_im(b)))
TL_COMPLEX_GROUPS(TL_COMPLEX_TEST_FN, ge, group_magnitude(a) >= group_magnitude(b))
TL_COMPLEX_GROUPS(TL_COMPLEX_TEST_FN, gt, group_magnitude(a) > group_magnitude(b))
TL_COMPLEX_GROUPS(TL_COMPLEX_TEST_FN, le, group_magnitude(a) <= group_magnitude(b))
TL_COMPLEX_GROUPS(TL_COMPLEX_TEST_FN, lt, group_magnitude(a) < group_magnitude(b))
#undef TL_COMPLEX_TEST_FN

TL_BINARY_FN_OF(min, c4, c4, c4, complex_min_f4)
TL_BINARY_FN_OF(min, c4, f4, c4, complex_min_real_f4)
TL_BINARY_FN_OF(min, f4, c4, c4, real_min_complex_f4)
TL_BINARY_FN_OF(min, c8, c8, c8, complex_min_f8)
TL_BINARY_FN_OF(min, c8, f8, c8, complex_min_real_f8)
TL_BINARY_FN_OF(min, f8, c8, c8, real_min_complex_f8)
TL_BINARY_FN_OF(max, c4, c4, c4, complex_max_f4)
TL_BINARY_FN_OF(max, c4, f4, c4, complex_max_real_f4)
TL_BINARY_FN_OF(max, f4, c4, c4, real_max_complex_f4)
TL_BINARY_FN_OF(max, c8, c8, c8, complex_max_f8)
TL_BINARY_FN_OF(max, c8, f8, c8, complex_max_real_f8)
TL_BINARY_FN_OF(max, f8, c8, c8, real_max_complex_f8)

}  // namespace tl
