// The binary operator entries and the driver they share: follow references, refuse ASSOC
// operands, offer scalar objects to their class's overload, look the type pair up in the
// operator's table, check a fixed result cell, compute two scalars directly and hand arrays to
// the step lists. Every entry takes (left, right, result, no_overload); result may be either
// operand. A nonzero no_overload keeps scalar objects from their overload methods.
#pragma once

#include <cstdint>

#include "core/data_cell.h"
#include "exec/machine_hooks.h"
#include "ops/op_context.h"
#include "ops/op_ids.h"
#include "ops/op_tables.h"

namespace tl {

// X(entry, operator id, table, features)
#define TL_BIN_ENTRY_TABLE(X)                                                     \
    X(add, OPID_ADD, bin_table_add, bin_overload | bin_concat)                      \
    X(sub, OPID_SUB, bin_table_sub, bin_overload)                                   \
    X(mul, OPID_MUL, bin_table_mul, bin_overload)                                   \
    X(div, OPID_DIV, bin_table_div, bin_overload)                                   \
    X(mod, OPID_MOD, bin_table_mod, bin_overload)                                   \
    X(pow, OPID_POW, bin_table_pow, bin_overload)                                   \
    X(min, OPID_MIN, bin_table_min, bin_overload)                                   \
    X(max, OPID_MAX, bin_table_max, bin_overload)                                   \
    X(eq, OPID_EQ, bin_table_eq, bin_overload | bin_logical | bin_equality)         \
    X(ne, OPID_NE, bin_table_ne, bin_overload | bin_logical | bin_equality | bin_negate) \
    X(ge, OPID_GE, bin_table_ge, bin_overload | bin_logical | bin_text_order)       \
    X(gt, OPID_GT, bin_table_gt, bin_overload | bin_logical | bin_text_order)       \
    X(le, OPID_LE, bin_table_le, bin_overload | bin_logical | bin_text_order)       \
    X(lt, OPID_LT, bin_table_lt, bin_overload | bin_logical | bin_text_order)       \
    X(bit_and, OPID_BIT_AND, bin_table_bit_and, bin_overload | bin_pick_and)        \
    X(bit_or, OPID_BIT_OR, bin_table_bit_or, bin_overload | bin_pick_or)            \
    X(bit_xor, OPID_BIT_XOR, bin_table_bit_xor, bin_overload)

// What sets a driver apart from the common frame.
enum e_bin_feature : uint32_t {
    bin_overload = 0x1,     // scalar objects go to the class's overload method first
    bin_logical = 0x2,      // an array result gets sub-kind 1
    bin_equality = 0x4,     // EQ and NE: !NULL, handle and text paths
    bin_negate = 0x8,       // NE: the negation of EQ's paths
    bin_text_order = 0x10,  // GE, GT, LE, LT: two STRING scalars compare as texts
    bin_pick_and = 0x20,    // AND of texts and handles
    bin_pick_or = 0x40,     // OR of texts and handles
    bin_concat = 0x80,      // + of two STRING scalars
    bin_three_way = 0x200,  // three-way compare of two STRING scalars
};

// One driver's description.
struct s_bin_op_desc {
    const char* name;
    int32_t op_id;  // OPID_NONE for the entries without an operator id
    const bin_op_table* table;
    uint32_t features;
};

// The common driver.
void bin_driver(s_op_context& cx, const s_bin_op_desc& op, c_data& left, c_data& right, c_data& result,
                int32_t no_overload);

// bin_add, bin_sub, ... bin_bit_xor.
#define TL_DECLARE_BIN_ENTRY(entry, id, table, features) \
    void bin_##entry(s_op_context& cx, c_data& left, c_data& right, c_data& result, int32_t no_overload);
TL_BIN_ENTRY_TABLE(TL_DECLARE_BIN_ENTRY)
#undef TL_DECLARE_BIN_ENTRY

// The drivers without overload step or operator id: two-argument float functions (complex
// allowed / real only, through the function slots), ISHFT (value, count) and three-way compare.
void bin_float_fn(s_op_context& cx, c_data& left, c_data& right, c_data& result);
void bin_real_fn(s_op_context& cx, c_data& left, c_data& right, c_data& result);
void bin_ishft(s_op_context& cx, c_data& left, c_data& right, c_data& result);
void bin_compare(s_op_context& cx, c_data& left, c_data& right, c_data& result);

// The binary operators by operator id (0 .. 16); other ids raise E_INTERN.
void bin_op(s_op_context& cx, int32_t op_id, c_data& left, c_data& right, c_data& result, int32_t no_overload);
const s_bin_op_desc& bin_op_desc(int32_t op_id);

// The entries in the executor's form, by operator id, for the executor's operator hooks.
extern const machine_binary_entry machine_binary_entries[binary_op_id_count];

}  // namespace tl
