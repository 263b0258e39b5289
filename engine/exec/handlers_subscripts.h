// Handlers of the subscript read instructions x[...] (79 to 89) and their store twins (93 to
// 103, opcode + 14); included by instr_handlers.h only. They reach the operand cells and move
// the instruction pointer; the work lives in subscript_instructions.cpp. Member chains and
// structure tags (78, 90, 91, 92, 104, 105) are handled elsewhere.
#pragma once

#include "exec/instr_handlers.h"
#include "exec/subscript_instructions.h"

#include <vector>

namespace tl {

namespace subscript_detail_run {

// The cells of n consecutive operand units.
template <class P>
class c_operand_cells {
public:
    c_operand_cells(const c_machine& m, const code_unit* ip, int32_t first, uint32_t n) {
        data_ = n <= small_size ? small_ : (big_.resize(n), big_.data());
        for (uint32_t k = 0; k < n; ++k) data_[k] = P::at(m, ip, first + int32_t(k));
    }
    c_operand_cells(const c_operand_cells&) = delete;
    c_operand_cells& operator=(const c_operand_cells&) = delete;
    c_data* const* data() const { return data_; }

private:
    static constexpr uint32_t small_size = 16;
    c_data* small_[small_size];
    std::vector<c_data*> big_;
    c_data** data_;
};

inline uint32_t count_at(const code_unit* ip, int32_t k) { return ip[k].word[0]; }

}  // namespace subscript_detail_run

// 79 and 93: 2 s; 3 d items; 4 d + v; 5 .. d + 4 item kinds; then v values; last r or w.
template <class P, uint32_t OP>
int h_subscript_general(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    const uint32_t d = subscript_detail_run::count_at(ip, 3);
    const uint32_t v = subscript_detail_run::count_at(ip, 4) - d;
    const auto* items = reinterpret_cast<const s_subscript_item*>(ip + 5);
    const subscript_detail_run::c_operand_cells<P> values(m, ip, int32_t(d) + 5, v);
    c_data& last = *P::at(m, ip, int32_t(d + v) + 5);
    if constexpr (OP == OP_SUBS_GET)
        subscript_ops::read_general(m, *P::at(m, ip, 2), d, items, v, values.data(), last);
    else
        subscript_ops::write_general(m, *P::at(m, ip, 2), d, items, v, values.data(), last);
    m.ip = ip + ip->length_copy();
    return handler_continue;
}

// 89 and 103: 2 s; 3 n; 4 .. n + 3 the values; last r or w.
template <class P, uint32_t OP>
int h_subscript_values(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    const uint32_t n = subscript_detail_run::count_at(ip, 3);
    const subscript_detail_run::c_operand_cells<P> values(m, ip, 4, n);
    c_data& last = *P::at(m, ip, int32_t(n) + 4);
    if constexpr (OP == OP_INDEXN_GET)
        subscript_ops::read_values(m, *P::at(m, ip, 2), n, values.data(), last);
    else
        subscript_ops::write_values(m, *P::at(m, ip, 2), n, values.data(), last);
    m.ip = ip + ip->length_copy();
    return handler_continue;
}

// 80 and 94: 2 s; 3 the number of stars; 4 r or w.
template <class P, uint32_t OP>
int h_subscript_stars(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    const uint32_t n = subscript_detail_run::count_at(ip, 3);
    if constexpr (OP == OP_ALL_GET)
        subscript_ops::read_stars(m, *P::at(m, ip, 2), n, *P::at(m, ip, 4));
    else
        subscript_ops::write_stars(m, *P::at(m, ip, 2), n, *P::at(m, ip, 4));
    m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

// The fixed forms with one or two subscript operands: 2 s, then the subscripts, last r or w.
// x[*, j] (86, 100) selects the run of e0 elements of row j, x[i, *] (87, 101) the elements of
// column i, e0 apart.
template <class P, uint32_t OP>
int h_subscript_fixed(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    constexpr int32_t last_unit = instr_desc_table[OP].length - 1;
    c_data& s = *P::at(m, ip, 2);
    c_data& a = *P::at(m, ip, 3);
    c_data& last = *P::at(m, ip, last_unit);
    if constexpr (OP == OP_INDEX_GET) subscript_ops::read_index(m, s, a, last);
    else if constexpr (OP == OP_INDEX_SET) subscript_ops::write_index(m, s, a, last);
    else if constexpr (OP == OP_COLUMN_GET) subscript_ops::read_row(m, s, a, last);
    else if constexpr (OP == OP_COLUMN_SET) subscript_ops::write_row(m, s, a, last);
    else if constexpr (OP == OP_ROW_GET) subscript_ops::read_column(m, s, a, last);
    else if constexpr (OP == OP_ROW_SET) subscript_ops::write_column(m, s, a, last);
    else if constexpr (OP == OP_INDEX2_GET) subscript_ops::read_pair(m, s, a, *P::at(m, ip, 4), last);
    else subscript_ops::write_pair(m, s, a, *P::at(m, ip, 4), last);
    m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

// The ranges on a flat value: 82 to 85 and 96 to 99.
template <class P, uint32_t OP>
int h_subscript_range(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    constexpr bool read = OP <= OP_RANGE_STEP_GET;
    constexpr uint32_t form = read ? OP - OP_FROM_GET : OP - OP_FROM_SET;  // i:*, i:j, i:*:k, i:j:k
    constexpr int32_t last_unit = instr_desc_table[OP].length - 1;
    c_data& s = *P::at(m, ip, 2);
    c_data& i = *P::at(m, ip, 3);
    c_data* j = form == 1 || form == 3 ? P::at(m, ip, 4) : nullptr;
    c_data* k = form == 2 ? P::at(m, ip, 4) : form == 3 ? P::at(m, ip, 5) : nullptr;
    c_data& last = *P::at(m, ip, last_unit);
    if constexpr (read)
        subscript_ops::read_range(m, OP, s, i, j, k, last);
    else
        subscript_ops::write_range(m, OP, s, i, j, k, last);
    m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

template <class P, uint32_t OP>
constexpr instr_handler group_handler_subscripts() {
    if constexpr (OP == OP_SUBS_GET || OP == OP_SUBS_SET) return &h_subscript_general<P, OP>;
    else if constexpr (OP == OP_INDEXN_GET || OP == OP_INDEXN_SET) return &h_subscript_values<P, OP>;
    else if constexpr (OP == OP_ALL_GET || OP == OP_ALL_SET) return &h_subscript_stars<P, OP>;
    else if constexpr ((OP >= OP_FROM_GET && OP <= OP_RANGE_STEP_GET) || (OP >= OP_FROM_SET && OP <= OP_RANGE_STEP_SET))
        return &h_subscript_range<P, OP>;
    else if constexpr (OP == OP_INDEX_GET || OP == OP_INDEX_SET || OP == OP_COLUMN_GET || OP == OP_COLUMN_SET ||
                       OP == OP_ROW_GET || OP == OP_ROW_SET || OP == OP_INDEX2_GET || OP == OP_INDEX2_SET)
        return &h_subscript_fixed<P, OP>;
    else return nullptr;
}

}  // namespace tl
