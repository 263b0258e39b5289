// Element kernels of / and MOD. An integer zero divisor is no error: / gives the dividend, MOD
// gives 0, and both set their word of int_div_zero_flag. The most negative value over -1 wraps to
// itself (MOD: 0). FLOAT and DOUBLE divide by IEEE rules, complex values by the run time's complex
// quotient; a real dividend over a complex divisor is the complex number (a, +0).
#pragma once

#include "ops/complex_arith.h"
#include "ops/int_div_zero_flag.h"
#include "ops/int_wrap.h"
#include "ops/kernel_loop.h"

namespace tl {

template <class L, class R>
struct div_fn;
template <class L, class R>
struct mod_fn;

template <class T>
struct div_fn<T, T> : binary_fn_types<T, T, T> {
    static val_t<T> apply(val_t<T> a, val_t<T> b) {
        if constexpr (is_integer_tag<T>) {
            if (b == 0) {
                note_int_divide_by_zero();
                return a;
            }
            return int_quotient(a, b);
        } else if constexpr (is_complex_tag<T>) {
            return complex_div(a, b);
        } else {
            return a / b;
        }
    }
};
template <>
struct div_fn<f4, c4> : binary_fn_types<f4, c4, c4> {
    static s_complex apply(float a, s_complex b) { return complex_div_f4({a, 0.0f}, b); }
};
template <>
struct div_fn<f8, c8> : binary_fn_types<f8, c8, c8> {
    static s_dcomplex apply(double a, s_dcomplex b) { return complex_div_f8({a, 0.0}, b); }
};

template <class T>
struct mod_fn<T, T> : binary_fn_types<T, T, T> {
    static_assert(is_integer_tag<T>);
    static val_t<T> apply(val_t<T> a, val_t<T> b) {
        if (b == 0) {
            note_int_mod_by_zero();
            return 0;
        }
        return int_remainder(a, b);
    }
};

TL_BINARY_KERNEL_FAMILY(div)
TL_BINARY_KERNEL_FAMILY(mod)

}  // namespace tl
