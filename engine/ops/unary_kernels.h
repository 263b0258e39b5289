// Element kernels of unary minus, NOT, ~, ABS, the ROUND family's integer copies, REAL_PART,
// IMAGINARY, SIGNUM and CONJ. Input at word 2, output at word 3 (the input buffer itself when
// the result type equals the operand type).
#pragma once

#include <cstring>

#include "ops/float_bits.h"
#include "ops/int_wrap.h"
#include "ops/kernel_loop.h"

namespace tl {

// Negation: integers wrap (BYTE 1 gives 255, SBYTE -128 stays); reals flip the sign bit.
template <class T>
struct neg_fn : unary_fn_types<T, T> {
    static val_t<T> apply(val_t<T> x) {
        if constexpr (is_integer_tag<T>) return wrap_neg(x);
        else return flip_sign(x);
    }
};

// NOT: integers complement; reals give 1.0 where x == 0 (either sign), else 0.0 (NaN too);
// handles give BYTE 1 where null.
template <class T>
struct bit_not_fn : unary_fn_types<T, std::conditional_t<is_handle_tag<T>, u1, T>> {
    static auto apply(val_t<T> x) {
        if constexpr (is_integer_tag<T>) return static_cast<val_t<T>>(~x);
        else if constexpr (is_handle_tag<T>) return static_cast<uint8_t>(x.id == 0 ? 1 : 0);
        else return x == 0 ? val_t<T>(1) : val_t<T>(0);
    }
};

// The length word at the start of a STRING element.
inline uint32_t string_element_length(const s_string_element_bytes& s) {
    uint32_t n;
    std::memcpy(&n, s.bytes, sizeof n);
    return n;
}

// ~: BYTE 1 where x counts as zero. A complex value goes by its real part alone (unlike the truth
// test of IF); a STRING is zero when its text is empty.
template <class T>
struct log_not_fn : unary_fn_types<T, u1> {
    static uint8_t apply(const val_t<T>& x) {
        if constexpr (is_complex_tag<T>) return x.re == 0 ? 1 : 0;
        else if constexpr (is_string_tag<T>) return string_element_length(x) == 0 ? 1 : 0;
        else return x == 0 ? 1 : 0;
    }
};

// ABS: the most negative signed value stays itself; reals flip the sign where x < 0, so -0.0 and
// NaN come back unchanged.
template <class T>
struct abs_fn : unary_fn_types<T, T> {
    static val_t<T> apply(val_t<T> x) {
        if constexpr (is_unsigned_int_tag<T>) return x;
        else if constexpr (is_integer_tag<T>) return x < 0 ? wrap_neg(x) : x;
        else return x < 0 ? flip_sign(x) : x;
    }
};

template <class T>
struct copy_fn : unary_fn_types<T, T> {
    static val_t<T> apply(val_t<T> x) { return x; }
};

// ROUND, CEIL and FLOOR of an integer operand: the values in the operand's own type, one per pass.
template <class T>
void round_long_kernel(const kernel_args* k) {
    static_assert(is_integer_tag<T>);
    unary_loop_single<copy_fn<T>>(k);
}

template <class T>
struct real_part_fn : unary_fn_types<T, typename part_tag<T>::type> {
    static auto apply(val_t<T> x) {
        if constexpr (is_complex_tag<T>) return x.re;
        else return x;
    }
};
// IMAGINARY: the imaginary part of a complex value; a real value has none, so it gives 0.
template <class T>
struct imaginary_fn : unary_fn_types<T, typename part_tag<T>::type> {
    static_assert(is_complex_tag<T> || is_real_tag<T>);
    static auto apply(val_t<T> x) {
        if constexpr (is_complex_tag<T>) return x.im;
        else return val_t<T>(0);
    }
};

// SIGNUM of integers and reals: 1, -1 or 0 of the type (an unsigned zero gives 0, every other
// unsigned value 1); NaN, +0 and -0 give +0.
template <class T>
struct signum_fn : unary_fn_types<T, T> {
    static_assert(is_integer_tag<T> || is_real_tag<T>);
    static val_t<T> apply(val_t<T> x) {
        if constexpr (is_unsigned_int_tag<T>) {
            return x != 0 ? val_t<T>(1) : val_t<T>(0);
        } else {
            if (x > 0) return val_t<T>(1);
            if (x < 0) return val_t<T>(-1);
            return val_t<T>(0);
        }
    }
};

template <class T>
struct conj_result_tag {
    using type = std::conditional_t<std::is_same_v<T, f8> || std::is_same_v<T, c8>, c8, c4>;
};
// CONJ: a real x becomes (x, +0); DCOMPLEX flips the sign bit of its imaginary part.
template <class T>
struct conj_fn : unary_fn_types<T, typename conj_result_tag<T>::type> {
    static auto apply(val_t<T> x) {
        if constexpr (std::is_same_v<T, f4>) return s_complex{x, 0.0f};
        else if constexpr (std::is_same_v<T, f8>) return s_dcomplex{x, 0.0};
        else return s_dcomplex{x.re, flip_sign(x.im)};
    }
};

TL_UNARY_KERNEL_FAMILY(neg)
TL_UNARY_KERNEL_FAMILY(bit_not)
TL_UNARY_KERNEL_FAMILY(log_not)
TL_UNARY_KERNEL_FAMILY(abs)
TL_UNARY_KERNEL_FAMILY(real_part)
TL_UNARY_KERNEL_FAMILY(imaginary)
TL_UNARY_KERNEL_FAMILY(signum)
TL_UNARY_KERNEL_FAMILY(conj)

}  // namespace tl
