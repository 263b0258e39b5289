// The work of the control and inline-routine instructions (system-variable reference, prepared
// errors, ARG_PRESENT, CATCH, ISA, KEYWORD_SET, N_ELEMENTS, N_PARAMS, REFORM); handlers_control.h
// reaches the operands and moves the instruction pointer, these do the rest.
#pragma once

#include "compiler/code_unit.h"
#include "core/data_cell.h"

#include <cstdint>
#include <ctime>

namespace tl {

class c_arg;
class c_machine;
class c_session;

// What the instructions take from outside the executor. The defaults look system variables up in
// the session's table; the two routines stay null until the built-in ISA and N_ELEMENTS exist.
struct s_control_hooks {
    // The cell of a system variable by name ("!" included), null when there is none.
    c_data* (*find_system_variable)(c_session* session, const char* name);
    // ISA for POINTER and OBJREF values, N_ELEMENTS for undefined values and scalar objects; they
    // receive a one-argument frame and fill its result.
    void (*isa_routine)(c_arg& frame);
    void (*n_elements_routine)(c_arg& frame);
    // The size answer of a scalar object, as SIZE reads it: true when the class answers (the
    // result then holds the extents), false when the object counts as a scalar. Null: a scalar.
    bool (*object_size)(c_machine& machine, c_data& object, c_data& result);
};

extern s_control_hooks control_hooks;
void restore_control_hooks();

namespace control_ops {

// The system variable's cell (E_NOSYS naming it when unknown); !STIME is refreshed first.
c_data& system_variable(c_machine& m, const char* name);
// The !STIME text of a local time: "dd-mmm-yyyy hh:mm:ss.00", a one-digit day after a blank.
void stime_text(const std::tm& local, char (&out)[24]);

// 129: the error the compiler prepared (code in word 0, text in the second half).
[[noreturn]] void raise_prepared(const code_unit& u);

// 131: the operands as resolved; the executor's placeholder and !NULL constants mean "absent".
void catch_statement(c_machine& m, c_data* error_variable, c_data* cancel);

// 132, 133, 134, 136: x and result as resolved (neither followed yet).
void isa(c_machine& m, c_data* x, c_data* result);
void keyword_set(c_data* x, c_data* result);
void n_elements(c_machine& m, c_data* x, c_data* result);
void reform(c_data* x, c_data* result);

}  // namespace control_ops

}  // namespace tl
