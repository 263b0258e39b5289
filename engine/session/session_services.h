// Session services other parts of the engine reach: the executor's and the link pass's view of
// the session (segments, $MAIN$ and $NULL$, units, routine slots, breakpoints), and the
// compiler's (routine slots, files on the path, structures, common blocks, the error unit).
// The services themselves are members of c_session (session.h).
#pragma once

#include <cstdint>

namespace tl {

class c_session;
struct s_common_record;

// Appends an undefined variable to a common block and points the block's segment at its cells
// (they move when the block grows).
void add_common_variable(c_session& session, s_common_record& block, const char* interned_name);

struct file_unit;
class c_options;

// The session's unit of a number (-2 .. 128); E_RANGE for any other.
file_unit* session_unit(c_session& session, int32_t lun);

// The name of source file number n, or the empty text.
const char* source_file_name(const c_session& session, uint32_t number);
// The start-up options the session was made with; null when none were given.
c_options* session_options(const c_session& session);

// The executor's warning line (nothing while the session has no executor).
void session_warn(c_session& session, const char* text);
// The installation directory the session started in; of the process's session ("" while there
// is none).
const char* install_directory(const c_session& session);
const char* install_directory();

// Points the executor's, the link pass's and the compiler's session services at this session
// (routine services included, see install_registry_hooks).
void install_session_hooks(c_session& session);
// Puts every stand-in back.
void remove_session_hooks();

}  // namespace tl
