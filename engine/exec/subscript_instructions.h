// The work behind the subscript read instructions x[...] (opcodes 79 to 89) and their store
// twins x[...] = w (93 to 103). The handlers in handlers_subscripts.h pass the operand cells as
// the units hold them (references not yet followed); these follow references, check the operands
// by position, fill the executor's subscript list where the subscript engine does the work, and
// consume temporaries.
#pragma once

#include <cstdint>

namespace tl {

class c_data;
class c_machine;
struct s_subscript_item;

namespace subscript_ops {

// ---- reads: r = s[...] ----
// 79: d items of the given kinds over their values (v of them).
void read_general(c_machine& m, c_data& s, uint32_t d, const s_subscript_item* items, uint32_t v,
                  c_data* const* values, c_data& r);
// 80: s[*, ..., *] with n stars.
void read_stars(c_machine& m, c_data& s, uint32_t n, c_data& r);
// 81: s[i].
void read_index(c_machine& m, c_data& s, c_data& i, c_data& r);
// 82 to 85 by opcode: s[i:*], s[i:j], s[i:*:k], s[i:j:k]; absent operands are null.
void read_range(c_machine& m, uint32_t op, c_data& s, c_data& i, c_data* j, c_data* k, c_data& r);
// 86 s[*, j] (row) and 87 s[i, *] (column).
void read_row(c_machine& m, c_data& s, c_data& j, c_data& r);
void read_column(c_machine& m, c_data& s, c_data& i, c_data& r);
// 88: s[i, j].
void read_pair(c_machine& m, c_data& s, c_data& i, c_data& j, c_data& r);
// 89: s[v1, ..., vn], every subscript a single value.
void read_values(c_machine& m, c_data& s, uint32_t n, c_data* const* values, c_data& r);

// ---- stores: t[...] = w ----
void write_general(c_machine& m, c_data& t, uint32_t d, const s_subscript_item* items, uint32_t v,
                   c_data* const* values, c_data& w);
void write_stars(c_machine& m, c_data& t, uint32_t n, c_data& w);
void write_index(c_machine& m, c_data& t, c_data& i, c_data& w);
// 96 to 99 by opcode.
void write_range(c_machine& m, uint32_t op, c_data& t, c_data& i, c_data* j, c_data* k, c_data& w);
void write_row(c_machine& m, c_data& t, c_data& j, c_data& w);
void write_column(c_machine& m, c_data& t, c_data& i, c_data& w);
void write_pair(c_machine& m, c_data& t, c_data& i, c_data& j, c_data& w);
void write_values(c_machine& m, c_data& t, uint32_t n, c_data* const* values, c_data& w);

}  // namespace subscript_ops
}  // namespace tl
