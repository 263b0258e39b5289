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

// Points the executor's, the link pass's and the compiler's session services at this session
// (routine services included, see install_registry_hooks).
void install_session_hooks(c_session& session);
// Puts every stand-in back.
void remove_session_hooks();

}  // namespace tl
