// AND and OR where they select rather than mask: on complex operands and on two STRING operands.
// OR(x, y) is x when x is nonzero, else y; AND(x, y) is y when x is nonzero, else x. A complex value
// is zero when both parts compare equal to 0 (-0 too; a NaN part is nonzero); a real operand beside
// a complex one is the value (x, +0); a STRING is zero when empty. The chosen value is stored as it
// was, signs of zeros and NaN payloads included.
#pragma once

#include "core/engine_string.h"
#include "ops/complex_compare_kernels.h"
#include "ops/kernel_loop_single.h"
#include "ops/logic_kernels.h"
#include "ops/string_result_kernels.h"

namespace tl {

inline bool complex_is_zero_f4(s_complex z) { return z.re == 0 && z.im == 0; }
inline bool complex_is_zero_f8(const s_dcomplex& z) { return z.re == 0 && z.im == 0; }

inline s_complex complex_or_f4(s_complex x, s_complex y) { return complex_is_zero_f4(x) ? y : x; }
inline s_complex complex_and_f4(s_complex x, s_complex y) { return complex_is_zero_f4(x) ? x : y; }
inline s_dcomplex complex_or_f8(const s_dcomplex& x, const s_dcomplex& y) { return complex_is_zero_f8(x) ? y : x; }
inline s_dcomplex complex_and_f8(const s_dcomplex& x, const s_dcomplex& y) { return complex_is_zero_f8(x) ? x : y; }

// Complex on the left: the real right operand becomes (x, +0) and the selection applies.
inline s_complex complex_or_real_f4(s_complex z, float x) { return complex_or_f4(z, {x, 0.0f}); }
inline s_complex complex_and_real_f4(s_complex z, float x) { return complex_and_f4(z, {x, 0.0f}); }
inline s_dcomplex complex_or_real_f8(const s_dcomplex& z, double x) { return complex_or_f8(z, {x, 0.0}); }
inline s_dcomplex complex_and_real_f8(const s_dcomplex& z, double x) { return complex_and_f8(z, {x, 0.0}); }

// Real on the left: x itself is tested against 0 (a NaN is nonzero).
inline s_complex real_or_complex_f4(float x, s_complex z) { return x != 0 ? s_complex{x, 0.0f} : z; }
inline s_complex real_and_complex_f4(float x, s_complex z) { return x == 0 ? s_complex{x, 0.0f} : z; }
inline s_dcomplex real_or_complex_f8(double x, const s_dcomplex& z) { return x != 0 ? s_dcomplex{x, 0.0} : z; }
inline s_dcomplex real_and_complex_f8(double x, const s_dcomplex& z) { return x == 0 ? s_dcomplex{x, 0.0} : z; }

TL_BINARY_FN_OF(bit_or, c4, c4, c4, complex_or_f4)
TL_BINARY_FN_OF(bit_or, c4, f4, c4, complex_or_real_f4)
TL_BINARY_FN_OF(bit_or, f4, c4, c4, real_or_complex_f4)
TL_BINARY_FN_OF(bit_or, c8, c8, c8, complex_or_f8)
TL_BINARY_FN_OF(bit_or, c8, f8, c8, complex_or_real_f8)
TL_BINARY_FN_OF(bit_or, f8, c8, c8, real_or_complex_f8)
TL_BINARY_FN_OF(bit_and, c4, c4, c4, complex_and_f4)
TL_BINARY_FN_OF(bit_and, c4, f4, c4, complex_and_real_f4)
TL_BINARY_FN_OF(bit_and, f4, c4, c4, real_and_complex_f4)
TL_BINARY_FN_OF(bit_and, c8, c8, c8, complex_and_f8)
TL_BINARY_FN_OF(bit_and, c8, f8, c8, complex_and_real_f8)
TL_BINARY_FN_OF(bit_and, f8, c8, c8, real_and_complex_f8)

// ---- two STRING operands ----
// The chosen operand is copied into the result loop's temporary.

struct string_or_rule {
    static void build(c_string<32>& out, const c_string<32>& x, const c_string<32>& y) {
        out.init_copy(x.empty() ? y : x);
    }
};
struct string_and_rule {
    static void build(c_string<32>& out, const c_string<32>& x, const c_string<32>& y) {
        out.init_copy(x.empty() ? x : y);
    }
};
TL_STRING_RESULT_KERNELS(bit_or, string_or_rule)
TL_STRING_RESULT_KERNELS(bit_and, string_and_rule)

}  // namespace tl
