// ALOG, COS, EXP, SIN, SQRT and TAN of COMPLEX values (the run time's single-precision complex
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

// std::complex<float> hands these to the C library's clogf, ccosf, cexpf, csinf, csqrtf and ctanf.
inline s_complex from_std_complex(std::complex<float> z) { return {z.real(), z.imag()}; }
inline s_dcomplex from_std_complex(std::complex<double> z) { return {z.real(), z.imag()}; }
inline std::complex<float> to_std_complex(s_complex z) { return {z.re, z.im}; }
inline std::complex<double> to_std_complex(const s_dcomplex& z) { return {z.re, z.im}; }

inline s_complex complex_log_f4(s_complex z) { return from_std_complex(std::log(to_std_complex(z))); }
inline s_complex complex_cos_f4(s_complex z) { return from_std_complex(std::cos(to_std_complex(z))); }
inline s_complex complex_exp_f4(s_complex z) { return from_std_complex(std::exp(to_std_complex(z))); }
inline s_complex complex_sin_f4(s_complex z) { return from_std_complex(std::sin(to_std_complex(z))); }
inline s_complex complex_sqrt_f4(s_complex z) { return from_std_complex(std::sqrt(to_std_complex(z))); }
inline s_complex complex_tan_f4(s_complex z) { return from_std_complex(std::tan(to_std_complex(z))); }
// The double-precision complex exponential and logarithm (cexp, clog), for the DCOMPLEX powers.
inline s_dcomplex complex_exp_f8(const s_dcomplex& z) { return from_std_complex(std::exp(to_std_complex(z))); }
inline s_dcomplex complex_log_f8(const s_dcomplex& z) { return from_std_complex(std::log(to_std_complex(z))); }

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

TL_COMPLEX_UNARY_FN(alog, c4, c4, complex_log_f4)
TL_COMPLEX_UNARY_FN(cos, c4, c4, complex_cos_f4)
TL_COMPLEX_UNARY_FN(exp, c4, c4, complex_exp_f4)
TL_COMPLEX_UNARY_FN(sin, c4, c4, complex_sin_f4)
TL_COMPLEX_UNARY_FN(sqrt, c4, c4, complex_sqrt_f4)
TL_COMPLEX_UNARY_FN(tan, c4, c4, complex_tan_f4)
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
