// One element of ^ with an integer exponent and one element of ISHFT, for every base and value
// type. Pure functions: integer products wrap, every exponent and count is accepted, no state (a
// real power past the overflow only drops the overflow condition it raised itself).
#pragma once

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "ops/complex_arith.h"
#include "ops/int_wrap.h"
#include "ops/op_elem_tags.h"

namespace tl {

// Products, the zero test and the reciprocal rule of the integer power, by base tag.
template <class T>
struct ipow_ops {
    using V = val_t<T>;
    static V one() {
        if constexpr (is_complex_tag<T>) return V{1, 0};
        else return V(1);
    }
    static V mul(const V& a, const V& b) {
        if constexpr (is_integer_tag<T>) return wrap_mul(a, b);
        else if constexpr (is_complex_tag<T>) return complex_mul(a, b);
        else return a * b;
    }
    // What a negative exponent gives for the power r. An integer power never divides: only the
    // powers whose reciprocal is an integer survive.
    static V reciprocal(const V& r) {
        if constexpr (is_signed_int_tag<T>) return (r == 1 || r == 0 || r == -1) ? r : V(0);
        else if constexpr (is_integer_tag<T>) return r == 1 ? V(1) : V(0);
        else if constexpr (is_complex_tag<T>) return complex_div(one(), complex_mul(r, one()));
        else return V(1) / r;
    }
};

// x to the power m (m > 0), lowest bit first: x^5 is x * (x^2)^2, each square formed from the
// previous one.
template <class T, class M>
val_t<T> ipow_positive(val_t<T> x, M m) {
    using O = ipow_ops<T>;
    using V = val_t<T>;
    switch (m) {
        case 1:
            return x;
        case 2:
            return O::mul(x, x);
        case 3:
            if constexpr (is_complex_tag<T>) return O::mul(O::mul(x, x), x);
            else return O::mul(x, O::mul(x, x));
        case 4: {
            const V s = O::mul(x, x);
            return O::mul(s, s);
        }
        default: {
            V r = (m & 1) ? x : O::one();
            V b = x;
            for (M k = m >> 1; k != 0; k >>= 1) {
                b = O::mul(b, b);
                if (k & 1) {
                    if constexpr (is_complex_tag<T>) r = O::mul(b, r);
                    else r = O::mul(r, b);
                }
            }
            return r;
        }
    }
}

// Keep the compiler from moving the products on a value, or on the block at p, across a read or
// reset of the condition flags.
template <class V>
inline void flags_fence(V& v) {
    asm volatile("" : "+m"(v) : : "memory");
}
inline void flags_fence_block(const void* p) { asm volatile("" : : "r"(p) : "memory"); }

// A real x to the power -m whose positive power x^m overflowed: the C library's power, so a
// representable (possibly subnormal) result comes back. The sign comes from m's parity, and an m
// past 2^53 goes through the wider power, so no exponent is rounded.
template <class V, class M>
V real_power_past_overflow(V x, M m) {
    const uint64_t magnitude = m;
    const V p = magnitude <= (uint64_t{1} << 53)
                    ? static_cast<V>(std::pow(std::fabs(static_cast<double>(x)), -static_cast<double>(magnitude)))
                    : static_cast<V>(std::pow(std::fabs(static_cast<long double>(x)),
                                              -static_cast<long double>(magnitude)));
    return std::signbit(x) && (magnitude & 1) ? -p : p;
}

// Whether x^m (m > 0) may overflow. |x| lies below 2^b, b its binary exponent plus one, so x^m
// stays below 2^(b m), and the few roundings of at most 64 factors cannot carry that past the
// largest value while b m is below the largest exponent. No branch on x: bases mix freely.
template <class V, class M>
inline bool power_may_overflow(V x, M m) {
    int64_t b;
    if constexpr (sizeof(V) == 4) b = int64_t((std::bit_cast<uint32_t>(x) >> 23) & 0xffu) - 126;
    else b = int64_t((std::bit_cast<uint64_t>(x) >> 52) & 0x7ffu) - 1022;
    return (m > 64) | (b * int64_t(m & 127) >= int64_t(std::numeric_limits<V>::max_exponent - 1));
}

// A real x to the power -m whose positive power may overflow: 1 over the positive power, unless
// that overflowed; then the C library's power, and the overflow of the positive power is not
// reported.
template <class T, class M>
val_t<T> real_negative_power(val_t<T> x, M m) {
    using V = val_t<T>;
    const bool flagged = std::fetestexcept(FE_OVERFLOW) != 0;
    flags_fence(x);
    V r = ipow_positive<T>(x, m);
    flags_fence(r);
    if (std::isinf(r) && std::isfinite(x)) {
        if (!flagged) std::feclearexcept(FE_OVERFLOW);
        return real_power_past_overflow(x, m);
    }
    return ipow_ops<T>::reciprocal(r);
}

// x to the power e. The exponent's magnitude is taken unsigned in its own width, so the most
// negative LONG and LONG64 have one (2^31, 2^63). An exponent of 0 gives 1 for every base, zero,
// NaN and infinity included, as the block kernels of an array base do.
template <class T, class E>
val_t<T> ipow(val_t<T> x, val_t<E> e) {
    static_assert(is_integer_tag<E> && sizeof(val_t<E>) >= 4);
    using O = ipow_ops<T>;
    using M = std::make_unsigned_t<val_t<E>>;
    bool negative = false;
    M m = static_cast<M>(e);
    if constexpr (std::is_signed_v<val_t<E>>) {
        negative = e < 0;
        if (negative) m = static_cast<M>(M{0} - static_cast<M>(e));
    }
    if (m == 0) return O::one();
    if constexpr (is_real_tag<T>)
        if (negative && power_may_overflow(x, m)) return real_negative_power<T>(x, m);
    const val_t<T> r = ipow_positive<T>(x, m);
    return negative ? O::reciprocal(r) : r;
}

// v shifted left by n (n > 0) or right by -n (n < 0): arithmetic for the signed types, zero-filling
// for the unsigned ones. Values narrower than 32 bits are widened to 32 bits first, and the count is
// taken modulo 32 (modulo 64 for the 64-bit types), as the processor's shifts do: a count of 32
// leaves a LONG unchanged, while 8 clears a BYTE. -n is the 32-bit two's complement negation.
template <class T>
val_t<T> ishft(val_t<T> v, int32_t n) {
    static_assert(is_integer_tag<T>);
    using V = val_t<T>;
    if (n == 0) return v;
    constexpr bool wide = sizeof(V) == 8;
    using S = std::conditional_t<wide, int64_t, int32_t>;   // the value widened by sign
    using U = std::conditional_t<wide, uint64_t, uint32_t>;  // the value widened by zeros
    constexpr uint32_t mask = wide ? 63 : 31;
    const uint32_t count_bits = static_cast<uint32_t>(n);
    if (n > 0) {
        const uint32_t s = count_bits & mask;
        const U w = std::is_signed_v<V> ? static_cast<U>(static_cast<S>(v)) : static_cast<U>(v);
        return static_cast<V>(w << s);
    }
    const uint32_t s = (0u - count_bits) & mask;
    if constexpr (std::is_signed_v<V>) return static_cast<V>(static_cast<S>(v) >> s);
    else return static_cast<V>(static_cast<U>(v) >> s);
}

}  // namespace tl
