// Element arithmetic of the reductions: conversion of an element to an accumulation type, the
// finite test, and sums and products in the accumulation type's own arithmetic (64-bit integers
// modulo 2^64, complex products with the compiler's standard infinity and NaN recovery).
#pragma once

#include "convert/elem_types.h"
#include "ops/complex_arith.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace tl::reduction {

template <class V>
inline constexpr bool is_complex_value = std::is_same_v<V, s_complex> || std::is_same_v<V, s_dcomplex>;

// A floating value to a 64-bit integer, truncated; NaN, infinities and values outside the signed
// range give -2^63.
template <class F>
inline uint64_t truncate_to_64(F x) {
    if (!(x >= F(-9223372036854775808.0) && x < F(9223372036854775808.0))) return uint64_t(1) << 63;
    return uint64_t(int64_t(x));
}

// All exponent bits set (NaN or an infinity) in either part makes a value non-finite.
template <class V>
inline bool is_finite_value(const V& x) {
    if constexpr (std::is_floating_point_v<V>)
        return std::isfinite(x);
    else if constexpr (is_complex_value<V>)
        return std::isfinite(x.re) && std::isfinite(x.im);
    else
        return true;
}

template <class A, class V>
inline A to_acc(const V& x) {
    if constexpr (is_complex_value<A>) {
        using part = decltype(A{}.re);
        if constexpr (is_complex_value<V>)
            return A{part(x.re), part(x.im)};
        else
            return A{part(x), part(0)};
    } else if constexpr (std::is_integral_v<A>) {
        if constexpr (std::is_floating_point_v<V>)
            return A(truncate_to_64(x));
        else
            return A(x);  // sign- or zero-extended by the element's type
    } else {
        return A(x);
    }
}

struct op_sum {
    template <class A>
    static A identity() {
        if constexpr (is_complex_value<A>)
            return A{0, 0};
        else
            return A(0);
    }
    template <class A>
    static A apply(const A& a, const A& b) {
        if constexpr (is_complex_value<A>)
            return A{a.re + b.re, a.im + b.im};
        else if constexpr (std::is_integral_v<A>)
            return A(uint64_t(a) + uint64_t(b));
        else
            return a + b;
    }
};

struct op_product {
    template <class A>
    static A identity() {
        if constexpr (is_complex_value<A>)
            return A{1, 0};
        else
            return A(1);
    }
    template <class A>
    static A apply(const A& a, const A& b) {
        if constexpr (is_complex_value<A>)
            return complex_mul(a, b);
        else if constexpr (std::is_integral_v<A>)
            return A(uint64_t(a) * uint64_t(b));
        else
            return a * b;
    }
};

}  // namespace tl::reduction
