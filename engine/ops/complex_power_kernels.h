// ^ element by element: an integer exponent through the integer power, a real or complex exponent
// through the eight power functions below, which still take the integer power when the exponent
// happens to be a whole number. Two rules set them apart from a textbook power: a zero base under a
// non-integral exponent gives zero with no logarithm (a real one under a complex exponent: itself,
// with a +0 imaginary part), but a real zero under a negative real one gives +Inf, and a real base is
// never treated as complex, so a negative base with a non-integral exponent gives NaN.
#pragma once

#include <cmath>

#include "ops/complex_arith.h"
#include "ops/complex_compare_kernels.h"
#include "ops/complex_kernels.h"
#include "ops/complex_unary_kernels.h"
#include "ops/int_pow_shift.h"
#include "ops/kernel_loop_single.h"

namespace tl {

// A real exponent is integral when it is a whole number in [-2^63, 2^63); n receives it.
template <class V>
inline bool integral_exponent(V y, int64_t& n) {
    const double d = static_cast<double>(y);
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;  // NaN too
    if (std::trunc(d) != d) return false;
    n = static_cast<int64_t>(d);
    return true;
}
// A complex exponent is integral when its imaginary part is zero and its real part integral.
template <class Z>
inline bool integral_exponent_complex(const Z& w, int64_t& n) {
    return w.im == 0 && integral_exponent(w.re, n);
}

inline bool complex_is_nonzero_f8(const s_dcomplex& z) { return complex_ne_f8(z, {0.0, 0.0}); }

// A zero base under a negative non-integral exponent: +Inf, from a real division of 1 by the
// base's magnitude, so the division-by-zero condition is raised (the limit is infinite).
template <class V>
inline V zero_to_negative_power(V zero) {
    return V(1) / std::fabs(zero);
}

inline float pow_f4(float x, float y) {
    int64_t n;
    if (integral_exponent(y, n)) return ipow<f4, i8>(x, n);
    if (x == 0) return y < 0 ? zero_to_negative_power(x) : x;  // a positive exponent keeps -0.0
    return static_cast<float>(std::exp(static_cast<double>(y) * std::log(static_cast<double>(x))));
}
inline double pow_f8(double x, double y) {
    int64_t n;
    if (integral_exponent(y, n)) return ipow<f8, i8>(x, n);
    if (x == 0) return y < 0 ? zero_to_negative_power(x) : x;
    return std::exp(std::log(x) * y);
}
inline s_complex real_pow_complex_f4(float x, s_complex w) {
    int64_t n;
    if (integral_exponent_complex(w, n)) return {ipow<f4, i8>(x, n), 0.0f};
    if (x == 0) return {x, 0.0f};  // the base itself (-0.0 kept), before the logarithm of 0
    const float l = static_cast<float>(std::log(static_cast<double>(x)));
    return complex_exp_f4(complex_mul_real_f4(w, l));
}
inline s_dcomplex real_pow_complex_f8(double x, const s_dcomplex& w) {
    int64_t n;
    if (integral_exponent_complex(w, n)) return {ipow<f8, i8>(x, n), 0.0};
    if (x == 0) return {x, 0.0};
    return complex_exp_f8(complex_mul_real_f8(w, std::log(x)));
}
inline s_complex complex_pow_f4(s_complex z, s_complex w) {
    int64_t n;
    if (integral_exponent_complex(w, n)) return ipow<c4, i8>(z, n);
    if (complex_ne_f4(z, {0.0f, 0.0f})) return complex_exp_f4(complex_mul_f4(w, complex_log_f4(z)));
    return {0.0f, 0.0f};  // a true zero, not the base's signed zeros
}
inline s_complex complex_pow_real_f4(s_complex z, float y) {
    int64_t n;
    if (integral_exponent(y, n)) return ipow<c4, i8>(z, n);
    if (complex_ne_f4(z, {0.0f, 0.0f})) return complex_exp_f4(real_mul_complex_f4(y, complex_log_f4(z)));
    return {0.0f, 0.0f};
}
inline s_dcomplex complex_pow_f8(const s_dcomplex& z, const s_dcomplex& w) {
    int64_t n;
    if (integral_exponent_complex(w, n)) return ipow<c8, i8>(z, n);
    if (complex_is_nonzero_f8(z)) return complex_exp_f8(complex_mul_f8(w, complex_log_f8(z)));
    return {0.0, 0.0};
}
inline s_dcomplex complex_pow_real_f8(const s_dcomplex& z, double y) {
    int64_t n;
    if (integral_exponent(y, n)) return ipow<c8, i8>(z, n);
    if (complex_is_nonzero_f8(z)) return complex_exp_f8(real_mul_complex_f8(y, complex_log_f8(z)));
    return {0.0, 0.0};
}

// The per-element power of a cell: base tag L, exponent tag R. An integer exponent takes the
// integer power in the base's own type.
template <class L, class R>
struct pow_each_fn : binary_fn_types<L, R, L> {
    static_assert(is_integer_tag<R> && sizeof(val_t<R>) >= 4);
    static val_t<L> apply(const val_t<L>& x, val_t<R> e) { return ipow<L, R>(x, e); }
};
TL_BINARY_FN_OF(pow_each, f4, f4, f4, pow_f4)
TL_BINARY_FN_OF(pow_each, f8, f8, f8, pow_f8)
TL_BINARY_FN_OF(pow_each, f4, c4, c4, real_pow_complex_f4)
TL_BINARY_FN_OF(pow_each, f8, c8, c8, real_pow_complex_f8)
TL_BINARY_FN_OF(pow_each, c4, c4, c4, complex_pow_f4)
TL_BINARY_FN_OF(pow_each, c4, f4, c4, complex_pow_real_f4)
TL_BINARY_FN_OF(pow_each, c8, c8, c8, complex_pow_f8)
TL_BINARY_FN_OF(pow_each, c8, f8, c8, complex_pow_real_f8)

// One element per pass, no unrolling: the cost is in the power itself.
TL_BINARY_SINGLE_KERNEL_FAMILY(pow_each)

}  // namespace tl
