// The / and MOD tables.
#include "ops/div_mod_kernels.h"

#include "ops/op_table_build.h"

namespace tl {

namespace {

struct div_rule {
    static constexpr s_cell_types types(int l, int r) { return arithmetic_cell(l, r); }
    template <int KL, int KR, int RES>
    static constexpr kernel7 kernels() {
        // Matching numeric types, and a real over a complex of the same precision, use div_fn
        // directly: FLOAT over COMPLEX reaches the specialisation that widens the dividend to (a,
        // +0).
        if constexpr ((KL == KR && code_is_numeric(KL)) || (KL == FLOAT && KR == COMPLEX) ||
                      (KL == DOUBLE && KR == DCOMPLEX))
            return div_kernels<op_tag_t<KL>, op_tag_t<KR>>();
        else
            return deferred_bin<op_div, KL, KR>();  // complex over real, part by part
    }
};

struct mod_rule {
    static constexpr s_cell_types types(int l, int r) {
        // Tested before arithmetic_cell, so a pair whose common type is complex gets an empty cell
        // and not an arithmetic one.
        if (code_is_complex(common_type(l, r))) return {};
        return arithmetic_cell(l, r);
    }
    template <int KL, int KR, int RES>
    static constexpr kernel7 kernels() {
        // mod_fn asserts an integer tag, so a FLOAT or DOUBLE pair must not instantiate it.
        if constexpr (KL == KR && code_is_integer(KL))
            return mod_kernels<op_tag_t<KL>, op_tag_t<KR>>();
        else
            return deferred_bin<op_mod, KL, KR>();  // FLOAT and DOUBLE through fmod
    }
};

}  // namespace

constinit const bin_op_table bin_table_div = build_bin_table<div_rule>();
constinit const bin_op_table bin_table_mod = build_bin_table<mod_rule>();

}  // namespace tl
