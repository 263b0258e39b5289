// Element kernels of AND, OR and XOR. On integers they are bitwise. On FLOAT and DOUBLE, AND and OR
// select: AND gives x when x is zero (+0 or -0 by the quiet comparison), else y; OR gives y when x
// is zero, else x; the chosen element is stored bit for bit. Heap handles select the same way with
// null (heap id 0) for zero, without touching reference counts. XOR is for integers only.
#pragma once

#include "ops/kernel_loop.h"

namespace tl {

template <class T>
inline bool logic_is_zero(const val_t<T>& x) {
    if constexpr (is_handle_tag<T>) return x.id == 0;
    else return x == 0;
}

template <class L, class R>
struct bit_and_fn;
template <class L, class R>
struct bit_or_fn;
template <class L, class R>
struct bit_xor_fn;
template <class L, class R>
struct bit_xor_sbyte_byte_fn;

template <class T>
struct bit_and_fn<T, T> : binary_fn_types<T, T, T> {
    static val_t<T> apply(val_t<T> x, val_t<T> y) {
        if constexpr (is_integer_tag<T>) return static_cast<val_t<T>>(x & y);
        else return logic_is_zero<T>(x) ? x : y;
    }
};
template <class T>
struct bit_or_fn<T, T> : binary_fn_types<T, T, T> {
    static val_t<T> apply(val_t<T> x, val_t<T> y) {
        if constexpr (is_integer_tag<T>) return static_cast<val_t<T>>(x | y);
        else return logic_is_zero<T>(x) ? y : x;
    }
};
template <class T>
struct bit_xor_fn<T, T> : binary_fn_types<T, T, T> {
    static_assert(is_integer_tag<T>);
    static val_t<T> apply(val_t<T> x, val_t<T> y) { return static_cast<val_t<T>>(x ^ y); }
};
// SBYTE XOR BYTE: both read as SBYTE, the same eight bits stored as BYTE.
template <>
struct bit_xor_sbyte_byte_fn<i1, i1> : binary_fn_types<i1, i1, u1> {
    static uint8_t apply(int8_t x, int8_t y) { return static_cast<uint8_t>(x ^ y); }
};

TL_BINARY_KERNEL_FAMILY(bit_and)
TL_BINARY_KERNEL_FAMILY(bit_or)
TL_BINARY_KERNEL_FAMILY(bit_xor)
TL_BINARY_KERNEL_FAMILY(bit_xor_sbyte_byte)

}  // namespace tl
