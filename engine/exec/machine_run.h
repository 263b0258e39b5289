// Running a unit: machine_run drives the two executor loops, switches between them on their return
// codes and is the one place where errors and control signals are caught. It applies ON_IOERROR,
// CATCH and ON_ERROR, writes "% Error: " messages and tracebacks on unit -2, and stops unwinding
// at EXECUTE and call-unit boundaries, so native callers always get control back; a stop inside
// such a unit waits at the session's prompt (run_hooks.hold_stop) and goes on where it is, and an
// interrupt there ends the whole statement that called the native code.
// The entries on c_machine (run, continue_run, step_run, print_traceback, argument_name) are
// declared with the class; this header holds the free parts and the services of the session.
#pragma once

#include "exec/control_signal.h"

#include <cstddef>
#include <cstdint>

namespace tl {

class c_machine;
class c_session;
class c_exec;
class c_error;

// machine.call_progress: how far a user-routine call got before it failed. A call instruction
// sets the bits as it goes and clears them once the callee runs; machine_run undoes what they say.
enum e_call_progress : uint32_t {
    CALL_FRAME_PUSHED = 1,    // the callee's frame is current and its activation counted; the
                              // caller's frame keeps the call instruction as return position
    CALL_SEGMENT_PUSHED = 2,  // a variable segment was pushed for the callee's activation
};

// What became of a stop held at a prompt of its own (s_run_hooks::hold_stop).
enum e_stop_hold : int32_t {
    STOP_NOT_HELD = 0,  // no prompt holds it (the statement came from a batch file or a text): it unwinds
    STOP_RESUMED = 1,   // .CONTINUE or a step: the stopped code goes on
    STOP_LEFT = 2,      // RETALL or RETURN typed there: that signal is handled where the stop is
};

// What a run takes from the session, installed when the session starts. The defaults let the
// executor run on its own: no !ERROR_STATE, no source files, no window events.
struct s_run_hooks {
    // Fills !ERROR_STATE from a caught error; arg_name stands for "%d".
    void (*set_error_state)(c_session* session, const c_error& error, const char* arg_name);
    // The MSG text of !ERROR_STATE; null when the variable does not exist.
    const char* (*error_state_message)(c_session* session);
    // The data of !ERROR_STATE.CODE; null when the variable does not exist.
    int32_t* (*error_state_code)(c_session* session);
    // The session's last-error text (the composed message with its traceback).
    void (*set_last_error)(c_session* session, const char* text, size_t length);
    // The source file a unit was compiled from, "" when none.
    const char* (*unit_source_file)(c_session* session, c_exec* unit);
    // The quiet-execution flag of an EXECUTE unit.
    bool (*unit_quiet)(c_exec* unit);
    // The variable holding an operand word in a unit's variable table (a command: its scope's);
    // null when no variable does.
    const char* (*variable_name)(c_exec* unit, uint64_t operand);
    const char* (*sysvar_name)(c_session* session, uint32_t slot);
    const char* (*common_name)(c_session* session, uint32_t block);
    // Compiles and runs a statement as EXECUTE does, in the scope of the running code; 1 when it
    // ran without error. Breakpoint conditions use it.
    int32_t (*execute_text)(c_machine& machine, const char* text);
    // Window events for at most the given seconds, and the reaping of finished timers.
    void (*process_events)(double seconds);
    void (*reap_finished_timers)(c_session* session);
    // The queued timer events delivered (statement starts while machine.timer_pending is set).
    void (*dispatch_timer_events)(c_session* session);
    // A stop inside code that native code runs (a callback, EXECUTE, a method) while the native
    // caller waits: the lines typed are run at a prompt of its own until one goes on or leaves
    // (the signal that left is stored in left_by).
    e_stop_hold (*hold_stop)(c_session* session, arch::e_signal& left_by);
};

extern s_run_hooks run_hooks;
void restore_run_hooks();

// Runs from machine.unit and machine.ip until the unit ends (1) or stops (0).
int machine_run(c_machine& machine);

}  // namespace tl
