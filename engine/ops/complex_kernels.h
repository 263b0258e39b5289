// +, -, * and / of a complex with a real operand, and negation and reciprocal of complex values.
// A real operand is never widened to (x, 0): + and - touch only the real part and pass the
// imaginary part through, * and / scale both parts by the real value. So a zero, infinite or NaN
// imaginary part comes out as it went in, and no cross product can turn an infinity into a NaN.
#pragma once

#include "ops/arith_kernels.h"
#include "ops/complex_arith.h"
#include "ops/div_mod_kernels.h"
#include "ops/float_bits.h"
#include "ops/kernel_loop_single.h"
#include "ops/unary_kernels.h"

namespace tl {

// ---- element functions, operands in the operator's order ----

inline s_complex complex_neg_f4(s_complex z) { return {flip_sign(z.re), flip_sign(z.im)}; }
inline s_dcomplex complex_neg_f8(const s_dcomplex& z) { return {flip_sign(z.re), flip_sign(z.im)}; }

inline s_complex complex_add_real_f4(s_complex z, float x) { return {z.re + x, z.im}; }
inline s_complex real_add_complex_f4(float x, s_complex z) { return {x + z.re, z.im}; }
inline s_complex complex_sub_real_f4(s_complex z, float x) { return {z.re - x, z.im}; }
// The operand is negated first, then x added to the real part.
inline s_complex real_sub_complex_f4(float x, s_complex z) {
    const s_complex n = complex_neg_f4(z);
    return {x + n.re, n.im};
}
inline s_dcomplex real_sub_complex_f8(double x, const s_dcomplex& z) { return {x - z.re, flip_sign(z.im)}; }

inline s_complex complex_mul_real_f4(s_complex z, float x) { return {z.re * x, z.im * x}; }
inline s_complex real_mul_complex_f4(float x, s_complex z) { return {z.re * x, z.im * x}; }
inline s_dcomplex complex_mul_real_f8(const s_dcomplex& z, double x) { return {z.re * x, z.im * x}; }
inline s_dcomplex real_mul_complex_f8(double x, const s_dcomplex& z) { return {x * z.re, x * z.im}; }

inline s_complex complex_div_real_f4(s_complex z, float x) { return {z.re / x, z.im / x}; }
inline s_dcomplex complex_div_real_f8(const s_dcomplex& z, double x) { return {z.re / x, z.im / x}; }

// 1 / z as the full complex quotient of (1, 0) by z.
inline s_complex complex_recip_f4(s_complex z) { return complex_div_f4({1.0f, 0.0f}, z); }
inline s_dcomplex complex_recip_f8(const s_dcomplex& z) { return complex_div_f8({1.0, 0.0}, z); }

// ---- the element functors of the mixed cells ----

TL_BINARY_FN_OF(add, c4, f4, c4, complex_add_real_f4)
TL_BINARY_FN_OF(add, f4, c4, c4, real_add_complex_f4)
TL_BINARY_FN_OF(sub, c4, f4, c4, complex_sub_real_f4)
TL_BINARY_FN_OF(sub, f4, c4, c4, real_sub_complex_f4)
TL_BINARY_FN_OF(sub, f8, c8, c8, real_sub_complex_f8)
TL_BINARY_FN_OF(mul, c4, f4, c4, complex_mul_real_f4)
TL_BINARY_FN_OF(mul, f4, c4, c4, real_mul_complex_f4)
TL_BINARY_FN_OF(mul, c8, f8, c8, complex_mul_real_f8)
TL_BINARY_FN_OF(mul, f8, c8, c8, real_mul_complex_f8)
TL_BINARY_FN_OF(div, c4, f4, c4, complex_div_real_f4)
TL_BINARY_FN_OF(div, c8, f8, c8, complex_div_real_f8)

template <>
struct neg_fn<c4> : unary_fn_types<c4, c4> {
    static s_complex apply(s_complex z) { return complex_neg_f4(z); }
};
template <>
struct neg_fn<c8> : unary_fn_types<c8, c8> {
    static s_dcomplex apply(const s_dcomplex& z) { return complex_neg_f8(z); }
};

template <class T>
struct recip_fn : unary_fn_types<T, T> {
    static_assert(is_complex_tag<T>);
    static val_t<T> apply(const val_t<T>& z) {
        if constexpr (std::is_same_v<T, c4>) return complex_recip_f4(z);
        else return complex_recip_f8(z);
    }
};
TL_UNARY_KERNEL_FAMILY(recip)

}  // namespace tl
