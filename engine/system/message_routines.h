// Built-in routines of error handling that reach the session: CATCH called as a routine, MESSAGE
// (raise or report a message), DEFINE_MSGBLK (a block of user messages) and STRMESSAGE (look one
// up). The compiled CATCH statement and ON_ERROR need no session and live with the executor.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_catch[];
extern const char* const kw_message[];
extern const char* const kw_define_msgblk[];
extern const char* const kw_strmessage[];

void sp_catch(c_arg& arg);
void sp_message(c_arg& arg);
void sp_define_msgblk(c_arg& arg);
void sf_strmessage(c_arg& arg);

}  // namespace tl
