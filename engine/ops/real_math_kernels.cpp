// The ALOG, ALOG10, COS, EXP, SIN, SQRT and TAN tables: integers and STRING become FLOAT first.
#include "ops/real_math_kernels.h"

#include "ops/op_table_build.h"

namespace tl {

namespace {

// A real or complex operand is read unconverted and keeps its type; the empty return leaves the
// cell not allowed and without a kernel. INT gives {FLOAT, FLOAT}, so build_una_cell asks the rule
// for the FLOAT kernel.
constexpr s_una_cell_types real_math_types(int t) {
    if (code_is_integer(t) || t == STRING) return {FLOAT, FLOAT};
    if (code_is_real(t) || code_is_complex(t)) return {t, no_conversion};
    return {};
}

// KT is the type after conversion, so integers and STRING take the real branch as FLOAT. The
// branch has to be if constexpr: the op's _fn template asserts a real tag and must not be
// instantiated for a complex KT.
#define TL_REAL_MATH_RULE(op)                                                 \
    struct op##_rule {                                                        \
        static constexpr s_una_cell_types types(int t) { return real_math_types(t); } \
        template <int KT, int RES>                                            \
        static constexpr element_kernel kernel() {                            \
            if constexpr (code_is_real(KT))                                   \
                return &op##_kernel<op_tag_t<KT>>;                            \
            else                                                              \
                return deferred_una<op_##op, KT>(); /* complex functions */   \
        }                                                                     \
    };
TL_REAL_MATH_RULE(alog)
TL_REAL_MATH_RULE(alog10)
TL_REAL_MATH_RULE(cos)
TL_REAL_MATH_RULE(exp)
TL_REAL_MATH_RULE(sin)
TL_REAL_MATH_RULE(sqrt)
TL_REAL_MATH_RULE(tan)
#undef TL_REAL_MATH_RULE

}  // namespace

// constinit makes the compiler reject a table it cannot build at compile time, so no static
// initializer can see one half filled.
constinit const una_op_table una_table_alog = build_una_table<alog_rule>();
constinit const una_op_table una_table_alog10 = build_una_table<alog10_rule>();
constinit const una_op_table una_table_cos = build_una_table<cos_rule>();
constinit const una_op_table una_table_exp = build_una_table<exp_rule>();
constinit const una_op_table una_table_sin = build_una_table<sin_rule>();
constinit const una_op_table una_table_sqrt = build_una_table<sqrt_rule>();
constinit const una_op_table una_table_tan = build_una_table<tan_rule>();

}  // namespace tl
