// The AND, OR and XOR tables.
#include "ops/logic_kernels.h"

#include "ops/op_table_build.h"

namespace tl {

namespace {

constexpr s_cell_types and_or_types(int l, int r) {
    // Two STRINGs, or two handles of one type, stay unconverted, so the selection stores the
    // chosen operand itself; arithmetic_cell settles the other pairs.
    if (l == r && (l == STRING || code_is_handle(l))) return {l, no_conversion, no_conversion};
    return arithmetic_cell(l, r);
}
// Tests the types after conversion. The functors of logic_kernels.h take one tag on both sides, so
// a real beside a complex fails here and gets a deferred cell.
constexpr bool selecting_pair(int kl, int kr) {
    return kl == kr && (code_is_integer(kl) || code_is_real(kl) || code_is_handle(kl));
}

struct bit_and_rule {
    static constexpr s_cell_types types(int l, int r) { return and_or_types(l, r); }
    template <int KL, int KR, int RES>
    static constexpr kernel7 kernels() {
        if constexpr (selecting_pair(KL, KR))
            return bit_and_kernels<op_tag_t<KL>, op_tag_t<KR>>();
        else
            return deferred_bin<op_bit_and, KL, KR>();  // complex and STRING selections
    }
};

struct bit_or_rule {
    static constexpr s_cell_types types(int l, int r) { return and_or_types(l, r); }
    template <int KL, int KR, int RES>
    static constexpr kernel7 kernels() {
        if constexpr (selecting_pair(KL, KR))
            return bit_or_kernels<op_tag_t<KL>, op_tag_t<KR>>();
        else
            return deferred_bin<op_bit_or, KL, KR>();
    }
};

struct bit_xor_rule {
    static constexpr s_cell_types types(int l, int r) {
        // Two STRINGs are not selected between as in AND and OR: they go on to arithmetic_cell,
        // while a real, complex or handle operand gets the empty cell.
        const bool l_ok = code_is_integer(l) || l == STRING, r_ok = code_is_integer(r) || r == STRING;
        if (!l_ok || !r_ok) return {};
        // The right bytes are read as SBYTE, which keeps their bits: -1 XOR 1 is 0xFF ^ 0x01 =
        // 0xFE, stored as BYTE 254.
        if (l == SBYTE && r == BYTE) return {BYTE, no_conversion, SBYTE};
        return arithmetic_cell(l, r);
    }
    template <int KL, int KR, int RES>
    static constexpr kernel7 kernels() {
        // KR is already SBYTE here after the conversion, so the BYTE result is what identifies
        // this cell.
        if constexpr (RES == BYTE && KL == SBYTE)
            return bit_xor_sbyte_byte_kernels<i1, i1>();
        else
            return bit_xor_kernels<op_tag_t<KL>, op_tag_t<KR>>();
    }
};

}  // namespace

constinit const bin_op_table bin_table_bit_and = build_bin_table<bit_and_rule>();
constinit const bin_op_table bin_table_bit_or = build_bin_table<bit_or_rule>();
constinit const bin_op_table bin_table_bit_xor = build_bin_table<bit_xor_rule>();

}  // namespace tl
