// Element kernels of the minimum (<) and maximum (>) operators: MIN gives a when a < b, else b;
// MAX gives a when a > b, else b. For FLOAT and DOUBLE the comparison is false for a NaN on either
// side and for equal values, so b wins then: the rule of the processor's min and max instructions
// with a as the first operand.
#pragma once

#include "ops/kernel_loop.h"

namespace tl {

template <class L, class R>
struct min_fn;
template <class L, class R>
struct max_fn;

template <class T>
struct min_fn<T, T> : binary_fn_types<T, T, T> {
    static val_t<T> apply(val_t<T> a, val_t<T> b) { return a < b ? a : b; }
};
template <class T>
struct max_fn<T, T> : binary_fn_types<T, T, T> {
    static val_t<T> apply(val_t<T> a, val_t<T> b) { return a > b ? a : b; }
};

TL_BINARY_KERNEL_FAMILY(min)
TL_BINARY_KERNEL_FAMILY(max)

}  // namespace tl
