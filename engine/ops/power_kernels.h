// Kernels of ^ for an array base and one scalar integer exponent. Instead of an exponentiation per
// element they square whole blocks of base elements, one pass per bit of the exponent's magnitude,
// so the order of the products (and hence the rounding) is fixed: x^m is built lowest bit first
// as 1 or x, times x^2, x^4, ... for each set bit.
#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "ops/complex_arith.h"
#include "ops/int_pow_shift.h"
#include "ops/kernel_loop.h"

namespace tl {

inline constexpr int64_t pow_block_elements = 500;

// Element arithmetic of the power kernels by base tag: the integer power's products and
// reciprocal rule, except that a complex power's reciprocal is (1 + 0i) divided by the power itself.
template <class T>
struct pow_arith : ipow_ops<T> {
    using V = val_t<T>;
    static V reciprocal(const V& r) {
        if constexpr (is_complex_tag<T>) return complex_div(ipow_ops<T>::one(), r);
        else return ipow_ops<T>::reciprocal(r);
    }
};

// pow_kernel<T, E, array_scalar> and pow_kernel<T, E, array_scalar_into_a>: T the base (and result)
// tag, E the exponent tag (i8, u8, i4 or u4).
template <class T, class E, operand_shape S>
void pow_kernel(const kernel_args* k) {
    static_assert(S == array_scalar || S == array_scalar_into_a);
    static_assert(is_integer_tag<E> && sizeof(val_t<E>) >= 4);
    using V = val_t<T>;
    using A = pow_arith<T>;
    using M = std::make_unsigned_t<val_t<E>>;
    constexpr bool in_place = S == array_scalar_into_a;

    const int64_t n = k->count;
    const V* base = static_cast<const V*>(k->a);
    V* out = static_cast<V*>(in_place ? k->a : k->result);
    const val_t<E> e = *static_cast<const val_t<E>*>(k->b);

    if (e >= 0 && e <= 3) {
        switch (static_cast<int>(e)) {
            case 0:
                for (int64_t i = 0; i < n; ++i) out[i] = A::one();
                break;
            case 1:
                if constexpr (!in_place)
                    for (int64_t i = 0; i < n; ++i) out[i] = base[i];
                break;
            case 2:
                for (int64_t i = 0; i < n; ++i) {
                    const V x = base[i];
                    out[i] = A::mul(x, x);
                }
                break;
            default:
                for (int64_t i = 0; i < n; ++i) {
                    const V x = base[i];
                    if constexpr (is_complex_tag<T>) out[i] = A::mul(x, A::mul(x, x));
                    else out[i] = A::mul(A::mul(x, x), x);
                }
                break;
        }
        return;
    }

    const bool neg = e < 0;
    const M m = neg ? static_cast<M>(M{0} - static_cast<M>(e)) : static_cast<M>(e);
    // A real base under a negative exponent: where the positive power overflows, the element is the
    // C library's power of the base instead of 1 over infinity. The overflow condition tells the
    // blocks that need the test; a result written over its base keeps a copy of the block's bases.
    constexpr bool real_base = is_real_tag<T>;
    const bool keeps_bases = real_base && neg && static_cast<const V*>(out) == base;
    V scratch[pow_block_elements];
    V kept[real_base ? pow_block_elements : 1];
    for (int64_t start = 0; start < n; start += pow_block_elements) {
        const int64_t len = n - start < pow_block_elements ? n - start : pow_block_elements;
        V* r = out + start;
        std::memcpy(scratch, base + start, static_cast<size_t>(len) * sizeof(V));
        bool flagged = false;
        if constexpr (real_base)
            if (neg) {
                if (keeps_bases) std::memcpy(kept, scratch, static_cast<size_t>(len) * sizeof(V));
                flagged = std::fetestexcept(FE_OVERFLOW) != 0;
                flags_fence_block(scratch);
            }
        if (m & 1) {
            if constexpr (!in_place) std::memcpy(r, scratch, static_cast<size_t>(len) * sizeof(V));
        } else {
            for (int64_t j = 0; j < len; ++j) r[j] = A::one();
        }
        for (M bits = m >> 1; bits != 0; bits >>= 1) {
            for (int64_t j = 0; j < len; ++j) scratch[j] = A::mul(scratch[j], scratch[j]);
            if (bits & 1)
                for (int64_t j = 0; j < len; ++j) r[j] = A::mul(r[j], scratch[j]);
        }
        if (!neg) continue;
        if constexpr (real_base) {
            flags_fence_block(scratch);
            // Only an overflowing positive power raises the condition here.
            if (flagged || std::fetestexcept(FE_OVERFLOW)) {
                const V* x = keeps_bases ? kept : base + start;
                bool overflowed = false;
                for (int64_t j = 0; j < len; ++j)
                    overflowed = overflowed || (std::isinf(r[j]) && std::isfinite(x[j]));
                if (overflowed) {
                    if (!flagged) std::feclearexcept(FE_OVERFLOW);
                    for (int64_t j = 0; j < len; ++j)
                        r[j] = std::isinf(r[j]) && std::isfinite(x[j]) ? real_power_past_overflow(x[j], m)
                                                                       : A::reciprocal(r[j]);
                    continue;
                }
            }
        }
        for (int64_t j = 0; j < len; ++j) r[j] = A::reciprocal(r[j]);
    }
}

}  // namespace tl
