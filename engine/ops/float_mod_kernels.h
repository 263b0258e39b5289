// MOD of FLOAT and DOUBLE through the C library's fmod, and the generic function kernels that apply
// whatever element function a numerical routine has stored in float_fn_slots: two-argument and
// one-argument functions, and the rounding functions whose results are truncated to LONG or LONG64.
#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "ops/div_mod_kernels.h"
#include "ops/float_fn_slots.h"
#include "ops/kernel_loop_single.h"
#include "ops/unary_kernels.h"
#include "ops/vector_math.h"

namespace tl {

// ---- MOD: the exact remainder, with the sign of the left operand; FLOAT goes through DOUBLE,
// which changes nothing since the remainder is exact. No divide flag: x MOD 0 is NaN. ----

template <>
struct mod_fn<f4, f4> : binary_fn_types<f4, f4, f4> {
    static float apply(float a, float b) {
        return static_cast<float>(std::fmod(static_cast<double>(a), static_cast<double>(b)));
    }
};
template <>
struct mod_fn<f8, f8> : binary_fn_types<f8, f8, f8> {
    static double apply(double a, double b) { return std::fmod(a, b); }
};

// ---- two-argument functions: left is always operand a's element, right operand b's ----

template <class L, class R>
struct float_fn_fn;
template <class L, class R>
struct real_fn_fn;

template <class T>
struct float_fn_fn<T, T> : binary_fn_types<T, T, T> {
    static val_t<T> apply(const val_t<T>& a, const val_t<T>& b) { return float_fn2<T>(a, b); }
};
template <class T>
struct real_fn_fn<T, T> : binary_fn_types<T, T, T> {
    static val_t<T> apply(val_t<T> a, val_t<T> b) { return real_fn2<T>(a, b); }
};

TL_BINARY_SINGLE_KERNEL_FAMILY(float_fn)
TL_BINARY_SINGLE_KERNEL_FAMILY(real_fn)

// ---- one-argument functions ----

template <class T>
struct una_float_fn : unary_fn_types<T, T> {
    static val_t<T> apply(const val_t<T>& x) {
        if constexpr (std::is_same_v<T, c8>) return float_fn_slots.una_float_c8(x);
        else if constexpr (std::is_same_v<T, c4>) return float_fn_slots.una_float_c4(x);
        else if constexpr (std::is_same_v<T, f8>) return float_fn_slots.una_float_f8(x);
        else return float_fn1<T>(x);
    }
};
template <class T>
struct una_real_fn : unary_fn_types<T, T> {
    static val_t<T> apply(val_t<T> x) {
        if constexpr (std::is_same_v<T, f8>) return float_fn_slots.una_real_f8(x);
        else return real_fn1<T>(x);
    }
};

template <class T>
void float_fn_kernel(const kernel_args* k) {
    unary_loop_single<una_float_fn<T>>(k);
}
// A FLOAT element function with a vector kernel runs a block at a time, with the same results.
template <>
inline void float_fn_kernel<f4>(const kernel_args* k) {
    const vector_element_fn element = float_fn_slots.una_float_f4;
    const e_vector_math_fn fn = vector_math_of(element);
    if (fn != vm_none) vector_math_f4(fn, k, kernels_use_avx2, element);
    else unary_loop_single<una_float_fn<f4>>(k);
}
template <class T>
void real_fn_kernel(const kernel_args* k) {
    unary_loop_single<una_real_fn<T>>(k);
}

// ---- rounding to LONG and LONG64 ----

// y truncated toward zero; NaN and values outside the target's range give its smallest value and
// raise the invalid-operation flag, as the processor's truncating conversion does.
template <class I>
inline I truncate_rounded(double y) {
    constexpr double limit = static_cast<double>(std::numeric_limits<I>::max()) + 1.0;  // 2^31, 2^63
    const double t = std::trunc(y);  // NaN stays NaN and fails both tests
    if (t >= -limit && t < limit) return static_cast<I>(t);
    std::feraiseexcept(FE_INVALID);
    return std::numeric_limits<I>::min();
}

// The rounding function of the element's precision (slot 12 to 15) on the element, or on the real
// part of a complex element; the imaginary part is ignored.
template <class T, class I, class Slot>
inline void round_to_integer_loop(const kernel_args* k, Slot fn) {
    const val_t<T>* in = static_cast<const val_t<T>*>(k->a);
    I* out = static_cast<I*>(k->b);
    const int64_t n = k->count;
    for (int64_t i = 0; i < n; ++i) {
        const auto x = [&] {
            if constexpr (is_complex_tag<T>) return in[i].re;
            else return in[i];
        }();
        out[i] = truncate_rounded<I>(static_cast<double>(fn(x)));
    }
}

// ROUND, CEIL and FLOOR of FLOAT, DOUBLE and complex elements to LONG (I int32_t) or LONG64
// (int64_t), through the slot of the element's precision and the target's width.
template <class T, class I>
void round_to_integer_kernel(const kernel_args* k) {
    static_assert(is_real_tag<T> || is_complex_tag<T>);
    constexpr bool wide = std::is_same_v<I, int64_t>;
    if constexpr (std::is_same_v<T, f8> || std::is_same_v<T, c8>)
        round_to_integer_loop<T, I>(k, wide ? float_fn_slots.round_long64_f8 : float_fn_slots.round_long_f8);
    else
        round_to_integer_loop<T, I>(k, wide ? float_fn_slots.round_long64_f4 : float_fn_slots.round_long_f4);
}

}  // namespace tl
