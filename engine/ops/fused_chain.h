// Fused element-wise statements: a run of + - * /, ^ by an integer scalar, the one-argument element
// functions and the FLOAT, DOUBLE and FIX conversions, each intermediate result a temporary that
// exactly one later step reads, over real or integer arrays of one shape and scalars, computed in
// one pass over cache-sized blocks. Every step runs the kernel its operator, function or
// conversion runs unfused, with the operands converted as the operator tables say, so each
// element gets the same operations in the same order; only the last result is made whole. A run
// the checks do not take is left to the operators, so nothing a user sees changes.
#pragma once

#include <cstdint>

#include "core/data_cell.h"
#include "ops/float_fn_slots.h"
#include "ops/op_context.h"
#include "ops/op_ids.h"
#include "ops/op_tables.h"

namespace tl {

enum e_fused_op : int32_t {
    FUSE_NONE = -1,
    FUSE_ADD = 0,
    FUSE_SUB = 1,
    FUSE_MUL = 2,
    FUSE_DIV = 3,
    FUSE_POW = 4,  // array ^ integer scalar
    FUSE_FN = 5,   // one-argument element function or conversion
};

// How a function step computes its elements.
enum e_fused_fn_form : int32_t {
    FUSED_FN_TABLE = 0,    // the table's own kernel
    FUSED_FN_SLOT = 1,     // the FLOAT or DOUBLE element function, typed by the table
    FUSED_FN_ROUND = 2,    // the rounding function, truncated to LONG (FLOAT and DOUBLE only)
    FUSED_FN_LOG2 = 3,     // the table's logarithm times 1/ln 2 in the result's precision
    FUSED_FN_CONVERT = 4,  // the element conversion to `to`
};

// A function step's kernel: filled by the routines that own the functions.
struct s_fused_fn {
    int32_t form = FUSED_FN_TABLE;
    const una_op_table* table = nullptr;  // typing (and kernel) of every form but CONVERT
    fn1_f4 f4 = nullptr;                  // SLOT, ROUND
    fn1_f8 f8 = nullptr;
    int32_t to = 0;         // CONVERT
    float scale_f4 = 0;     // LOG2: the factor of a FLOAT and of a DOUBLE result
    double scale_f8 = 0;
    bool costly = false;  // tens of operations an element: planned as the function kernels are
};

inline constexpr int32_t fused_chain_most = 16;
// Elements per block: a few blocks of operands and the running values stay in the caches.
inline constexpr int64_t fused_block = 2048;
// Blocks of running values a run may hold at once.
inline constexpr int32_t fused_buffers_most = 4;

// One step: op(left, right) into result, or a function of left for FUSE_FN, given by `kernel` or,
// when that is null, by the operator id `fn` (OPID_ABS .. OPID_TAN). An operand that is the
// result cell of an earlier step reads that step's value.
struct s_fused_step {
    e_fused_op op = FUSE_NONE;
    int32_t fn = OPID_NONE;
    c_data* left = nullptr;
    c_data* right = nullptr;
    c_data* result = nullptr;
    const s_fused_fn* kernel = nullptr;
};

struct s_fused_chain {
    int32_t count = 0;
    s_fused_step steps[fused_chain_most];
};

// The array types a run holds: BYTE, INT, UINT, LONG, ULONG, LONG64, ULONG64, FLOAT, DOUBLE.
bool fused_type(int32_t type);

// Quick tests on a first step's operands: worth gathering a run.
bool fused_chain_candidate(const c_data& left, const c_data& right);
bool fused_pow_candidate(const c_data& base, const c_data& exponent);
bool fused_fn_candidate(const c_data& operand);

// Runs the longest prefix of the run (at least two steps) that the checks take and returns its
// length, leaving the last step's result in its cell and every intermediate temporary undefined;
// 0 when no prefix is taken (nothing is changed then).
int32_t fused_chain_run(s_op_context& cx, s_fused_chain& chain);

}  // namespace tl
