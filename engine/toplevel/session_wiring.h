// The process-wide services that the lower layers reach through hooks, pointed at the session's
// parts once they exist: the data cells' readers and descriptors, operator overloads, the format
// parser, the executor's operator work area and worker pool, the run loop's view of the session
// (!ERROR_STATE, source files, names for messages), the prompt and the source-file numbering.
#pragma once

namespace tl {

class c_session;

// The services that need no session part: cell readers, structure descriptors, operator
// overloads, the format parser.
void install_engine_services();

// The services over the session's executor, compiler and tables; after the executor and the
// compiler are made.
void install_session_services(c_session& session);

// Puts every stand-in back (after the executor is gone, before the tables go).
void remove_session_services();

}  // namespace tl
