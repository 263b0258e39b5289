// Filling !ERROR_STATE: from a caught error, and from MESSAGE with a text or a message name.
// Each operation takes the session's system variables (null, or a table whose !ERROR_STATE is
// not defined yet, when the writes are skipped) and its message blocks. Every write of CODE and
// MSG is repeated in !ERR and !ERR_STRING, which older code reads for the last error.
#pragma once

#include <cstdint>

namespace tl {

class c_data;
class c_error;
class c_msg_registry;
class c_sysvar_table;

// MESSAGE's flag word, carried in the number of the E_MESSAGE error it raises.
enum e_message_flag : int32_t {
    MESSAGE_NONAME = 1,
    MESSAGE_NOPREFIX = 2,
    MESSAGE_NOPRINT = 4,
    MESSAGE_NO_RAISE = 8,  // CONTINUE or INFORMATIONAL
    MESSAGE_REPORTED = 16, // an error reported where it happened: the caller's traceback still shows
};

// NAME, BLOCK, CODE and MSG from a caught error: the core block's full name of its code, the
// negated code, and the formatted message (arg_name stands for a "%d" argument). The other tags
// stay as they are.
void set_error_state(c_sysvar_table* variables, const c_msg_registry& registry, const c_error& error,
                     const char* arg_name);

// MESSAGE with a text (USER_ERR) or without one (/RESET: SUCCESS). With a text and without
// MESSAGE_NO_RAISE it raises E_MESSAGE carrying the flags.
void message_by_text(c_sysvar_table* variables, const c_msg_registry& registry, const char* text, int32_t flags);

// MESSAGE with NAME= (and BLOCK=, null for the core block): always raises E_MESSAGE. A BLOCK or
// NAME that is no string is named by its position (the keyword's).
[[noreturn]] void message_by_name(c_sysvar_table* variables, const c_msg_registry& registry, c_data* block_name,
                                  c_data& name, int32_t flags, int32_t block_position, int32_t name_position);

// The E_MESSAGE error MESSAGE raises: flags 5, the number holding MESSAGE's flag word.
[[noreturn]] void raise_message_error(int32_t flags);

}  // namespace tl
