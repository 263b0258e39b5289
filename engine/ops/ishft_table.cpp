/*
 * Builds the ISHFT table at compile time from one rule, which settles a pair's types first and
 * then its seven kernels.
 */
#include "ops/ishft_kernels.h"

#include "ops/op_table_build.h"

namespace tl {

namespace {

struct ishft_rule {
    static constexpr s_cell_types types(int l, int r) {
        if (!code_is_integer(l) || !(code_is_numeric(r) || r == STRING)) return {};
        return {l, no_conversion, conversion_to(r, LONG)};
    }
    template <int KL, int KR, int RES>
    static constexpr kernel7 kernels() {
        // Holds because types() returns l as the result and converts r to LONG.
        static_assert(KR == LONG && KL == RES);
        return ishft_kernels<op_tag_t<KL>, i4>();
    }
};

}  // namespace

constinit const bin_op_table bin_table_ishft = build_bin_table<ishft_rule>();

}  // namespace tl
