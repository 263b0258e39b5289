// The three-way comparison table: INT results, no complex operands.
#include "ops/compare3_kernels.h"

#include "ops/op_table_build.h"

namespace tl {

namespace {

// Builds the three-way table from types(), which sets a pair's result and conversions, and
// kernels(), which picks direct loops or the deferred op_compare.
struct compare_rule {
    static constexpr s_cell_types types(int l, int r) {
        if (l == STRING && r == STRING) return {INT, no_conversion, no_conversion};
        // The common type is tested, so a real operand beside a complex one gets the empty cell
        // too.
        if (code_is_complex(common_type(l, r))) return {};
        return arithmetic_cell(l, r, INT);
    }
    template <int KL, int KR, int RES>
    static constexpr kernel7 kernels() {
        if constexpr (KL == KR && (code_is_integer(KL) || code_is_real(KL)))
            return compare_kernels<op_tag_t<KL>, op_tag_t<KR>>();
        else
            return deferred_bin<op_compare, KL, KR>();  // STRING order
    }
};

}  // namespace

constinit const bin_op_table bin_table_compare = build_bin_table<compare_rule>();

}  // namespace tl
