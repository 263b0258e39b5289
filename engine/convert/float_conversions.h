// Element rules for the sources FLOAT, DOUBLE, ULONG64, LONG64, COMPLEX and DCOMPLEX.
// Floating values reach integers through the 32- or 64-bit truncation (see float_to_int.h)
// and keep its low bits; ULONG64 has its own rules both ways.
#pragma once

#include <type_traits>

#include "convert/elem_types.h"
#include "convert/float_to_int.h"

namespace tl {

template <class F>
inline constexpr bool is_wide_source_tag = is_real_tag<F> || is_complex_tag<F> || std::is_same_v<F, u8> ||
                                           std::is_same_v<F, i8>;

// Source F among f4, f8, u8, i8, c4, c8; target T a numeric tag other than F.
template <class F, class T>
inline typename T::value convert_from_wide(typename F::value v) {
    static_assert(is_wide_source_tag<F>);
    using TV = typename T::value;
    if constexpr (is_complex_tag<F> && is_complex_tag<T>) {
        // COMPLEX <-> DCOMPLEX: each part on its own, real part first.
        using FP = typename part_tag<F>::type;
        using TP = typename part_tag<T>::type;
        return TV{convert_from_wide<FP, TP>(v.re), convert_from_wide<FP, TP>(v.im)};
    } else if constexpr (is_complex_tag<F>) {
        // The imaginary part is never read.
        using FP = typename part_tag<F>::type;
        if constexpr (std::is_same_v<FP, T>)
            return v.re;
        else
            return convert_from_wide<FP, T>(v.re);
    } else if constexpr (is_complex_tag<T>) {
        // The imaginary part is +0.0 whatever the source.
        using TP = typename part_tag<T>::type;
        if constexpr (std::is_same_v<F, TP>)
            return TV{v, 0};
        else
            return TV{convert_from_wide<F, TP>(v), 0};
    } else if constexpr (is_real_tag<F>) {
        if constexpr (std::is_same_v<T, u1> || std::is_same_v<T, i1> || std::is_same_v<T, u2> ||
                      std::is_same_v<T, i2> || std::is_same_v<T, i4>)
            return static_cast<TV>(trunc32(v));
        else if constexpr (std::is_same_v<T, u4>)
            return static_cast<TV>(trunc64(v));  // ULONG through the 64-bit truncation
        else if constexpr (std::is_same_v<T, i8>)
            return trunc64(v);
        else if constexpr (std::is_same_v<T, u8>)
            return trunc_u64(v);
        else
            return static_cast<TV>(v);  // widening exact, narrowing to nearest
    } else if constexpr (std::is_same_v<F, u8>) {
        if constexpr (is_real_tag<T>)
            return u64_to_real<TV>(v);
        else
            return static_cast<TV>(v);
    } else {
        static_assert(std::is_same_v<F, i8>);
        return static_cast<TV>(v);  // integers wrap, floating targets round to nearest
    }
}

}  // namespace tl
