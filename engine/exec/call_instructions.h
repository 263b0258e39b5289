// The work of the call and return instructions that does not depend on how operands are read:
// built-in call checks and releases, entering and leaving user routines, the fallbacks of a call
// whose routine has no code, and the routine-picking instructions before a call. The handlers
// themselves (handlers_calls.h) are templates over the operand-access policy.
#pragma once

#include "compiler/code_unit.h"
#include "compiler/program_units.h"
#include "core/data_cell.h"
#include "exec/arg_binding.h"
#include "exec/call_api.h"
#include "exec/machine.h"

#include <cstdint>
#include <vector>

namespace tl {

class c_machine;
class c_module;
class c_syscall;
class c_exec;

// Call forms (unit 3 word 1 of a call), set by the routine-picking instructions.
enum e_call_form : uint32_t {
    CALL_FORM_OBJECT = 0,  // ordinary call, or a method called on the object in argument 0
    CALL_FORM_STATIC = 1,  // static call without an object
    CALL_FORM_CLASS = 2,   // static call through the undefined variable named like the class (skipped)
    // 3 + 8 x type: a method called on a value of that basic type (argument 0)
};
inline uint32_t call_form_of(const code_unit* call) { return call[3].word[1] & 0xffu; }
inline constexpr uint32_t call_form_value(int32_t type) { return 3u + 8u * uint32_t(type); }

namespace calls_detail {

// ---- built-in calls ----
// Positional arguments a checked call passes: E_STATIC, E_ARGFEW, and the warning of ignored
// extra arguments (which are released as consumed temporaries).
int32_t checked_argument_count(c_machine& m, const c_syscall& routine, const code_unit* call, int32_t npos);
// Grows the run level's buffers for a call of npos values and nslots keyword slots.
inline void ensure_call_buffers(c_machine& m, uint32_t npos, uint32_t nslots) {
    const s_run_level* level = m.run_level_current;
    if (level && level->pointers && npos <= level->positional_capacity && nslots <= level->keyword_capacity &&
        nslots <= level->keyword_cell_count)
        return;
    reserve_call_buffers(m, npos, nslots);
}
// Calls the implementation with the current argument frame, with system-routine profiling.
void invoke_system(c_machine& m, c_syscall& routine);
// l.Add, v (an ordinary call, no keywords, no profiling) done straight into the list, the frame
// filled as for the call and the two arguments consumed; false, with nothing done, for every
// other call, which then goes the general way.
bool list_add_direct(c_machine& m, c_syscall& routine, const code_unit* call, c_data* self, c_data* value);
// After the positional release: Ctrl+C pending becomes the user-interrupt signal.
void test_interrupt();
// A stop inside the EXECUTE or call unit the finished built-in call ran: this run stops here,
// its traceback shown already.
[[noreturn]] void stop_after_call(c_machine& m);
[[noreturn]] void raise_bad_slot();
[[noreturn]] void raise_no_routine();

// ---- user calls ----
// The routine a call of a module without code runs instead, after compiling it from the search
// path and then trying a variable named like it; null when the call was handled here (a variable
// printed at the prompt, an object's _OVERLOADFUNCTION run with the positional arguments; keywords
// do not reach it) and the instruction is done.
// E_NOCOMP when nothing applies.
c_module* routine_for_uncompiled(c_machine& m, const code_unit* call, c_module* callee, bool function,
                                 c_data* const* positional, int32_t npos);
// Makes a user call a call of the built-in (an alias's), in place.
void retarget_to_builtin(const code_unit* call, c_syscall& builtin, bool function);
// E_ARGMANY and E_STATIC before anything changes.
void check_user_call(const c_module& callee, uint32_t form, int32_t npos);
// Pushes the callee's frame and raises its activation count; returns its variable cells (its own
// for a first activation, a new segment otherwise). call_progress records each step.
c_data* enter_frame(c_machine& m, c_module& callee);
// Binds the positional arguments (method forms included) into vars.
void bind_positional(c_module& callee, uint32_t form, c_data* vars, c_data* const* args, int32_t npos);
// The three steps above in one call, the call instruction's path; returns the callee's variables.
c_data* enter_user_call(c_machine& m, c_module& callee, uint32_t form, c_data* const* args, int32_t npos);
// A plain call: an ordinary call (form 0) of a routine that is no method, with no more arguments
// than it has parameters, while no routine profiling or line timing runs. Nothing of the checks
// and method forms applies, so the call path takes it in two steps: the frame with the bound
// positional arguments (returns the variables), then the start.
inline bool is_plain_call(const c_machine& m, const c_module& callee, uint32_t form, int32_t npos) {
    return form == CALL_FORM_OBJECT && !(callee.call_flags & CALL_METHOD) && uint32_t(npos) <= callee.positional_count &&
           !m.modes.profile_user && !m.modes.count_lines;
}
c_data* enter_plain_call(c_machine& m, c_module& callee, c_data* const* args, int32_t npos);
int start_plain_callee(c_machine& m, c_module& callee, int32_t npos);
// Profiling at entry, the new unit and ip, the frame's positional count, the callee's segment
// bases. Returns the loop code (LOOP_DIRECT for a first activation, LOOP_SEGMENTED otherwise).
int start_callee(c_machine& m, c_module& callee, c_exec* caller, uint32_t form, int32_t npos);

// ---- returns ----
// The returned value, made ready before the activation's cells go away (moved into the
// executor's spare cell, or left as a reference there).
void stage_return_value(c_machine& m, c_data* value);
// Leaves the current routine; with a value, stores the staged value into the call's result.
// Returns the loop code for the caller (LOOP_DIRECT or LOOP_SEGMENTED), LOOP_STOP when nothing
// is left to run.
int finish_return(c_machine& m, bool with_value);
// The staged value into the result operand of the call at call (in the caller's segments).
void deliver_return_value(c_machine& m, const code_unit* call);
[[noreturn]] void raise_return_stopped();

// ---- calls run by a service instead of the call instruction ----
// The cells of a running call instruction (read as the running loop reads them), for a service
// that runs its routine another way (_OVERLOADFUNCTION, _OVERLOADMETHOD, creation by a class
// name). skip leading positional arguments are left out.
class c_call_cells {
public:
    c_call_cells(c_machine& m, const code_unit* call, int32_t skip, bool function);
    s_forwarded_args args() const;
    // The call's temporaries (the skipped arguments too) are undefined, except the result. The
    // cells are read from the operands again: the routine run may have given the frame new cells.
    void release() const;
    c_data* result() const { return result_; }

private:
    c_machine& m_;
    int32_t skip_;
    bool function_;
    const code_unit* call_;
    std::vector<c_data*> skipped_;
    std::vector<c_data*> positional_;
    std::vector<c_data*> keywords_;
    c_data* result_ = nullptr;
};
// The instruction after a call.
inline const code_unit* after_call(const code_unit* call) { return call + call->length_copy(); }

// ---- routine-picking instructions ----
// CALL_FUNCTION / CALL_PROCEDURE (65, 66): patches the following call for the routine named.
void pick_routine_by_name(c_machine& m, const code_unit* ip, c_data* name_cell, bool function);

// 59 to 61: the method named in the instruction (qualifier null or empty when none), on the object
// in the following call's argument 0; dot marks 61 (a structure's tag may be meant). The cache of
// the following call is used when it was resolved for the same class.
void resolve_method_call(c_machine& m, const code_unit* ip, c_data* object_operand, const char* method,
                         const char* qualifier, bool function, bool dot, bool cached_by_class,
                         const char* named_class = nullptr);
// 67, 68 (CALL_METHOD): the method named by a string value, CLASS::METHOD allowed, and
// CLASS.METHOD, whose class must exist and which calls the static method when the object is undefined.
void resolve_named_method(c_machine& m, const code_unit* ip, c_data* name_operand, c_data* object_operand,
                          bool function);

}  // namespace calls_detail

// Releases the current built-in call's temporaries before it runs code that reuses the argument
// buffers (EXECUTE and the like): count positional values and n keyword slots of the frame.
void release_call_temporaries(c_machine& m, uint32_t count, uint32_t n);

// Whether an identifier may name a routine: letters, digits, '_' and '$', not starting with a
// digit or '$', with at most one "::" (not at either end).
bool is_routine_identifier(const char* text, uint32_t length);

}  // namespace tl
