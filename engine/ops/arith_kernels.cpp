// The +, - and * tables.
#include "ops/arith_kernels.h"

#include "ops/op_table_build.h"

namespace tl {

namespace {

// True just for two equal numeric codes; mixed pairs need a kernel of their own or the deferred
// route.
constexpr bool same_numeric(int kl, int kr) { return kl == kr && code_is_numeric(kl); }

struct add_rule {
    static constexpr s_cell_types types(int l, int r) {
        // Two texts are joined, so they keep their type and need no conversion, unlike other
        // pairs, which follow the common arithmetic rule.
        if (l == STRING && r == STRING) return {STRING, no_conversion, no_conversion};
        return arithmetic_cell(l, r);
    }
    template <int KL, int KR, int RES>
    static constexpr kernel7 kernels() {
        if constexpr (same_numeric(KL, KR) || (KL == DOUBLE && KR == DCOMPLEX) ||
                      (KL == DCOMPLEX && KR == DOUBLE))
            return add_kernels<op_tag_t<KL>, op_tag_t<KR>>();
        else
            return deferred_bin<op_add, KL, KR>();  // COMPLEX with FLOAT; STRING concatenation
    }
};

struct sub_rule {
    static constexpr s_cell_types types(int l, int r) { return arithmetic_cell(l, r); }
    template <int KL, int KR, int RES>
    static constexpr kernel7 kernels() {
        // DOUBLE minus DCOMPLEX is not listed because sub_fn has no such form: the imaginary part
        // would have to change sign, so 5 - (2 + 3i) is 3 - 3i.
        if constexpr (same_numeric(KL, KR) || (KL == DCOMPLEX && KR == DOUBLE))
            return sub_kernels<op_tag_t<KL>, op_tag_t<KR>>();
        else
            return deferred_bin<op_sub, KL, KR>();  // real - complex, COMPLEX - FLOAT
    }
};

struct mul_rule {
    static constexpr s_cell_types types(int l, int r) { return arithmetic_cell(l, r); }
    template <int KL, int KR, int RES>
    static constexpr kernel7 kernels() {
        // mul_fn exists for equal types alone, so other pairs take the deferred route.
        if constexpr (same_numeric(KL, KR))
            return mul_kernels<op_tag_t<KL>, op_tag_t<KR>>();
        else
            return deferred_bin<op_mul, KL, KR>();  // real times complex
    }
};

}  // namespace

// constinit makes the compiler build the tables, so code that runs during static initialisation
// can already use them.
constinit const bin_op_table bin_table_add = build_bin_table<add_rule>();
constinit const bin_op_table bin_table_sub = build_bin_table<sub_rule>();
constinit const bin_op_table bin_table_mul = build_bin_table<mul_rule>();

}  // namespace tl
