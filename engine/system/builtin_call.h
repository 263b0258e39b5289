// Calls from one built-in routine into another, found by name among the built-ins (never a user
// routine), through a frame on the caller's stack. A target not built yet raises E_NOTIMP naming
// it, so a caller works as soon as its target is registered.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

namespace tl {

class c_arg;
class c_data;
class c_syscall;

// One keyword of a call: the target's keyword name (upper case) and its value.
struct s_builtin_keyword {
    const char* name;
    c_data* value;
};

// The built-in function of that upper-case name, or null.
c_syscall* find_builtin_function(c_arg& caller, const char* upper_name);

// The built-in function with these positional values and keywords (names the target lacks are not
// passed); result receives its value.
void call_builtin_function(c_arg& caller, const char* upper_name, std::initializer_list<c_data*> positional,
                           std::initializer_list<s_builtin_keyword> keywords, c_data& result);

// The same with positional values in a list of the caller's.
void call_builtin_function_with(c_arg& caller, const char* upper_name, std::span<c_data* const> positional,
                                std::initializer_list<s_builtin_keyword> keywords, c_data& result);

// The caller's own frame handed to the target: the same positional values and result, each
// keyword slot of `keyword_names` (the caller's sorted list, null-terminated) given to the target's
// keyword of the same name; the target's other keywords are not given.
void forward_to_builtin(c_arg& caller, const char* upper_name, const char* const* keyword_names);

}  // namespace tl
