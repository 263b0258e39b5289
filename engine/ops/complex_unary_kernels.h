// ALOG, ALOG10, COS, EXP, SIN, SQRT and TAN of COMPLEX and DCOMPLEX values (the run time's complex
// functions, principal branches), ABS and the phase of both complex types, CONJ of COMPLEX and
// SIGNUM of both complex types.
#pragma once

#include <cmath>
#include <complex>

#include "ops/complex_compare_kernels.h"
#include "ops/complex_kernels.h"
#include "ops/float_bits.h"
#include "ops/float_fn_slots.h"
#include "ops/real_math_kernels.h"
#include "ops/unary_kernels.h"

namespace tl {

// std::complex hands these to the C library's clog, ccos, cexp, csin, csqrt and ctan (the f
// variants for COMPLEX).
inline s_complex from_std_complex(std::complex<float> z) { return {z.real(), z.imag()}; }
inline s_dcomplex from_std_complex(std::complex<double> z) { return {z.real(), z.imag()}; }
inline std::complex<float> to_std_complex(s_complex z) { return {z.re, z.im}; }
inline std::complex<double> to_std_complex(const s_dcomplex& z) { return {z.re, z.im}; }

// Both parts of the natural logarithm over ln 10, in the operand's precision.
template <class V>
inline std::complex<V> std_complex_log10(const std::complex<V>& z) {
    constexpr V ln10 = V(2.302585092994046);
    const std::complex<V> l = std::log(z);
    return {l.real() / ln10, l.imag() / ln10};
}

// complex_log_f4 / complex_log_f8, ... : one std::complex function of each precision.
#define TL_COMPLEX_STD_FN(name, std_fn)                                                                   \
    inline s_complex complex_##name##_f4(s_complex z) { return from_std_complex(std_fn(to_std_complex(z))); } \
    inline s_dcomplex complex_##name##_f8(const s_dcomplex& z) { return from_std_complex(std_fn(to_std_complex(z))); }
TL_COMPLEX_STD_FN(log, std::log)
TL_COMPLEX_STD_FN(log10, std_complex_log10)
TL_COMPLEX_STD_FN(cos, std::cos)
TL_COMPLEX_STD_FN(exp, std::exp)
TL_COMPLEX_STD_FN(sin, std::sin)
TL_COMPLEX_STD_FN(sqrt, std::sqrt)
TL_COMPLEX_STD_FN(tan, std::tan)
#undef TL_COMPLEX_STD_FN

// The phase through the slots that ATAN with PHASE fills before it runs the operator.
inline float complex_phase_f4(s_complex z) { return float_fn_slots.phase_f4(z); }
inline double complex_phase_f8(const s_dcomplex& z) {
    const s_dcomplex copy = z;
    return float_fn_slots.phase_f8(&copy);
}

// Both parts over the magnitude, with no test for zero: (0, 0) gives (NaN, NaN).
inline s_complex complex_signum_f4(s_complex z) { return complex_div_real_f4(z, complex_abs_f4(z)); }
inline s_dcomplex complex_signum_f8(const s_dcomplex& z) { return complex_div_real_f8(z, complex_abs_f8(z)); }

// ---- element functors ----

#define TL_COMPLEX_UNARY_FN(op, T, res, fn)                              \
    template <>                                                          \
    struct op##_fn<T> : unary_fn_types<T, res> {                         \
        static val_t<res> apply(const val_t<T>& z) { return fn(z); }     \
    };

#define TL_COMPLEX_UNARY_FN_BOTH(op, fn)            \
    TL_COMPLEX_UNARY_FN(op, c4, c4, complex_##fn##_f4) \
    TL_COMPLEX_UNARY_FN(op, c8, c8, complex_##fn##_f8)
TL_COMPLEX_UNARY_FN_BOTH(alog, log)
TL_COMPLEX_UNARY_FN_BOTH(alog10, log10)
TL_COMPLEX_UNARY_FN_BOTH(cos, cos)
TL_COMPLEX_UNARY_FN_BOTH(exp, exp)
TL_COMPLEX_UNARY_FN_BOTH(sin, sin)
TL_COMPLEX_UNARY_FN_BOTH(sqrt, sqrt)
TL_COMPLEX_UNARY_FN_BOTH(tan, tan)
#undef TL_COMPLEX_UNARY_FN_BOTH
TL_COMPLEX_UNARY_FN(abs, c4, f4, complex_abs_f4)
TL_COMPLEX_UNARY_FN(abs, c8, f8, complex_abs_f8)
TL_COMPLEX_UNARY_FN(signum, c4, c4, complex_signum_f4)
TL_COMPLEX_UNARY_FN(signum, c8, c8, complex_signum_f8)

template <>
struct conj_fn<c4> : unary_fn_types<c4, c4> {
    static s_complex apply(s_complex z) { return {z.re, flip_sign(z.im)}; }
};

template <class T>
struct phase_fn : unary_fn_types<T, typename part_tag<T>::type> {
    static_assert(is_complex_tag<T>);
    static auto apply(const val_t<T>& z) {
        if constexpr (std::is_same_v<T, c4>) return complex_phase_f4(z);
        else return complex_phase_f8(z);
    }
};
TL_UNARY_KERNEL_FAMILY(phase)

#undef TL_COMPLEX_UNARY_FN

}  // namespace tl
