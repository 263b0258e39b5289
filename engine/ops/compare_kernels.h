// Element kernels of EQ, NE, GE, GT, LE and LT: BYTE 1 where the comparison holds, else 0, always
// with the left operand on the left. FLOAT and DOUBLE: EQ and NE are the quiet comparisons, GE, GT,
// LE and LT the ordered ones, which raise the invalid-operation flag for a NaN operand. Heap handles
// (EQ and NE) are equal when their heap ids are equal.
#pragma once

#include "ops/kernel_loop.h"

namespace tl {

template <class T>
inline auto compare_key(const val_t<T>& x) {
    if constexpr (is_handle_tag<T>) return x.id;
    else return x;
}

#define TL_COMPARISON_FN(op, expr)                                                  \
    template <class L, class R>                                                     \
    struct op##_fn;                                                                 \
    template <class T>                                                              \
    struct op##_fn<T, T> : binary_fn_types<T, T, u1> {                              \
        static uint8_t apply(val_t<T> x, val_t<T> y) {                              \
            const auto a = compare_key<T>(x), b = compare_key<T>(y);                \
            return (expr) ? 1 : 0;                                                  \
        }                                                                           \
    };                                                                              \
    TL_BINARY_KERNEL_FAMILY(op)

TL_COMPARISON_FN(eq, a == b)
TL_COMPARISON_FN(ne, a != b)
TL_COMPARISON_FN(ge, a >= b)
TL_COMPARISON_FN(gt, a > b)
TL_COMPARISON_FN(le, a <= b)
TL_COMPARISON_FN(lt, a < b)

#undef TL_COMPARISON_FN

}  // namespace tl
