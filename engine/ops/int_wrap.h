// Integer arithmetic that wraps modulo 2^width for signed and unsigned types alike, without the
// undefined behaviour of signed overflow: the work is done in an unsigned type of at least 32 bits.
#pragma once

#include <cstdint>
#include <type_traits>

namespace tl {

template <class T>
using wrap_unsigned_t = std::conditional_t<(sizeof(T) < 4), uint32_t, std::make_unsigned_t<T>>;

template <class T>
constexpr T wrap_add(T a, T b) {
    using U = wrap_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(static_cast<U>(a) + static_cast<U>(b)));
}
template <class T>
constexpr T wrap_sub(T a, T b) {
    using U = wrap_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(static_cast<U>(a) - static_cast<U>(b)));
}
template <class T>
constexpr T wrap_mul(T a, T b) {
    using U = wrap_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(static_cast<U>(a) * static_cast<U>(b)));
}
template <class T>
constexpr T wrap_neg(T a) {
    using U = wrap_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(U{0} - static_cast<U>(a)));
}

// Truncated quotient and remainder for a nonzero divisor. The most negative value over -1 wraps to
// itself (and its remainder is 0) instead of trapping: narrow types divide in 64 bits, where the
// quotient fits; 64-bit types test for -1.
template <class T>
constexpr T int_quotient(T a, T b) {
    if constexpr (std::is_signed_v<T> && sizeof(T) < 8) {
        return static_cast<T>(static_cast<int64_t>(a) / static_cast<int64_t>(b));
    } else if constexpr (std::is_signed_v<T>) {
        return b == -1 ? wrap_neg(a) : static_cast<T>(a / b);
    } else {
        return static_cast<T>(a / b);
    }
}
template <class T>
constexpr T int_remainder(T a, T b) {
    if constexpr (std::is_signed_v<T> && sizeof(T) < 8) {
        return static_cast<T>(static_cast<int64_t>(a) % static_cast<int64_t>(b));
    } else if constexpr (std::is_signed_v<T>) {
        return b == -1 ? T{0} : static_cast<T>(a % b);
    } else {
        return static_cast<T>(a % b);
    }
}

}  // namespace tl
