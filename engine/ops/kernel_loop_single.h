// The one-element-per-pass binary families, for element operations that are a call (the power
// functions, the generic function slots), where unrolling buys nothing; and the macros that fill
// cells with such functors and families.
#pragma once

#include "ops/kernel_loop.h"

namespace tl {

// As the four-per-pass family: <op>_kernel<L, R, S>, <op>_kernel<T, S> and <op>_kernels<L, R>().
#define TL_BINARY_SINGLE_KERNEL_FAMILY(op) TL_BINARY_KERNEL_FAMILY_LOOP(op, false)

// An element functor <op>_fn<L, R> (result tag res) that applies the scalar function fn.
#define TL_BINARY_FN_OF(op, L, R, res, fn)                                           \
    template <>                                                                      \
    struct op##_fn<L, R> : binary_fn_types<L, R, res> {                              \
        static val_t<res> apply(val_t<L> a, val_t<R> b) { return fn(a, b); }         \
    };
// Fills a deferred cell with the seven kernels of a family: deferred_bin_kernels<op_<op>, L, R>.
#define TL_DEFER_BIN(op, L, R)                                  \
    template <>                                                 \
    struct deferred_bin_kernels<op_##op, L, R> {                \
        static constexpr kernel7 value = op##_kernels<L, R>();  \
    };
// Fills a deferred unary cell: deferred_una_kernel<op_<op>, T> holds <op>_kernel<T>.
#define TL_DEFER_UNA(op, T)                                           \
    template <>                                                       \
    struct deferred_una_kernel<op_##op, T> {                          \
        static constexpr element_kernel value = &op##_kernel<T>;      \
    };

}  // namespace tl
