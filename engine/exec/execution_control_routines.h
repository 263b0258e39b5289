// Built-in routines that stop the running program and hand control back to the prompt.
#pragma once

namespace tl {

class c_arg;

// STOP [, values]: prints the values as PRINT does (a failure to print does not matter), then
// stops the program with the stopped state kept for .CONTINUE. Never returns.
[[noreturn]] void sp_stop(c_arg& arg);

}  // namespace tl
