// The kernels of two STRING operands whose result elements are texts: + (concatenation), and AND
// and OR where they select an operand. Each result element is built aside in a temporary (its own
// block) and then assigned, so the destination may be an operand element, the scalar operand's
// included.
#pragma once

#include "core/engine_string.h"
#include "ops/arith_kernels.h"
#include "ops/kernel_loop.h"

namespace tl {

// Runs use() and then releases temp, also when use() throws.
template <class Use>
inline void release_after(c_string<32>& temp, Use use) {
    try {
        use();
    } catch (...) {
        temp.release();
        throw;
    }
    temp.release();
}

// Rule::build(temp, x, y) constructs the result text of one element pair in temp (raw storage).
template <class Rule, operand_shape S>
inline void string_result_loop(const kernel_args* k) {
    c_string<32>* a = static_cast<c_string<32>*>(k->a);
    c_string<32>* b = static_cast<c_string<32>*>(k->b);
    c_string<32>* out = shape_output<c_string<32>, S>(k);
    four_per_pass(k->count, [&](int64_t i) {
        const c_string<32>& x = a[shape_a_is_array(S) ? i : 0];
        const c_string<32>& y = b[shape_b_is_array(S) ? i : 0];
        c_string<32> temp;  // all zero: the empty string, nothing to release
        Rule::build(temp, x, y);
        release_after(temp, [&] { out[i].assign_string(temp); });
    });
}

// <op>_kernel<str, str, S> of every shape as the string result loop of Rule. The family's functor
// <op>_fn<str, str> carries only the tags.
#define TL_STRING_RESULT_KERNEL(op, rule, S)                     \
    template <>                                                  \
    inline void op##_kernel<str, str, S>(const kernel_args* k) { \
        string_result_loop<rule, S>(k);                          \
    }
#define TL_STRING_RESULT_KERNELS(op, rule)                      \
    template <>                                                 \
    struct op##_fn<str, str> : binary_fn_types<str, str, str> {}; \
    TL_STRING_RESULT_KERNEL(op, rule, array_scalar)             \
    TL_STRING_RESULT_KERNEL(op, rule, array_scalar_into_a)      \
    TL_STRING_RESULT_KERNEL(op, rule, scalar_array)             \
    TL_STRING_RESULT_KERNEL(op, rule, scalar_array_into_b)      \
    TL_STRING_RESULT_KERNEL(op, rule, array_array)              \
    TL_STRING_RESULT_KERNEL(op, rule, array_array_into_a)       \
    TL_STRING_RESULT_KERNEL(op, rule, array_array_into_b)

// STRING + STRING: each result element is the concatenation of its two operand elements.
struct string_concat_rule {
    static void build(c_string<32>& out, const c_string<32>& x, const c_string<32>& y) { string_concat(out, x, y); }
};
TL_STRING_RESULT_KERNELS(add, string_concat_rule)

}  // namespace tl
