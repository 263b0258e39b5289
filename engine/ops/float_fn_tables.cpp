/*
 * Builds the constant tables that pick result type, operand conversions and kernel for the generic
 * one- and two-argument functions and the phase. Each rule's types gives the cell and its kernels
 * or kernel the code to run. The tables are fixed at compile time, but the functions come from
 * float_fn_slots, so the slots must be filled before a kernel runs.
 */
#include "ops/float_fn_tables.h"

#include "ops/complex_unary_kernels.h"
#include "ops/float_mod_kernels.h"
#include "ops/op_table_build.h"

namespace tl {

namespace {

constexpr bool function_operand(int t) { return code_is_numeric(t) || t == STRING; }

// The one type both operands are brought to: DCOMPLEX beside a DCOMPLEX or for COMPLEX with DOUBLE,
// else COMPLEX beside a COMPLEX, else DOUBLE beside a DOUBLE, else FLOAT (integers and STRING).
constexpr int function_type(int l, int r, bool complex_allowed) {
    if (!function_operand(l) || !function_operand(r)) return not_allowed;
    const bool cx = code_is_complex(l) || code_is_complex(r);
    // The STRING test looks at the left side only: STRING with COMPLEX is refused, while COMPLEX
    // with STRING goes on and yields COMPLEX.
    if (cx && (!complex_allowed || l == STRING)) return not_allowed;  // STRING with a complex right
    if (l == DCOMPLEX || r == DCOMPLEX) return DCOMPLEX;
    // A DOUBLE beside a COMPLEX raises the result to DCOMPLEX, so the DOUBLE is not narrowed to
    // FLOAT parts.
    if (cx) return (l == DOUBLE || r == DOUBLE) ? DCOMPLEX : COMPLEX;
    if (l == DOUBLE || r == DOUBLE) return DOUBLE;
    return FLOAT;
}

template <bool Complex>
struct bin_function_rule {
    static constexpr s_cell_types types(int l, int r) {
        const int k = function_type(l, r, Complex);
        if (k == not_allowed) return {};
        // Both operands are converted to the result type k, which is what the assertion in kernels
        // relies on: LONG with DOUBLE gives DOUBLE on both sides.
        return {k, conversion_to(l, k), conversion_to(r, k)};
    }
    template <int KL, int KR, int RES>
    static constexpr kernel7 kernels() {
        static_assert(KL == KR && KL == RES);
        if constexpr (Complex) return float_fn_kernels<op_tag_t<KL>, op_tag_t<KR>>();
        else return real_fn_kernels<op_tag_t<KL>, op_tag_t<KR>>();
    }
};

template <bool Complex>
struct una_function_rule {
    static constexpr s_una_cell_types types(int t) {
        if (code_is_integer(t) || t == STRING) return {FLOAT, FLOAT};
        // Real types keep their precision; complex ones pass only in the Complex table and
        // otherwise fall through to the empty cell.
        if (code_is_real(t) || (Complex && code_is_complex(t))) return {t, no_conversion};
        return {};
    }
    template <int KT, int RES>
    static constexpr element_kernel kernel() {
        if constexpr (Complex) return &float_fn_kernel<op_tag_t<KT>>;
        else return &real_fn_kernel<op_tag_t<KT>>;
    }
};

struct phase_rule {
    static constexpr s_una_cell_types types(int t) {
        // The result is the type of one part, yet the operand stays unconverted because the kernel
        // needs both parts.
        if (t == COMPLEX) return {FLOAT, no_conversion};
        if (t == DCOMPLEX) return {DOUBLE, no_conversion};
        return {};
    }
    template <int KT, int RES>
    static constexpr element_kernel kernel() { return &phase_kernel<op_tag_t<KT>>; }
};

}  // namespace

constinit const bin_op_table bin_table_float_fn = build_bin_table<bin_function_rule<true>>();
constinit const bin_op_table bin_table_real_fn = build_bin_table<bin_function_rule<false>>();
constinit const una_op_table una_table_float_fn = build_una_table<una_function_rule<true>>();
constinit const una_op_table una_table_real_fn = build_una_table<una_function_rule<false>>();
constinit const una_op_table una_table_phase = build_una_table<phase_rule>();

}  // namespace tl
