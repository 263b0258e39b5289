// FLOAT and DOUBLE kernels of ALOG, ALOG10, COS, EXP, SIN, SQRT and TAN: one C library call per
// element (FLOAT ALOG, ALOG10, EXP and TAN: the C library's vector functions; FLOAT SIN and COS:
// the vector kernels of vector_trig.h; all with the same results). FLOAT elements go through the DOUBLE
// function and are rounded once to FLOAT, except SQRT, which is the correctly rounded
// single-precision root.
#pragma once

#include <cmath>

#include "ops/kernel_loop.h"
#include "ops/vector_math.h"
#include "ops/vector_trig.h"

namespace tl {

#define TL_REAL_MATH_FN(op, fn)                                                                  \
    template <class T>                                                                           \
    struct op##_fn : unary_fn_types<T, T> {                                                      \
        static_assert(is_real_tag<T>);                                                           \
        static val_t<T> apply(val_t<T> x) {                                                      \
            return static_cast<val_t<T>>(fn(static_cast<double>(x)));                            \
        }                                                                                        \
    };                                                                                           \
    TL_UNARY_KERNEL_FAMILY(op)

TL_REAL_MATH_FN(alog, std::log)
TL_REAL_MATH_FN(alog10, std::log10)
TL_REAL_MATH_FN(cos, std::cos)
TL_REAL_MATH_FN(exp, std::exp)
TL_REAL_MATH_FN(sin, std::sin)
TL_REAL_MATH_FN(tan, std::tan)

#undef TL_REAL_MATH_FN

// FLOAT SIN, COS, EXP, ALOG, ALOG10 and TAN go through vector kernels, with the same results.
template <>
inline void sin_kernel<f4>(const kernel_args* k) { vector_sin_f4(k, kernels_use_avx2); }
template <>
inline void cos_kernel<f4>(const kernel_args* k) { vector_cos_f4(k, kernels_use_avx2); }
template <>
inline void exp_kernel<f4>(const kernel_args* k) { vector_math_f4(vm_exp, k, kernels_use_avx2); }
template <>
inline void alog_kernel<f4>(const kernel_args* k) { vector_math_f4(vm_log, k, kernels_use_avx2); }
template <>
inline void alog10_kernel<f4>(const kernel_args* k) { vector_math_f4(vm_log10, k, kernels_use_avx2); }
template <>
inline void tan_kernel<f4>(const kernel_args* k) { vector_math_f4(vm_tan, k, kernels_use_avx2); }

template <class T>
struct sqrt_fn : unary_fn_types<T, T> {
    static_assert(is_real_tag<T>);
    static val_t<T> apply(val_t<T> x) { return std::sqrt(x); }  // sqrtf for FLOAT
};
TL_UNARY_KERNEL_FAMILY(sqrt)

}  // namespace tl
