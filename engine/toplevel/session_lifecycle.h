// The session's life: session_create makes the engine parts in their fixed order and fills the
// tables (session_init); session_reset empties them again, before destruction (mode 0) or for
// .RESET_SESSION and .FULL_RESET_SESSION (mode 1, which ends with session_init); session_destroy
// ends the session. tl::tlmain reaches all of this through the entry installed here.
#pragma once

#include "session/module_hooks.h"

#include <cstdint>

namespace tl {

class c_session;
struct s_startup_options;

// The start over what tlmain read from the command line and the environment: the modules'
// start-up hooks and the start-up texts (the session takes the option set over; failures leave
// to the caller), then the executive-command names, $NULL$ and $MAIN$, the standard units and the
// interactive input, the heap, the executor, the compiler, the command loop's session reset and
// session_init. A failure of these is a session error: "% Session error: " and the message on
// unit -2 (or "% Error: " and the message on standard output while unit -2 is not open), then the
// process ends with status 1.
void session_create(c_session& session, s_startup_options& startup);
// The same steps, leaving failures to the caller (what session_create guards).
void session_create_parts(c_session& session, s_startup_options& startup);

// The core message block, the system variables, the built-in routines and their aliases, the
// overload names and COLORS.
void session_init(c_session& session);
// Mode 0 releases the engine parts (before destruction); mode 1 returns the session to its
// freshly started state and runs session_init again.
void session_reset(c_session& session, int32_t mode);
// A line end on unit -1, session_reset(0), the modules' shut-down, the process-wide services
// put back. The object itself is freed by its owner afterwards.
void session_destroy(c_session& session);

// The error-unit report of a session error, then exit status 1.
[[noreturn]] void fail_session(c_session& session, const char* message);

// tlmain's view of the session: create makes the process's session (kept until run ends it),
// write_line writes the banner, help and host lines on units -2 and -1, run hands over to
// session_run and destroys the session afterwards, exit_process closes every unit and ends.
// Installed when the library is loaded.
void install_session_start_entry();

}  // namespace tl
