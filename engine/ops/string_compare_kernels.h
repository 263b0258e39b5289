// EQ, NE, GE, GT, LE, LT and the three-way COMPARE of two STRING operands: texts in unsigned byte
// order, a proper prefix first, compared a word of 8 bytes at a time by the engine string functions.
#pragma once

#include <bit>

#include "core/engine_string.h"
#include "ops/compare3_kernels.h"
#include "ops/compare_kernels.h"
#include "ops/kernel_loop_single.h"

namespace tl {

// A STRING element as the string object it is. The copy shares the text; it is only read.
inline c_string<32> string_of_element(const s_string_element_bytes& e) { return std::bit_cast<c_string<32>>(e); }

#define TL_STRING_TEST_FN(op, res, fn)                                                     \
    template <>                                                                            \
    struct op##_fn<str, str> : binary_fn_types<str, str, res> {                            \
        static val_t<res> apply(const s_string_element_bytes& a, const s_string_element_bytes& b) { \
            return static_cast<val_t<res>>(fn(string_of_element(a), string_of_element(b)));  \
        }                                                                                  \
    };

inline int string_three_way(const c_string<32>& a, const c_string<32>& b) { return a.compare(b); }

TL_STRING_TEST_FN(eq, u1, string_eq)
TL_STRING_TEST_FN(ne, u1, string_ne)
TL_STRING_TEST_FN(ge, u1, string_ge)
TL_STRING_TEST_FN(gt, u1, string_gt)
TL_STRING_TEST_FN(le, u1, string_le)
TL_STRING_TEST_FN(lt, u1, string_lt)
TL_STRING_TEST_FN(compare, i2, string_three_way)
#undef TL_STRING_TEST_FN

}  // namespace tl
