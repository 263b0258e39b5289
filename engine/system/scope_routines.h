// Looking at and into the call stack: SCOPE_LEVEL, SCOPE_TRACEBACK, SCOPE_VARNAME (names of the
// variables at a level, of given arguments there, or of a common block) and SCOPE_VARFETCH (a
// variable of another level or of a common block, fetched or bound, optionally created).
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_scope_traceback[];
extern const char* const kw_scope_varname[];
extern const char* const kw_scope_varfetch[];

void sf_scope_level(c_arg& arg);
void sf_scope_traceback(c_arg& arg);
void sf_scope_varname(c_arg& arg);
void sf_scope_varfetch(c_arg& arg);

// The bodies, also for routines that call them with frames of their own.
void scope_varname_core(c_arg& arg);
void scope_varfetch_core(c_arg& arg);

}  // namespace tl
