// FLOAT and DOUBLE kernels of ALOG, ALOG10, COS, EXP, SIN, SQRT and TAN: one C library call per
// element. FLOAT elements go through the DOUBLE function and are rounded once to FLOAT, except
// SQRT, which is the correctly rounded single-precision root.
#pragma once

#include <cmath>

#include "ops/kernel_loop.h"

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

template <class T>
struct sqrt_fn : unary_fn_types<T, T> {
    static_assert(is_real_tag<T>);
    static val_t<T> apply(val_t<T> x) { return std::sqrt(x); }  // sqrtf for FLOAT
};
TL_UNARY_KERNEL_FAMILY(sqrt)

}  // namespace tl
