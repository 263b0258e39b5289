// Element rules for the sources BYTE .. LONG: integers widen by zero or sign extension,
// narrow by keeping the low bits, and become floating values exactly or rounded to nearest.
#pragma once

#include <type_traits>

#include "convert/elem_types.h"

namespace tl {

template <class F>
inline constexpr bool is_narrow_int_tag =
    std::is_same_v<F, u1> || std::is_same_v<F, i1> || std::is_same_v<F, u2> || std::is_same_v<F, i2> ||
    std::is_same_v<F, u4> || std::is_same_v<F, i4>;

// Source F among u1 .. i4, target T any numeric tag other than F itself.
template <class F, class T>
inline typename T::value convert_from_int(typename F::value v) {
    static_assert(is_narrow_int_tag<F>);
    using TV = typename T::value;
    if constexpr (is_integer_tag<T>) {
        // Integer conversions are modular: low bits kept, sign or zero extension by the source.
        return static_cast<TV>(v);
    } else if constexpr (is_real_tag<T>) {
        // ULONG goes through a 64-bit signed value that holds it exactly: one rounding, unsigned.
        if constexpr (std::is_same_v<F, u4>)
            return static_cast<TV>(static_cast<int64_t>(v));
        else
            return static_cast<TV>(v);
    } else {
        static_assert(is_complex_tag<T>);
        using P = typename part_tag<T>::type;
        return TV{convert_from_int<F, P>(v), 0};
    }
}

}  // namespace tl
