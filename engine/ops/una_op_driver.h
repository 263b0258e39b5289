// The unary operator entries: negation, NOT and ~ (which offer scalar objects to their class's
// overload first), the element functions ABS to TAN, and the generic entries of the element-wise
// routines (SIGNUM, CONJ, IMAGINARY, REAL_PART, the phase, the roundings and the functions stored
// in the function slots). Each takes (operand, result, no_overload); result may be the operand.
// Scalars are computed here, arrays go to the step lists.
#pragma once

#include <cstdint>

#include "core/data_cell.h"
#include "ops/op_context.h"
#include "ops/op_ids.h"
#include "ops/op_tables.h"

namespace tl {

// X(entry, operator id, table, overloadable)
#define TL_UNA_ENTRY_TABLE(X)                                     \
    X(neg, OPID_NEG, una_table_neg, true)                           \
    X(bit_not, OPID_BIT_NOT, una_table_bit_not, true)               \
    X(log_not, OPID_LOG_NOT, una_table_log_not, true)               \
    X(abs, OPID_ABS, una_table_abs, false)                          \
    X(alog, OPID_ALOG, una_table_alog, false)                       \
    X(alog10, OPID_ALOG10, una_table_alog10, false)                 \
    X(cos, OPID_COS, una_table_cos, false)                          \
    X(exp, OPID_EXP, una_table_exp, false)                          \
    X(sin, OPID_SIN, una_table_sin, false)                          \
    X(sqrt, OPID_SQRT, una_table_sqrt, false)                       \
    X(tan, OPID_TAN, una_table_tan, false)                          \
    X(signum, OPID_NONE, una_table_signum, false)                   \
    X(conj, OPID_NONE, una_table_conj, false)                       \
    X(imaginary, OPID_NONE, una_table_imaginary, false)             \
    X(real_part, OPID_NONE, una_table_real_part, false)             \
    X(phase, OPID_NONE, una_table_phase, false)                     \
    X(round_long, OPID_NONE, una_table_round_long, false)           \
    X(round_long64, OPID_NONE, una_table_round_long64, false)       \
    X(float_fn, OPID_NONE, una_table_float_fn, false)               \
    X(real_fn, OPID_NONE, una_table_real_fn, false)

struct s_una_op_desc {
    const char* name;
    int32_t op_id;
    const una_op_table* table;
    bool overload;
};

void una_driver(s_op_context& cx, const s_una_op_desc& op, c_data& operand, c_data& result, int32_t no_overload);

// una_neg, una_bit_not, ... una_real_fn.
#define TL_DECLARE_UNA_ENTRY(entry, id, table, overload) \
    void una_##entry(s_op_context& cx, c_data& operand, c_data& result, int32_t no_overload = 0);
TL_UNA_ENTRY_TABLE(TL_DECLARE_UNA_ENTRY)
#undef TL_DECLARE_UNA_ENTRY

// The unary operators and element functions by operator id (17 .. 27).
void una_op(s_op_context& cx, int32_t op_id, c_data& operand, c_data& result, int32_t no_overload);

}  // namespace tl
