// ROUTINE_INFO: the compiled, unresolved and built-in routines of the session, a compiled
// routine's parameters, variables and source file. ROUTINE_NAMES: the older query over the same
// answers, plus the call level and reading or writing variables at other call levels.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_routine_info[];
extern const char* const kw_routine_names[];

void sf_routine_info(c_arg& arg);
void sf_routine_names(c_arg& arg);

}  // namespace tl
