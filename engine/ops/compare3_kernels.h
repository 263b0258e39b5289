// Element kernels of the three-way comparison: INT 1 when x > y, -1 when x < y, else 0 (equal
// values, and a NaN on either side). The comparisons are the ordered ones, so a NaN raises the
// invalid-operation flag.
#pragma once

#include "ops/kernel_loop.h"

namespace tl {

template <class L, class R>
struct compare_fn;

template <class T>
struct compare_fn<T, T> : binary_fn_types<T, T, i2> {
    static int16_t apply(val_t<T> x, val_t<T> y) {
        const int g = x > y ? 1 : 0;
        const int l = x < y ? 1 : 0;
        return static_cast<int16_t>(g - l);
    }
};

TL_BINARY_KERNEL_FAMILY(compare)

}  // namespace tl
