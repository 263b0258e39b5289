// The command loop: every line the user, a start-up file, a batch file or a -e text gives the
// interpreter. A line is an executive command (".RUN ..."), a batch file ("@file"), a shell
// command ("$ls") or a statement, which is compiled into a command unit and run at once.
// Errors of a line are reported as "% Error: MESSAGE at SOURCE:" and the next line is read.
#pragma once

#include "exec/machine_run.h"

#include <cstdint>
#include <string_view>

namespace tl {

class c_session;

enum e_command_code : int32_t {
    COMMAND_COMPILE = 0,
    COMMAND_CONTINUE = 1,
    COMMAND_EDIT = 2,
    COMMAND_FULL_RESET_SESSION = 3,
    COMMAND_GO = 4,
    COMMAND_OUT = 5,
    COMMAND_RESET_SESSION = 6,
    COMMAND_RETURN = 7,
    COMMAND_RNEW = 8,
    COMMAND_RUN = 9,
    COMMAND_SKIP = 10,
    COMMAND_STEP = 11,
    COMMAND_STEPOVER = 12,
    COMMAND_TRACE = 13,
};

struct s_command_row {
    const char* name;
    uint32_t length;
    e_command_code code;
};

// The executive commands. Short forms are rows of their own, so ".S" is .STEP although .STEPOVER
// begins with it too; the order is the order of the session's command_names.
inline constexpr s_command_row command_table[] = {
    {".C", 2, COMMAND_COMPILE},
    {".CO", 3, COMMAND_COMPILE},
    {".COMPILE", 8, COMMAND_COMPILE},
    {".CONTINUE", 9, COMMAND_CONTINUE},
    {".EDIT", 5, COMMAND_EDIT},
    {".FULL_RESET_SESSION", 19, COMMAND_FULL_RESET_SESSION},
    {".GO", 3, COMMAND_GO},
    {".OUT", 4, COMMAND_OUT},
    {".RESET_SESSION", 14, COMMAND_RESET_SESSION},
    {".RETURN", 7, COMMAND_RETURN},
    {".RNEW", 5, COMMAND_RNEW},
    {".R", 2, COMMAND_RUN},
    {".RU", 3, COMMAND_RUN},
    {".RUN", 4, COMMAND_RUN},
    {".SKIP", 5, COMMAND_SKIP},
    {".S", 2, COMMAND_STEP},
    {".ST", 3, COMMAND_STEP},
    {".STE", 4, COMMAND_STEP},
    {".STEP", 5, COMMAND_STEP},
    {".STEPOVER", 9, COMMAND_STEPOVER},
    {".SO", 3, COMMAND_STEPOVER},
    {".TRACE", 6, COMMAND_TRACE},
};
inline constexpr uint32_t command_count = sizeof(command_table) / sizeof(command_table[0]);

// Interns the table's names, in order, into the session's command_names (start-up does this once;
// the loop does it itself when it finds the list empty).
void install_command_names(c_session& session);

// What read_eval_loop reads.
enum e_loop_input : int32_t {
    LOOP_INPUT_TOP = 0,         // the source on top of the compiler's input stack (interactive input)
    LOOP_INPUT_BATCH_FILE = 1,  // text is the path of a batch file
    LOOP_INPUT_TEXT = 2,        // text is the lines themselves
};

// The start-up text, then the -e text (and nothing more) or the batch text, then the interactive
// input until it ends. Returns at once for a daemon session.
void session_run(c_session& session);

// Reads and handles lines until the source ends. A source the call pushes is popped again on
// every way out, together with anything a failed line left above it.
void read_eval_loop(c_session& session, std::string_view text, int32_t kind);

// A stop inside code that native code runs (a callback, EXECUTE, a method) while a statement read
// from the interactive input runs: the next lines of that input run where the stop is, the native
// caller waiting below, until .CONTINUE or a step goes on in the stopped code (STOP_RESUMED) or
// RETALL or RETURN typed there leaves it (STOP_LEFT, that signal in left_by). Another input, or
// the input's end, holds nothing (STOP_NOT_HELD). The session installs it as run_hooks.hold_stop.
e_stop_hold hold_stopped_code(c_session* session, arch::e_signal& left_by);

// The session reset behind .RESET_SESSION and .FULL_RESET_SESSION (mode 1). The session's
// lifecycle installs it; until then those commands fail with E_NOTIMP.
using session_reset_fn = void (*)(c_session& session, int32_t mode);
extern session_reset_fn command_loop_session_reset;

}  // namespace tl
