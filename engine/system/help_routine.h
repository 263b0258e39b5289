// HELP: lists the variables of a scope and describes expressions, and reports on compiled and
// built-in routines, structures, classes, heap variables, units, devices, memory, breakpoints,
// lambdas, shared memory, system variables, the call stack, messages, the path cache and the
// command history. Everything goes to unit -1, or with OUTPUT= into a STRING array.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_help[];

void sp_help(c_arg& arg);

}  // namespace tl
