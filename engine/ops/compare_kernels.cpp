// The EQ, NE, GE, GT, LE and LT tables. Every allowed cell gives BYTE; both operands are converted
// to the cell's comparison type by the arithmetic rule.
#include "ops/compare_kernels.h"

#include "ops/op_table_build.h"

namespace tl {

namespace {

// Fills the six comparison tables. For each pair of type codes, types() settles the result and
// conversions through this function, and kernels() chooses a direct loop or a deferred one. The
// Handles flag lets EQ and NE take handle pairs, which the four order tests leave to the
// arithmetic rule.
constexpr s_cell_types comparison_types(int l, int r, bool handles) {
    if (l == STRING && r == STRING) return {BYTE, no_conversion, no_conversion};
    // Both handles need the same code; a mixed pair falls through to the arithmetic rule.
    if (handles && l == r && code_is_handle(l)) return {BYTE, no_conversion, no_conversion};
    return arithmetic_cell(l, r, BYTE);
}

template <class Op, bool Handles>
struct comparison_rule {
    static constexpr s_cell_types types(int l, int r) { return comparison_types(l, r, Handles); }
    template <int KL, int KR>
    static constexpr bool own_kernels() {
        // Equal codes are required because compare_kernels.h defines its element functions for two
        // operands of one type only.
        return KL == KR && (code_is_integer(KL) || code_is_real(KL) || (Handles && code_is_handle(KL)));
    }
};

// The if constexpr keeps the direct loops from being instantiated for pairs without an element
// function.
#define TL_COMPARISON_RULE(op, handles)                                            \
    struct op##_rule : comparison_rule<op_##op, handles> {                         \
        template <int KL, int KR, int RES>                                         \
        static constexpr kernel7 kernels() {                                       \
            if constexpr (own_kernels<KL, KR>())                                   \
                return op##_kernels<op_tag_t<KL>, op_tag_t<KR>>();                 \
            else                                                                   \
                return deferred_bin<op_##op, KL, KR>(); /* complex and STRING */   \
        }                                                                          \
    };
TL_COMPARISON_RULE(eq, true)
TL_COMPARISON_RULE(ne, true)
TL_COMPARISON_RULE(ge, false)
TL_COMPARISON_RULE(gt, false)
TL_COMPARISON_RULE(le, false)
TL_COMPARISON_RULE(lt, false)
#undef TL_COMPARISON_RULE

}  // namespace

// constinit forces the build to compile time, so no dynamic initializer can see an unfilled table.
constinit const bin_op_table bin_table_eq = build_bin_table<eq_rule>();
constinit const bin_op_table bin_table_ne = build_bin_table<ne_rule>();
constinit const bin_op_table bin_table_ge = build_bin_table<ge_rule>();
constinit const bin_op_table bin_table_gt = build_bin_table<gt_rule>();
constinit const bin_op_table bin_table_le = build_bin_table<le_rule>();
constinit const bin_op_table bin_table_lt = build_bin_table<lt_rule>();

}  // namespace tl
