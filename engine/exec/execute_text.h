// EXECUTE: a statement text compiled at run time into a one-off unit of kind 9 that works on the
// variables of the running routine, run at once and destroyed. Every error raised inside it ends
// at the unit's frame (machine_run stops unwinding there), so the caller only sees 0.
#pragma once

#include "compiler/program_units.h"

#include <cstdint>
#include <string_view>

namespace tl {

class c_compiler;
class c_machine;

// The EXECUTE unit: a command of kind 9 whose quiet-execution flag keeps machine_run from
// printing errors raised directly in its code (errors of routines it calls are still printed).
class c_execute_unit : public c_command {
public:
    bool quiet_execution = false;
    c_execute_unit(c_module* scope_module, bool quiet_compile, bool quiet_execution);
};

// The quiet-execution flag of a unit: true only for an EXECUTE unit that asked for it.
bool execute_unit_quiet(c_exec* unit);

// A text source on top of the compiler's input stack for the scope's lifetime; on the way out
// it is popped together with whatever the compilation left above it.
class c_pushed_text_input {
public:
    // file_mode 0: command text (a line end ends the command); 1: routine source.
    c_pushed_text_input(c_compiler& compiler, std::string_view text, int32_t file_mode, int32_t column_offset);
    ~c_pushed_text_input();
    c_pushed_text_input(const c_pushed_text_input&) = delete;
    c_pushed_text_input& operator=(const c_pushed_text_input&) = delete;

private:
    c_compiler& compiler_;
    const void* source_;
};

// Compiles the text as one command in the scope of the running code and runs it: 1 when it
// compiled and ran to its end (or the text is empty or holds no code), else 0. With
// retry_as_print a text that does not compile is tried again as "PRINT, /IMPLIED, " + text; the
// first attempt's report shows only when the retry fails too.
int32_t execute_text(c_machine& machine, std::string_view text, bool quiet_compile, bool quiet_execution,
                     bool retry_as_print);

// The breakpoint condition's form: quiet compilation and execution, no retry.
int32_t execute_text_quietly(c_machine& machine, const char* text);

}  // namespace tl
