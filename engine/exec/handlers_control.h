// Handlers of the system-variable reference, the prepared error, CATCH and the inline routines
// (opcodes 128 to 137); included by instr_handlers.h only. The work lives in
// control_instructions.cpp; these reach the operands, leave the instruction pointer on the
// instruction while the work can fail and then move it on.
#pragma once

#include "exec/control_instructions.h"
#include "exec/instr_handlers.h"

namespace tl {

// 128: the result becomes a reference to the system variable, so reads and 37 reach the variable.
template <class P, uint32_t OP>
int h_system_variable(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    c_data& variable = control_ops::system_variable(m, ip[2].name());
    P::at(m, ip, 3)->set_ref(&variable);
    m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

// 129: an error the compiler could only prepare.
template <class P, uint32_t OP>
int h_prepared_error(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    control_ops::raise_prepared(ip[2]);
}

// 130: present when the parameter's own cell is a reference to a caller's variable.
template <class P, uint32_t OP>
int h_arg_present(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    const bool present = P::at(m, ip, 2)->is_ref();
    c_data* result = P::at(m, ip, 3);
    if (result->is_ref()) result = follow_reference(result);
    if (!result) raise_error_arg(E_UNDEF, 2);
    result->set_int(present ? 1 : 0);
    m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

// 131: CATCH records this instruction as the frame's catch point (machine.ip is still on it).
template <class P, uint32_t OP>
int h_catch(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    control_ops::catch_statement(m, P::at(m, ip, 2), P::at(m, ip, 3));
    m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

// 132, 133, 134, 136: one argument in unit 2, the result in unit 3.
template <class P, uint32_t OP>
int h_inline_routine(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    c_data* x = P::at(m, ip, 2);
    c_data* result = P::at(m, ip, 3);
    if constexpr (OP == OP_ISA) control_ops::isa(m, x, result);
    else if constexpr (OP == OP_KEYWORD_SET) control_ops::keyword_set(x, result);
    else if constexpr (OP == OP_N_ELEMENTS) control_ops::n_elements(m, x, result);
    else control_ops::reform(x, result);
    m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

// 135: the positional arguments the caller passed to the running frame.
template <class P, uint32_t OP>
int h_n_params(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    c_data* result = P::at(m, ip, 2);
    if (result->is_ref()) result = follow_reference(result);
    if (!result) raise_error_arg(E_UNDEF, 1);
    result->set_long(m.frame->positional_count);
    m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

template <class P, uint32_t OP>
constexpr auto group_handler_control() {
    if constexpr (OP == OP_SYSVAR) return &h_system_variable<P, OP>;
    else if constexpr (OP == OP_RAISE) return &h_prepared_error<P, OP>;
    else if constexpr (OP == OP_ARG_PRESENT) return &h_arg_present<P, OP>;
    else if constexpr (OP == OP_CATCH) return &h_catch<P, OP>;
    else if constexpr (OP == OP_ISA || OP == OP_KEYWORD_SET || OP == OP_N_ELEMENTS || OP == OP_REFORM)
        return &h_inline_routine<P, OP>;
    else if constexpr (OP == OP_N_PARAMS) return &h_n_params<P, OP>;
    // The inline SIZE is never emitted: the compiler calls the built-in routine.
    else if constexpr (OP == OP_SIZE) return &h_trap<P, OP>;
    else return nullptr;
}

}  // namespace tl
