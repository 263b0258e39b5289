// The run loop's questions that only the session can answer: the source file of a unit, the names
// of variables, system variables and common blocks for messages and tracebacks.
#pragma once

#include <cstdint>

namespace tl {

class c_exec;
class c_session;

// The name of the file a unit was compiled from, "" when none.
const char* run_unit_source_file(c_session* session, c_exec* unit);
// The variable holding an operand word: the unit's own names, then those of its scope module; null
// when no variable holds it.
const char* run_variable_name(c_exec* unit, uint64_t operand);
// The system variable of a table index; null when no name has it.
const char* run_sysvar_name(c_session* session, uint32_t slot);
// The name of common block n; null when there is no such block.
const char* run_common_name(c_session* session, uint32_t block);

// Points the run hooks above at these services; called at start-up once the session's tables exist.
void install_run_services(c_session& session);

}  // namespace tl
