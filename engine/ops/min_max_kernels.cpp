// The minimum and maximum tables.
#include "ops/min_max_kernels.h"

#include "ops/op_table_build.h"

namespace tl {

namespace {

// Equal codes are required because min_fn and max_fn are specialised for a single tag on both
// sides; a mixed pair would not compile there.
constexpr bool ordered_pair(int kl, int kr) { return kl == kr && (code_is_integer(kl) || code_is_real(kl)); }

struct min_rule {
    static constexpr s_cell_types types(int l, int r) { return arithmetic_cell(l, r); }
    template <int KL, int KR, int RES>
    static constexpr kernel7 kernels() {
        // The test is made at compile time, so the branch not taken is never instantiated for the
        // pair.
        if constexpr (ordered_pair(KL, KR))
            return min_kernels<op_tag_t<KL>, op_tag_t<KR>>();
        else
            return deferred_bin<op_min, KL, KR>();  // complex operands, by magnitude
    }
};

struct max_rule {
    static constexpr s_cell_types types(int l, int r) { return arithmetic_cell(l, r); }
    template <int KL, int KR, int RES>
    static constexpr kernel7 kernels() {
        if constexpr (ordered_pair(KL, KR))
            return max_kernels<op_tag_t<KL>, op_tag_t<KR>>();
        else
            return deferred_bin<op_max, KL, KR>();
    }
};

}  // namespace

// Both tables are built during compilation and can be read from any static initialiser.
constinit const bin_op_table bin_table_min = build_bin_table<min_rule>();
constinit const bin_op_table bin_table_max = build_bin_table<max_rule>();

}  // namespace tl
