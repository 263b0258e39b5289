// The one-element-per-pass loop of the binary kernels whose element operation is a call (the power
// functions, the generic function slots), where unrolling buys nothing.
#pragma once

#include "ops/kernel_loop.h"

namespace tl {

template <class F, operand_shape S>
inline void binary_loop_single(const kernel_args* k) {
    static_assert(shape_writes_own_type<F>(S), "in-place shape writing a foreign type");
    using A = val_t<typename F::a_tag>;
    using B = val_t<typename F::b_tag>;
    using R = val_t<typename F::r_tag>;
    const A* a = static_cast<const A*>(k->a);
    const B* b = static_cast<const B*>(k->b);
    R* out;
    if constexpr (shape_target(S) == target_a) {
        out = static_cast<R*>(k->a);
    } else if constexpr (shape_target(S) == target_b) {
        out = static_cast<R*>(k->b);
    } else {
        out = static_cast<R*>(k->result);
    }
    const int64_t n = k->count;
    for (int64_t i = 0; i < n; ++i) {
        const A x = a[shape_a_is_array(S) ? i : 0];
        const B y = b[shape_b_is_array(S) ? i : 0];
        out[i] = F::apply(x, y);
    }
}

// As the four-per-pass family: <op>_kernel<L, R, S>, <op>_kernel<T, S> and <op>_kernels<L, R>().
#define TL_BINARY_SINGLE_KERNEL_FAMILY(op)                                                              \
    template <class L, class R, operand_shape S>                                                        \
    void op##_kernel(const kernel_args* k) {                                                            \
        binary_loop_single<op##_fn<L, R>, S>(k);                                                        \
    }                                                                                                   \
    template <class T, operand_shape S>                                                                 \
    void op##_kernel(const kernel_args* k) {                                                            \
        binary_loop_single<op##_fn<T, T>, S>(k);                                                        \
    }                                                                                                   \
    template <class L, class R>                                                                         \
    constexpr kernel7 op##_kernels() {                                                                  \
        return shape_kernels<op##_fn<L, R>>([]<operand_shape S>() -> element_kernel { return &op##_kernel<L, R, S>; }); \
    }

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
