// The executor's side of fused element-wise statements: from an arithmetic instruction or a call
// of an element function or conversion whose operands are arrays, the following + - * / ^
// instructions and calls of the element functions and conversions are gathered and handed to the
// fused evaluator (ops/fused_chain.h), which takes the longest prefix whose intermediate results
// are read once within it.
#pragma once

#include "compiler/code_unit.h"
#include "compiler/instr_desc.h"
#include "compiler/program_units.h"
#include "exec/call_instructions.h"
#include "exec/fused_conversions.h"
#include "exec/fused_functions.h"
#include "exec/machine.h"
#include "ops/fused_chain.h"
#include "ops/int_div_zero_flag.h"
#include "ops/op_context.h"

namespace tl {

constexpr e_fused_op fused_op_of(uint32_t opcode) {
    switch (opcode) {
        case OP_ADD: return FUSE_ADD;
        case OP_SUB: return FUSE_SUB;
        case OP_MUL: return FUSE_MUL;
        case OP_DIV: return FUSE_DIV;
        case OP_POW: return FUSE_POW;
        case OP_SYSFUNC:
        case OP_SYSFUNC_FAST:
        case OP_SYSFUNC_BOUND: return FUSE_FN;
        default: return FUSE_NONE;
    }
}

// The element kernel a built-in call runs: an ordinary call with one positional argument and no
// keywords, of an element function or conversion itself (the implementation the call would run),
// while built-in calls are not profiled. Null for every other call.
inline const s_fused_fn* fused_call_fn(const c_machine& m, const code_unit* call) {
    if (call[call_layout::counts_unit].i32(0) != 1 || call[call_layout::counts_unit].i32(1) != 0) return nullptr;
    if (call_form_of(call) != CALL_FORM_OBJECT || m.modes.profile_system) return nullptr;
    const c_syscall* routine = call[call_layout::routine_unit].pointer<c_syscall>();
    if (!routine || !routine->implementation) return nullptr;
    const routine_impl impl = routine->implementation;
    for (int32_t i = 0; i < fused_function_count; ++i)
        if (fused_functions[i].implementation == impl) return &fused_functions[i].fn;
    for (int32_t i = 0; i < fused_conversion_count; ++i)
        if (fused_conversions[i].implementation == impl) return &fused_conversions[i].fn;
    return nullptr;
}

// The step of the instruction at `at`; false when it is none the evaluator takes.
template <class P>
bool fused_step_of(c_machine& m, const code_unit* at, s_fused_step& step) {
    const e_fused_op op = fused_op_of(at->opcode());
    if (op == FUSE_NONE) return false;
    step.op = op;
    if (op == FUSE_FN) {
        step.fn = OPID_NONE;
        step.kernel = fused_call_fn(m, at);
        if (!step.kernel) return false;
        step.left = P::at(m, at, call_layout::argument_unit(0));
        step.right = nullptr;
        step.result = P::at(m, at, at->length() - 1);
        return true;
    }
    step.left = P::at(m, at, 2);
    step.right = P::at(m, at, 3);
    step.result = P::at(m, at, 4);
    return true;
}

inline const code_unit* fused_next(const code_unit* at) {
    return at + (fused_op_of(at->opcode()) == FUSE_FN ? at->length_copy() : instr_desc_table[at->opcode()].length);
}

// True when the instruction at ip and at least the next one ran fused; m.ip is then past them.
// left and right are the first instruction's operands as its handler found them (references
// followed); right is null for a call.
template <class P>
bool fused_chain_try(c_machine& m, const code_unit* ip, c_data* left, c_data* right, c_data* result) {
    const e_fused_op first = fused_op_of(ip->opcode());
    if (first == FUSE_NONE) return false;
    if (first == FUSE_FN ? !fused_fn_candidate(*left)
        : first == FUSE_POW ? !fused_pow_candidate(*left, *right)
                            : !fused_chain_candidate(*left, *right))
        return false;
    s_fused_chain chain;
    if (!fused_step_of<P>(m, ip, chain.steps[0])) return false;
    chain.steps[0].left = left;
    chain.steps[0].right = first == FUSE_FN ? nullptr : right;
    chain.steps[0].result = result;
    int32_t n = 1;
    const code_unit* at = fused_next(ip);
    while (n < fused_chain_most && fused_step_of<P>(m, at, chain.steps[n])) {
        ++n;
        at = fused_next(at);
    }
    chain.count = n;
    if (n < 2) return false;
    // Integer division by zero is noted by the kernels, as by the operator's handler.
    int_div_zero_flag.divide.store(0, std::memory_order_relaxed);
    const int32_t used = fused_chain_run(op_context(&m), chain);
    if (used < 2) return false;
    if (int_div_zero_flag.divide.load(std::memory_order_relaxed) != 0) m.math_errors |= MATH_INT_DIVIDE;
    const code_unit* next = ip;
    for (int32_t k = 0; k < used; ++k) next = fused_next(next);
    m.ip = next;
    return true;
}

}  // namespace tl
