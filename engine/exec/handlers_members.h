// Handlers of the structure tag instructions (90, 91, 104, 105) and the member-access chains
// (78, 92); included by instr_handlers.h only. They reach the operand cells and move the
// instruction pointer; the work lives in member_instructions*.cpp.
#pragma once

#include "exec/instr_handlers.h"
#include "core/small_vector.h"
#include "exec/member_instructions.h"
#include "exec/member_path_fast.h"
#include "exec/member_tag_fast.h"

namespace tl {

namespace members_detail_run {

// The value cells of a chain, on the stack for the usual few.
using chain_value_list = c_small_vector<c_data*, 16>;

// The operand units of a chain: 2 root, 3 copy cell, 4 operation, 5 count, 6 steps, 7 item
// units t, 8 values n, then t item units, n values and the last operand. Operand word 0 is the
// placeholder (no copy, no value).
template <class P>
member_ops::s_chain_operands chain_operands(const c_machine& m, const code_unit* ip, chain_value_list& values) {
    member_ops::s_chain_operands c{};
    c.root = P::at(m, ip, 2);
    c.copy = ip[3].operand() != 0 ? P::at(m, ip, 3) : nullptr;
    if (c.copy && c.copy->is_ref()) c.copy = follow_reference(c.copy);
    c.op = ip[4].word[0];
    c.steps = ip[6].word[0];
    c.item_count = ip[7].word[0];
    c.value_count = ip[8].word[0];
    if (9 + int64_t(c.item_count) + c.value_count + 1 > ip->length_copy()) raise_error_text(E_INTERN, "member chain");
    c.items = ip + 9;
    const int32_t first_value = 9 + int32_t(c.item_count);
    values.resize(c.value_count);
    for (uint32_t k = 0; k < c.value_count; ++k) values[k] = P::at(m, ip, first_value + int32_t(k));
    c.values = values.data();
    const int32_t last = first_value + int32_t(c.value_count);
    c.last = ip[last].operand() != 0 ? P::at(m, ip, last) : nullptr;
    return c;
}

}  // namespace members_detail_run

// 78 and 92 the general way: the chain's operands gathered and the path walked.
template <class P, uint32_t OP>
[[gnu::noinline]] int h_member_chain_general(c_machine& m, const code_unit* ip) {
    members_detail_run::chain_value_list values;
    const member_ops::s_chain_operands c = members_detail_run::chain_operands<P>(m, ip, values);
    if constexpr (OP == OP_CHAIN_GET) {
        if (!c.last) raise_error_text(E_INTERN, "member chain");
        member_ops::chain_get(m, c);
    } else {
        member_ops::chain_set(m, c);
    }
    m.ip = ip + ip->length_copy();
    return handler_continue;
}

// 78 and 92.
template <class P, uint32_t OP>
int h_member_chain(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    if constexpr (OP == OP_CHAIN_GET) {
        // Two steps and at most one subscript value: perhaps a read straight from the instance.
        const uint32_t item_count = ip[7].word[0], value_count = ip[8].word[0];
        const int32_t first_value = 9 + int32_t(item_count);
        if (ip[6].word[0] == 2 && value_count <= 1 && first_value + int64_t(value_count) + 1 <= ip->length_copy() &&
            ip[first_value + int32_t(value_count)].operand() != 0) {
            c_data* value = value_count ? P::at(m, ip, first_value) : nullptr;
            c_data& last = *P::at(m, ip, first_value + int32_t(value_count));
            if (member_fast::path_get(*P::at(m, ip, 2), ip + 9, item_count, value, last)) {
                m.ip = ip + ip->length_copy();
                return handler_continue;
            }
        }
    }
    return h_member_chain_general<P, OP>(m, ip);
}

// 90, 91, 104, 105: 2 s; 3 the tag name or number; 4 the cache; 5 r or w.
template <class P, uint32_t OP>
int h_tag(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    c_data& s = *P::at(m, ip, 2);
    s_tag_cache& cache = tag_cache_of(ip[4]);
    c_data& last = *P::at(m, ip, 5);
    if constexpr (OP == OP_TAG_GET) {
        if (!member_fast::tag_get(m, s, ip[3].name(), cache, last)) member_ops::tag_get(m, s, ip[3].name(), cache, last);
    } else if constexpr (OP == OP_TAG_SET) {
        if (!member_fast::tag_set(m, s, ip[3].name(), cache, last)) member_ops::tag_set(m, s, ip[3].name(), cache, last);
    } else if constexpr (OP == OP_TAG_NUM_GET) {
        member_ops::tag_num_get(m, s, *P::at(m, ip, 3), cache, last);
    } else {
        member_ops::tag_num_set(m, s, *P::at(m, ip, 3), cache, last);
    }
    m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

template <class P, uint32_t OP>
constexpr auto group_handler_members() {
    if constexpr (OP == OP_CHAIN_GET || OP == OP_CHAIN_SET) return &h_member_chain<P, OP>;
    else if constexpr (OP == OP_TAG_GET || OP == OP_TAG_NUM_GET || OP == OP_TAG_SET || OP == OP_TAG_NUM_SET)
        return &h_tag<P, OP>;
    else return nullptr;
}

}  // namespace tl
