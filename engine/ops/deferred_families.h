// The complex, STRING, float-function, rounding and per-element power kernels in the operator
// table cells that are deferred to them: one specialisation per (operator, kernel tags).
#pragma once

#include "ops/complex_compare_kernels.h"
#include "ops/complex_kernels.h"
#include "ops/complex_power_kernels.h"
#include "ops/complex_unary_kernels.h"
#include "ops/deferred_kernels.h"
#include "ops/float_mod_kernels.h"
#include "ops/kernel_loop_single.h"
#include "ops/logic_complex_string_kernels.h"
#include "ops/string_compare_kernels.h"
#include "ops/string_result_kernels.h"

namespace tl {

// Complex with real: +, -, *, / part by part; negation.
TL_DEFER_BIN(add, c4, f4)
TL_DEFER_BIN(add, f4, c4)
TL_DEFER_BIN(sub, c4, f4)
TL_DEFER_BIN(sub, f4, c4)
TL_DEFER_BIN(sub, f8, c8)
TL_DEFER_BIN(mul, c4, f4)
TL_DEFER_BIN(mul, f4, c4)
TL_DEFER_BIN(mul, c8, f8)
TL_DEFER_BIN(mul, f8, c8)
TL_DEFER_BIN(div, c4, f4)
TL_DEFER_BIN(div, c8, f8)
TL_DEFER_UNA(neg, c4)
TL_DEFER_UNA(neg, c8)

// The six complex groups of the comparison, minimum, maximum, AND and OR tables.
#define TL_DEFER_COMPLEX_GROUPS(op) \
    TL_DEFER_BIN(op, c4, c4)        \
    TL_DEFER_BIN(op, c4, f4)        \
    TL_DEFER_BIN(op, f4, c4)        \
    TL_DEFER_BIN(op, c8, c8)        \
    TL_DEFER_BIN(op, c8, f8)        \
    TL_DEFER_BIN(op, f8, c8)
TL_DEFER_COMPLEX_GROUPS(eq)
TL_DEFER_COMPLEX_GROUPS(ne)
TL_DEFER_COMPLEX_GROUPS(ge)
TL_DEFER_COMPLEX_GROUPS(gt)
TL_DEFER_COMPLEX_GROUPS(le)
TL_DEFER_COMPLEX_GROUPS(lt)
TL_DEFER_COMPLEX_GROUPS(min)
TL_DEFER_COMPLEX_GROUPS(max)
TL_DEFER_COMPLEX_GROUPS(bit_and)
TL_DEFER_COMPLEX_GROUPS(bit_or)
#undef TL_DEFER_COMPLEX_GROUPS

// Complex unary functions.
#define TL_DEFER_UNA_COMPLEX(op) \
    TL_DEFER_UNA(op, c4)         \
    TL_DEFER_UNA(op, c8)
TL_DEFER_UNA_COMPLEX(alog)
TL_DEFER_UNA_COMPLEX(alog10)
TL_DEFER_UNA_COMPLEX(cos)
TL_DEFER_UNA_COMPLEX(exp)
TL_DEFER_UNA_COMPLEX(sin)
TL_DEFER_UNA_COMPLEX(sqrt)
TL_DEFER_UNA_COMPLEX(tan)
#undef TL_DEFER_UNA_COMPLEX
TL_DEFER_UNA(abs, c4)
TL_DEFER_UNA(abs, c8)
TL_DEFER_UNA(signum, c4)
TL_DEFER_UNA(signum, c8)
TL_DEFER_UNA(conj, c4)

// ^ per element. Integer exponents in every shape: the table puts its block kernels over the two
// shapes of an array base with a scalar exponent.
#define TL_DEFER_POW_INTEGER_EXPONENT(E)                           \
    template <class T>                                             \
    struct deferred_bin_kernels<op_pow, T, E> {                    \
        static constexpr kernel7 value = pow_each_kernels<T, E>(); \
    };
TL_DEFER_POW_INTEGER_EXPONENT(u4)
TL_DEFER_POW_INTEGER_EXPONENT(i4)
TL_DEFER_POW_INTEGER_EXPONENT(u8)
TL_DEFER_POW_INTEGER_EXPONENT(i8)
#undef TL_DEFER_POW_INTEGER_EXPONENT

#define TL_DEFER_POW(L, R)                                         \
    template <>                                                    \
    struct deferred_bin_kernels<op_pow, L, R> {                    \
        static constexpr kernel7 value = pow_each_kernels<L, R>(); \
    };
TL_DEFER_POW(f4, f4)
TL_DEFER_POW(f8, f8)
TL_DEFER_POW(f4, c4)
TL_DEFER_POW(f8, c8)
TL_DEFER_POW(c4, c4)
TL_DEFER_POW(c4, f4)
TL_DEFER_POW(c8, c8)
TL_DEFER_POW(c8, f8)
#undef TL_DEFER_POW

// MOD of FLOAT and DOUBLE; rounding through the slots (the tables defer only the FLOAT, DOUBLE and
// complex cells of the ROUND family).
TL_DEFER_BIN(mod, f4, f4)
TL_DEFER_BIN(mod, f8, f8)
template <class T>
struct deferred_una_kernel<op_round_long, T> {
    static constexpr element_kernel value = &round_to_integer_kernel<T, int32_t>;
};
template <class T>
struct deferred_una_kernel<op_round_long64, T> {
    static constexpr element_kernel value = &round_to_integer_kernel<T, int64_t>;
};

// Two STRING operands.
TL_DEFER_BIN(add, str, str)
TL_DEFER_BIN(eq, str, str)
TL_DEFER_BIN(ne, str, str)
TL_DEFER_BIN(ge, str, str)
TL_DEFER_BIN(gt, str, str)
TL_DEFER_BIN(le, str, str)
TL_DEFER_BIN(lt, str, str)
TL_DEFER_BIN(compare, str, str)
TL_DEFER_BIN(bit_and, str, str)
TL_DEFER_BIN(bit_or, str, str)

}  // namespace tl
