// Three small system routines: DEFSYSV defines or tests for a system variable, MEMORY reports the
// engine's memory counters and VUV_VALIDNAME checks or repairs texts as variable names.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_defsysv[];
extern const char* const kw_memory[];
extern const char* const kw_vuv_validname[];

void sp_defsysv(c_arg& arg);
void sf_memory(c_arg& arg);
void sf_vuv_validname(c_arg& arg);

}  // namespace tl
