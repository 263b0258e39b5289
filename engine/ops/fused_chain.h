// Fused element-wise statements: a run of + - * /, ^ by an integer scalar and the element
// functions ABS to TAN, each intermediate result a temporary that exactly one later step reads,
// over FLOAT or DOUBLE arrays of one shape and scalars (of that type, or numbers the operators
// convert to it), computed in one pass over cache-sized blocks. Each element gets the same operations in the same order as the operators
// one by one (the functions and ^ run their own kernels over each block); only the last result
// is made whole. A run the checks do not take is left to the operators, so nothing a user sees
// changes.
#pragma once

#include <cstdint>

#include "core/data_cell.h"
#include "ops/op_context.h"
#include "ops/op_ids.h"

namespace tl {

enum e_fused_op : int32_t {
    FUSE_NONE = -1,
    FUSE_ADD = 0,
    FUSE_SUB = 1,
    FUSE_MUL = 2,
    FUSE_DIV = 3,
    FUSE_POW = 4,  // array ^ integer scalar
    FUSE_FN = 5,   // one-argument element function, by operator id
};

inline constexpr int32_t fused_chain_most = 16;
// Elements per block: a few blocks of operands and the running values stay in the caches.
inline constexpr int64_t fused_block = 2048;
// Blocks of running values a run may hold at once.
inline constexpr int32_t fused_buffers_most = 4;

// One step: op(left, right) into result, or fn(left) for FUSE_FN. An operand that is the result
// cell of an earlier step reads that step's value.
struct s_fused_step {
    e_fused_op op = FUSE_NONE;
    int32_t fn = OPID_NONE;  // FUSE_FN: OPID_ABS .. OPID_TAN
    c_data* left = nullptr;
    c_data* right = nullptr;
    c_data* result = nullptr;
};

struct s_fused_chain {
    int32_t count = 0;
    s_fused_step steps[fused_chain_most];
};

// Quick tests on a first step's operands: worth gathering a run.
bool fused_chain_candidate(const c_data& left, const c_data& right);
bool fused_pow_candidate(const c_data& base, const c_data& exponent);
bool fused_fn_candidate(const c_data& operand);

// Runs the longest prefix of the run (at least two steps) that the checks take and returns its
// length, leaving the last step's result in its cell and every intermediate temporary undefined;
// 0 when no prefix is taken (nothing is changed then).
int32_t fused_chain_run(s_op_context& cx, s_fused_chain& chain);

}  // namespace tl
