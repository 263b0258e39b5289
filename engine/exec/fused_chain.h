// The executor's side of fused element-wise statements: from an arithmetic instruction whose
// operands are arrays, the following + - * / instructions that each read the previous one's
// result are gathered and handed to the fused evaluator (ops/fused_chain.h) as one chain.
#pragma once

#include "exec/code_unit.h"
#include "exec/instr_desc.h"
#include "exec/machine.h"
#include "ops/fused_chain.h"
#include "ops/op_context.h"

namespace tl {

constexpr e_fused_op fused_op_of(uint32_t opcode) {
    switch (opcode) {
        case OP_ADD: return FUSE_ADD;
        case OP_SUB: return FUSE_SUB;
        case OP_MUL: return FUSE_MUL;
        case OP_DIV: return FUSE_DIV;
        default: return FUSE_NONE;
    }
}

// True when the instruction at ip and at least the next one ran fused; m.ip is then past them.
template <class P>
bool fused_chain_try(c_machine& m, const code_unit* ip, c_data* left, c_data* right, c_data* result) {
    const e_fused_op first = fused_op_of(ip->opcode());
    if (first == FUSE_NONE || !fused_chain_candidate(*left, *right)) return false;
    s_fused_chain chain;
    chain.first_left = left;
    chain.first_right = right;
    chain.ops[0] = first;
    chain.results[0] = result;
    int32_t n = 1;
    const code_unit* at = ip + instr_desc_table[ip->opcode()].length;
    while (n < fused_chain_most) {
        const e_fused_op op = fused_op_of(at->opcode());
        if (op == FUSE_NONE) break;
        c_data* a = P::at(m, at, 2);
        c_data* b = P::at(m, at, 3);
        c_data* previous = chain.results[n - 1];
        if (a == previous && b != previous) {
            chain.others[n] = b;
            chain.chain_left[n] = true;
        } else if (b == previous && a != previous) {
            chain.others[n] = a;
            chain.chain_left[n] = false;
        } else {
            break;
        }
        chain.ops[n] = op;
        chain.results[n] = P::at(m, at, 4);
        ++n;
        at += instr_desc_table[at->opcode()].length;
    }
    chain.count = n;
    if (n < 2) return false;
    const int32_t used = fused_chain_run(op_context(&m), chain);
    if (used < 2) return false;
    const code_unit* next = ip;
    for (int32_t k = 0; k < used; ++k) next += instr_desc_table[next->opcode()].length;
    m.ip = next;
    return true;
}

}  // namespace tl
