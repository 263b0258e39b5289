// ISHFT element by element: operand a holds the integers, operand b the counts, always LONG.
#pragma once

#include "ops/int_pow_shift.h"
#include "ops/kernel_loop.h"
#include "ops/op_tables.h"

namespace tl {

template <class L, class R>
struct ishft_fn;
template <class T>
struct ishft_fn<T, i4> : binary_fn_types<T, i4, T> {
    static val_t<T> apply(val_t<T> v, int32_t n) { return ishft<T>(v, n); }
};

TL_BINARY_KERNEL_FAMILY(ishft)

// Integer left operands only; the counts are converted to LONG and the result keeps the left type.
extern const bin_op_table bin_table_ishft;

}  // namespace tl
