// Compile-time construction of the operator tables from a rule. A binary rule has
//   static constexpr s_cell_types types(int left, int right);
//   template <int KL, int KR, int RES> static constexpr kernel7 kernels();
// (KL, KR: the type codes the kernel reads; RES: the result type); a unary rule has
//   static constexpr s_una_cell_types types(int t);
//   template <int KT, int RES> static constexpr element_kernel kernel();
#pragma once

#include <utility>

#include "ops/deferred_kernels.h"
#include "ops/kernel_loop.h"
#include "ops/op_tables.h"
#include "ops/op_type_rules.h"

namespace tl {

template <class Rule, int L, int R>
constexpr bin_op_record build_bin_cell() {
    constexpr s_cell_types t = Rule::types(L, R);
    if constexpr (t.result == not_allowed) {
        return {};
    } else {
        constexpr int kl = t.left_conv == no_conversion ? L : t.left_conv;
        constexpr int kr = t.right_conv == no_conversion ? R : t.right_conv;
        return {t.result, t.left_conv, t.right_conv, Rule::template kernels<kl, kr, t.result>()};
    }
}

template <class Rule>
constexpr bin_op_table build_bin_table() {
    bin_op_table table{};
    [&]<int... I>(std::integer_sequence<int, I...>) {
        ((table.cell[I / type_code_count][I % type_code_count] =
              build_bin_cell<Rule, I / type_code_count, I % type_code_count>()),
         ...);
    }(std::make_integer_sequence<int, type_code_count * type_code_count>{});
    return table;
}

template <class Rule, int T>
constexpr una_op_record build_una_cell() {
    constexpr s_una_cell_types t = Rule::types(T);
    if constexpr (t.result == not_allowed) {
        return {};
    } else {
        constexpr int kt = t.conv == no_conversion ? T : t.conv;
        return {t.result, t.conv, {Rule::template kernel<kt, t.result>(), nullptr, nullptr}, 0};
    }
}

template <class Rule>
constexpr una_op_table build_una_table() {
    una_op_table table{};
    [&]<int... I>(std::integer_sequence<int, I...>) {
        ((table.cell[I] = build_una_cell<Rule, I>()), ...);
    }(std::make_integer_sequence<int, type_code_count>{});
    return table;
}

// The deferred kernels of a cell, by the type codes the kernel reads.
template <class Op, int KL, int KR>
constexpr kernel7 deferred_bin() {
    return deferred_bin_kernels<Op, op_tag_t<KL>, op_tag_t<KR>>::value;
}
template <class Op, int KT>
constexpr element_kernel deferred_una() {
    return deferred_una_kernel<Op, op_tag_t<KT>>::value;
}

}  // namespace tl
