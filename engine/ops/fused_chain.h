// Fused element-wise statements: a chain of + - * / whose every intermediate result is a
// temporary consumed by the next operator, over FLOAT or DOUBLE arrays of one shape and scalars
// of the same type, computed in one pass over cache-sized blocks. Each element gets the same
// operations in the same order as the operators one by one; only the last result is made whole.
// A chain the checks do not take is left to the operators, so nothing a user sees changes.
#pragma once

#include <cstdint>

#include "core/data_cell.h"
#include "ops/op_context.h"

namespace tl {

enum e_fused_op : int32_t { FUSE_NONE = -1, FUSE_ADD = 0, FUSE_SUB = 1, FUSE_MUL = 2, FUSE_DIV = 3 };

inline constexpr int32_t fused_chain_most = 8;
// Elements per block: a few blocks of operands and the running values stay in the caches.
inline constexpr int64_t fused_block = 2048;

// Step 0 is op(first_left, first_right) into results[0]; step k > 0 is op(value, others[k])
// when chain_left[k], else op(others[k], value), into results[k].
struct s_fused_chain {
    int32_t count = 0;
    c_data* first_left = nullptr;
    c_data* first_right = nullptr;
    e_fused_op ops[fused_chain_most] = {};
    c_data* others[fused_chain_most] = {};
    bool chain_left[fused_chain_most] = {};
    c_data* results[fused_chain_most] = {};
};

// Quick test on the first operator's operands: worth gathering a chain.
bool fused_chain_candidate(const c_data& left, const c_data& right);

// Runs the longest prefix of the chain (at least two steps) that the checks take and returns
// its length, leaving the last step's result in its cell and every intermediate temporary
// undefined; 0 when no prefix is taken (nothing is changed then).
int32_t fused_chain_run(s_op_context& cx, s_fused_chain& chain);

}  // namespace tl
