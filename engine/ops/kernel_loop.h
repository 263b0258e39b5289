// The loops shared by the operator kernels. A kernel is an element functor F run by one of these
// loops; F names the tags it reads (a_tag, b_tag or in_tag) and writes (r_tag) and has a static
// apply(). Element i is computed from the operand elements at index i (or the scalar) alone, and
// they are all read before result element i is stored, so a result buffer may be an operand buffer.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/kernel_args.h"
#include "ops/op_elem_tags.h"
#include "ops/operand_shape.h"

namespace tl {

using kernel7 = std::array<element_kernel, operand_shape_count>;

// The hot kernel families are built twice, for the baseline x86-64 (SSE2) and for AVX2, and each
// call takes the build the processor runs, as found once at start-up. Neither build contracts or
// reorders floating-point operations, so both give the same bits and raise the same conditions.
// Both builds inline their whole element loop: a table unit instantiates thousands of kernels, and
// past its growth limit the inliner would leave a call per element.
#define TL_TARGET_AVX2 __attribute__((target("avx2"), flatten))
#define TL_TARGET_BASELINE __attribute__((flatten))
enum e_kernel_isa : int { kernel_isa_baseline, kernel_isa_avx2 };
extern const bool kernels_use_avx2;
// Whether this processor runs the AVX2 builds at all.
bool cpu_runs_avx2();

// Whether shape S of F can write in place: the operand it writes into must have the result's type.
template <class F>
constexpr bool shape_writes_own_type(operand_shape s) {
    switch (shape_target(s)) {
        case target_a:
            return std::is_same_v<typename F::a_tag, typename F::r_tag>;
        case target_b:
            return std::is_same_v<typename F::b_tag, typename F::r_tag>;
        default:
            return true;
    }
}

// Four elements per pass while i < n - 3, then the rest one at a time.
template <class Step>
inline void four_per_pass(int64_t n, Step step) {
    int64_t i = 0;
    for (; i < n - 3; i += 4) {
        step(i);
        step(i + 1);
        step(i + 2);
        step(i + 3);
    }
    for (; i < n; ++i) step(i);
}

// The result elements of shape S: written over operand a or b, or into the result buffer.
template <class R, operand_shape S>
inline R* shape_output(const kernel_args* k) {
    if constexpr (shape_target(S) == target_a) return static_cast<R*>(k->a);
    else if constexpr (shape_target(S) == target_b) return static_cast<R*>(k->b);
    else return static_cast<R*>(k->result);
}

// Four elements per pass, or one (Unrolled false) where the element operation is a call.
template <class F, operand_shape S, bool Unrolled = true>
inline void binary_loop(const kernel_args* k) {
    static_assert(shape_writes_own_type<F>(S), "in-place shape writing a foreign type");
    using A = val_t<typename F::a_tag>;
    using B = val_t<typename F::b_tag>;
    using R = val_t<typename F::r_tag>;
    const A* a = static_cast<const A*>(k->a);
    const B* b = static_cast<const B*>(k->b);
    R* out = shape_output<R, S>(k);
    const auto step = [&](int64_t i) {
        const A x = a[shape_a_is_array(S) ? i : 0];
        const B y = b[shape_b_is_array(S) ? i : 0];
        out[i] = F::apply(x, y);
    };
    if constexpr (Unrolled) {
        four_per_pass(k->count, step);
    } else {
        const int64_t n = k->count;
        for (int64_t i = 0; i < n; ++i) step(i);
    }
}

// Unary kernels: input at word 2, output at word 3 (which may be the input).
template <class F>
inline void unary_loop(const kernel_args* k) {
    using I = val_t<typename F::in_tag>;
    using R = val_t<typename F::r_tag>;
    const I* in = static_cast<const I*>(k->a);
    R* out = static_cast<R*>(k->b);
    four_per_pass(k->count, [&](int64_t i) {
        const I x = in[i];
        out[i] = F::apply(x);
    });
}

// One element per pass, for the loops that are not unrolled.
template <class F>
inline void unary_loop_single(const kernel_args* k) {
    using I = val_t<typename F::in_tag>;
    using R = val_t<typename F::r_tag>;
    const I* in = static_cast<const I*>(k->a);
    R* out = static_cast<R*>(k->b);
    const int64_t n = k->count;
    for (int64_t i = 0; i < n; ++i) out[i] = F::apply(in[i]);
}

// The seven kernels of a cell. get.template operator()<S>() yields the kernel of shape S; an
// in-place position whose operand cannot take the result holds the out-of-place kernel of the
// same operand pattern.
template <class F, operand_shape S, class Get>
constexpr element_kernel pick_shape_kernel(Get get) {
    if constexpr (shape_writes_own_type<F>(S)) {
        return get.template operator()<S>();
    } else {
        return get.template operator()<out_of_place_shape(S)>();
    }
}
template <class F, class Get>
constexpr kernel7 shape_kernels(Get get) {
    kernel7 k{};
    [&]<int... S>(std::integer_sequence<int, S...>) {
        ((k[S] = pick_shape_kernel<F, static_cast<operand_shape>(S)>(get)), ...);
    }(std::make_integer_sequence<int, operand_shape_count>{});
    return k;
}

// Declares a binary family <op>_kernel over the functor <op>_fn<L, R>, run by binary_loop with
// Unrolled as given:
//   <op>_kernel<L, R, S> and <op>_kernel<T, S> (both operands of one tag), which run the AVX2 or
//   the baseline build (<op>_kernel_avx2, <op>_kernel_baseline);
//   <op>_kernels<L, R>(), the seven kernels of a cell reading L and R, and
//   <op>_kernels_isa<L, R, I>(), the seven of one build (for tests that compare the builds).
#define TL_BINARY_KERNEL_FAMILY_LOOP(op, unrolled)                                                       \
    template <class L, class R, operand_shape S>                                                         \
    TL_TARGET_BASELINE void op##_kernel_baseline(const kernel_args* k) {                                 \
        binary_loop<op##_fn<L, R>, S, unrolled>(k);                                                      \
    }                                                                                                    \
    template <class L, class R, operand_shape S>                                                         \
    TL_TARGET_AVX2 void op##_kernel_avx2(const kernel_args* k) {                                         \
        binary_loop<op##_fn<L, R>, S, unrolled>(k);                                                      \
    }                                                                                                    \
    template <class L, class R, operand_shape S>                                                         \
    void op##_kernel(const kernel_args* k) {                                                             \
        if (kernels_use_avx2) op##_kernel_avx2<L, R, S>(k);                                              \
        else op##_kernel_baseline<L, R, S>(k);                                                           \
    }                                                                                                    \
    template <class T, operand_shape S>                                                                  \
    void op##_kernel(const kernel_args* k) {                                                             \
        op##_kernel<T, T, S>(k);                                                                         \
    }                                                                                                    \
    template <class L, class R>                                                                          \
    constexpr kernel7 op##_kernels() {                                                                   \
        return shape_kernels<op##_fn<L, R>>([]<operand_shape S>() -> element_kernel { return &op##_kernel<L, R, S>; }); \
    }                                                                                                    \
    template <class L, class R, e_kernel_isa I>                                                          \
    constexpr kernel7 op##_kernels_isa() {                                                               \
        return shape_kernels<op##_fn<L, R>>([]<operand_shape S>() -> element_kernel {                    \
            if constexpr (I == kernel_isa_avx2) return &op##_kernel_avx2<L, R, S>;                       \
            else return &op##_kernel_baseline<L, R, S>;                                                  \
        });                                                                                              \
    }
// Four elements per pass.
#define TL_BINARY_KERNEL_FAMILY(op) TL_BINARY_KERNEL_FAMILY_LOOP(op, true)

// Declares a unary family <op>_kernel<T> over the functor <op>_fn<T>, run four elements per pass,
// in an AVX2 and a baseline build (<op>_kernel_avx2<T>, <op>_kernel_baseline<T>).
#define TL_UNARY_KERNEL_FAMILY(op)                                \
    template <class T>                                            \
    TL_TARGET_BASELINE void op##_kernel_baseline(const kernel_args* k) { \
        unary_loop<op##_fn<T>>(k);                                \
    }                                                             \
    template <class T>                                            \
    TL_TARGET_AVX2 void op##_kernel_avx2(const kernel_args* k) {  \
        unary_loop<op##_fn<T>>(k);                                \
    }                                                             \
    template <class T>                                            \
    void op##_kernel(const kernel_args* k) {                      \
        if (kernels_use_avx2) op##_kernel_avx2<T>(k);             \
        else op##_kernel_baseline<T>(k);                          \
    }

// Helper base of element functors.
template <class A, class B, class R>
struct binary_fn_types {
    using a_tag = A;
    using b_tag = B;
    using r_tag = R;
};
template <class I, class R>
struct unary_fn_types {
    using in_tag = I;
    using r_tag = R;
};

}  // namespace tl
