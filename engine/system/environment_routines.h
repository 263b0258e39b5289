// The routines that read and change the process environment and report the user and the
// command line: GETENV, SETENV, GET_LOGIN_INFO and COMMAND_LINE_ARGS.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_getenv[];             // ENVIRONMENT
extern const char* const kw_command_line_args[];  // COUNT

void sf_getenv(c_arg& arg);
void sp_setenv(c_arg& arg);
void sf_get_login_info(c_arg& arg);
void sf_command_line_args(c_arg& arg);

}  // namespace tl
