// BREAKPOINT: sets, clears, enables and disables the session's breakpoints, addressed by a file
// and a line or by their index in the table.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_breakpoint[];

void sp_breakpoint(c_arg& arg);

}  // namespace tl
