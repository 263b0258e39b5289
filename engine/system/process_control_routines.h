// EXIT ends the process (graphics documents finished, history saved, units closed) with an
// optional status; WAIT pauses for a number of seconds, then lets window events run.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_exit[];

void sp_exit(c_arg& arg);
void sp_wait(c_arg& arg);

}  // namespace tl
