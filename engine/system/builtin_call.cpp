/*
 * Lets one built-in routine call a built-in function by name, without going through compiled code.
 * The name is looked up in the session's function table, the keywords are placed in the order the
 * target expects, and run_frame builds an argument frame and enters the routine.
 * call_builtin_function and call_builtin_function_with take explicit cells, while
 * forward_to_builtin passes on the caller's own arguments. The frames borrow their cells, so the
 * target works directly on those of the caller.
 */
#include "system/builtin_call.h"

#include "compiler/program_units.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/symbol_table.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "session/current_session.h"
#include "session/routine_registry.h"

#include <cstring>
#include <string>
#include <vector>

namespace tl {

namespace {

// Falls back to the global session when the frame has none. The result can still be null, which
// find_builtin_function treats as not found.
c_session* session_of(c_arg& caller) { return caller.session ? caller.session : global_session; }

c_syscall& require_builtin_function(c_arg& caller, const char* upper_name) {
    c_syscall* target = find_builtin_function(caller, upper_name);
    if (!target) raise_error_text(E_NOTIMP, upper_name);
    return *target;
}

// The target's slot of an upper-case keyword name; -1 when it has none.
int32_t keyword_slot(const c_syscall& target, const char* upper_name) {
    for (uint32_t k = 0; k < target.keywords.size; ++k)
        if (std::strcmp(target.keywords.data[k], upper_name) == 0) return int32_t(k);
    return -1;
}

// Runs target in a new frame. The frame points into the two vectors, so they must stay alive and
// unresized until the entry returns. Only the minimum argument count is checked here.
void run_frame(c_arg& caller, c_syscall& target, std::vector<c_data*>& positional, std::vector<c_data*>& slots,
               c_data* result) {
    if (positional.size() < target.min_args) raise_error(E_ARGFEW);
    c_arg frame;
    frame.init();
    frame.n_args = int32_t(positional.size());
    frame.args = positional.data();
    frame.n_keywords = int32_t(slots.size());
    frame.keywords = slots.empty() ? nullptr : slots.data();
    frame.keyword_names = target.keywords.data;
    frame.result = result;
    frame.heap = caller.heap;
    frame.session = session_of(caller);
    frame.machine = &routine_args::machine_of(caller);
    // The new frame gets the caller's own caller, so the target sees the same calling level as the
    // routine that invoked it.
    frame.caller = caller.caller;
    frame.routine = &target;
    target.entry()(frame);
}

}  // namespace

// Returns null, without an error, when there is no session, no symbol table or no such function,
// so it can also be used to test whether a function exists.
c_syscall* find_builtin_function(c_arg& caller, const char* upper_name) {
    c_session* s = session_of(caller);
    if (!s || !global_symbols) return nullptr;
    const int32_t index = routine_table(*s, routine_kind_function).find(global_symbols->intern_cstr(upper_name, true));
    if (index < 0) return nullptr;
    return system_routine(*s, index, routine_kind_function);
}

void call_builtin_function(c_arg& caller, const char* upper_name, std::initializer_list<c_data*> positional,
                           std::initializer_list<s_builtin_keyword> keywords, c_data& result) {
    call_builtin_function_with(caller, upper_name, std::span<c_data* const>(positional.begin(), positional.size()),
                               keywords, result);
}

void call_builtin_function_with(c_arg& caller, const char* upper_name, std::span<c_data* const> positional,
                                std::initializer_list<s_builtin_keyword> keywords, c_data& result) {
    c_syscall& target = require_builtin_function(caller, upper_name);
    std::vector<c_data*> args(positional.begin(), positional.end());
    std::vector<c_data*> slots(target.keywords.size, nullptr);
    for (const s_builtin_keyword& k : keywords) {
        const int32_t slot = keyword_slot(target, k.name);
        // A keyword the target does not have is dropped without an error, and if one is given
        // twice the last value counts.
        if (slot >= 0) slots[size_t(slot)] = k.value;
    }
    run_frame(caller, target, args, slots, &result);
}

// Calls the target with the caller's positional arguments, keywords and result cell. Keywords are
// matched by name because the two routines may number them differently; a null keyword_names
// forwards none.
void forward_to_builtin(c_arg& caller, const char* upper_name, const char* const* keyword_names) {
    c_syscall& target = require_builtin_function(caller, upper_name);
    std::vector<c_data*> args(caller.args, caller.args + caller.n_args);
    std::vector<c_data*> slots(target.keywords.size, nullptr);
    std::string upper;
    // Stops at the null that ends the name list or at the caller's keyword count, whichever comes
    // first.
    for (int32_t k = 0; keyword_names && keyword_names[k] && k < caller.n_keywords; ++k) {
        if (!caller.keywords || !caller.keywords[k]) continue;
        upper = keyword_names[k];
        // Only the letters a to z are changed, by a fixed offset, so the current locale has no
        // influence on the match.
        for (char& c : upper) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
        const int32_t slot = keyword_slot(target, upper.c_str());
        if (slot >= 0) slots[size_t(slot)] = caller.keywords[k];
    }
    run_frame(caller, target, args, slots, caller.result);
}

}  // namespace tl
