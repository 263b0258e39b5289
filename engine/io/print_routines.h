// PRINT and PRINTF, and the implied print of a bare expression typed at the prompt.
#pragma once

namespace tl {

class c_arg;
class c_data;
class c_machine;
class c_session;

extern const char* const kw_print[];   // FORMAT, IMPLIED_PRINT, TRANSFER_COUNT
extern const char* const kw_printf[];  // FORMAT, IMPLIED_PRINT, TRANSFER_COUNT

void sp_print(c_arg& arg);
void sp_printf(c_arg& arg);

// PRINT, value, /IMPLIED_PRINT on LUN -1: what the command loop runs for a bare expression.
void implied_print(c_machine* machine, c_data& value);

// Applies the environment's COLUMNS to the console units before PRINT writes; the session
// installs it. Null: nothing is applied.
extern void (*print_apply_columns)(c_session* session);

}  // namespace tl
