// The process-wide element functions through which the generic function kernels, the rounding
// kernels and the phase kernels call what a numerical routine has just stored. The routine stores
// the slots it needs on the main thread right before it runs the operator; nothing resets them.
// Numbered 0-17 as the members below.
#pragma once

#include "convert/elem_types.h"
#include "ops/op_elem_tags.h"

namespace tl {

using fn2_c8 = s_dcomplex (*)(s_dcomplex, s_dcomplex);
using fn2_c4 = s_complex (*)(s_complex, s_complex);
using fn2_f8 = double (*)(double, double);
using fn2_f4 = float (*)(float, float);
using fn1_c8 = s_dcomplex (*)(s_dcomplex);
using fn1_c4 = s_complex (*)(s_complex);
using fn1_f8 = double (*)(double);
using fn1_f4 = float (*)(float);
using phase_fn_f8 = double (*)(const s_dcomplex*);
using phase_fn_f4 = float (*)(s_complex);

struct s_float_fn_slots {
    fn2_c8 bin_float_c8 = nullptr;      // 0   two-argument functions
    fn2_c4 bin_float_c4 = nullptr;      // 1
    fn2_f8 bin_float_f8 = nullptr;      // 2
    fn2_f4 bin_float_f4 = nullptr;      // 3
    fn2_f8 bin_real_f8 = nullptr;       // 4   two-argument real functions
    fn2_f4 bin_real_f4 = nullptr;       // 5
    fn1_c8 una_float_c8 = nullptr;      // 6   one-argument functions
    fn1_c4 una_float_c4 = nullptr;      // 7
    fn1_f8 una_float_f8 = nullptr;      // 8
    fn1_f4 una_float_f4 = nullptr;      // 9
    fn1_f8 una_real_f8 = nullptr;       // 10  one-argument real functions
    fn1_f4 una_real_f4 = nullptr;       // 11
    fn1_f8 round_long64_f8 = nullptr;   // 12  rounding functions, to LONG64
    fn1_f4 round_long64_f4 = nullptr;   // 13
    fn1_f8 round_long_f8 = nullptr;     // 14  rounding functions, to LONG
    fn1_f4 round_long_f4 = nullptr;     // 15
    phase_fn_f8 phase_f8 = nullptr;     // 16  the phase, DCOMPLEX by address
    phase_fn_f4 phase_f4 = nullptr;     // 17  the phase, COMPLEX by value
};

extern s_float_fn_slots float_fn_slots;

// Slot callers shared by the kernels and the drivers' scalar paths: each reads its slot at the
// moment of the call.
template <class T>
inline val_t<T> float_fn2(val_t<T> a, val_t<T> b) {
    if constexpr (std::is_same_v<T, c8>) return float_fn_slots.bin_float_c8(a, b);
    else if constexpr (std::is_same_v<T, c4>) return float_fn_slots.bin_float_c4(a, b);
    else if constexpr (std::is_same_v<T, f8>) return float_fn_slots.bin_float_f8(a, b);
    else {
        static_assert(std::is_same_v<T, f4>);
        return float_fn_slots.bin_float_f4(a, b);
    }
}
template <class T>
inline val_t<T> real_fn2(val_t<T> a, val_t<T> b) {
    if constexpr (std::is_same_v<T, f8>) return float_fn_slots.bin_real_f8(a, b);
    else {
        static_assert(std::is_same_v<T, f4>);
        return float_fn_slots.bin_real_f4(a, b);
    }
}
template <class T>
inline val_t<T> float_fn1(val_t<T> x) {
    static_assert(std::is_same_v<T, f4>);
    return float_fn_slots.una_float_f4(x);
}
template <class T>
inline val_t<T> real_fn1(val_t<T> x) {
    static_assert(std::is_same_v<T, f4>);
    return float_fn_slots.una_real_f4(x);
}

}  // namespace tl
