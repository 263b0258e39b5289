// Element kernels of +, - and *: integers wrap, FLOAT and DOUBLE are single IEEE operations,
// complex + and - work part by part and complex * is the run time's complex product. A DOUBLE
// beside a DCOMPLEX operand of + and - is a real number: only the real part is touched.
#pragma once

#include "ops/complex_arith.h"
#include "ops/int_wrap.h"
#include "ops/kernel_loop.h"

namespace tl {

template <class L, class R>
struct add_fn;
template <class L, class R>
struct sub_fn;
template <class L, class R>
struct mul_fn;

template <class T>
struct add_fn<T, T> : binary_fn_types<T, T, T> {
    static val_t<T> apply(val_t<T> a, val_t<T> b) {
        if constexpr (is_integer_tag<T>) return wrap_add(a, b);
        else if constexpr (is_complex_tag<T>) return {a.re + b.re, a.im + b.im};
        else return a + b;
    }
};
template <>
struct add_fn<f8, c8> : binary_fn_types<f8, c8, c8> {
    static s_dcomplex apply(double a, s_dcomplex b) { return {a + b.re, b.im}; }
};
template <>
struct add_fn<c8, f8> : binary_fn_types<c8, f8, c8> {
    static s_dcomplex apply(s_dcomplex a, double b) { return {a.re + b, a.im}; }
};

template <class T>
struct sub_fn<T, T> : binary_fn_types<T, T, T> {
    static val_t<T> apply(val_t<T> a, val_t<T> b) {
        if constexpr (is_integer_tag<T>) return wrap_sub(a, b);
        else if constexpr (is_complex_tag<T>) return {a.re - b.re, a.im - b.im};
        else return a - b;
    }
};
template <>
struct sub_fn<c8, f8> : binary_fn_types<c8, f8, c8> {
    static s_dcomplex apply(s_dcomplex a, double b) { return {a.re - b, a.im}; }
};

template <class T>
struct mul_fn<T, T> : binary_fn_types<T, T, T> {
    static val_t<T> apply(val_t<T> a, val_t<T> b) {
        if constexpr (is_integer_tag<T>) return wrap_mul(a, b);
        else if constexpr (is_complex_tag<T>) return complex_mul(a, b);
        else return a * b;
    }
};

TL_BINARY_KERNEL_FAMILY(add)
TL_BINARY_KERNEL_FAMILY(sub)
TL_BINARY_KERNEL_FAMILY(mul)

}  // namespace tl
