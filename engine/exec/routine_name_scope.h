// The executor's current routine name while a built-in routine runs.
#pragma once

#include "core/error.h"

namespace tl {

class c_machine;
class c_arg;

// Sets the executor's current routine name for a built-in routine's call and puts the caller's
// back on a normal return only: after an error the name stays, so the message names the failing
// routine. Does nothing without an executor. While it lives, the errors raised name the types of
// the call's arguments when it was given the argument frame (running_error_arguments, none for
// the other forms); those are put back on every way out.
class c_routine_name_scope {
public:
    c_routine_name_scope(c_machine* machine, const char* name);
    // The process's executor.
    explicit c_routine_name_scope(const char* name);
    // The executor of the call's argument frame.
    c_routine_name_scope(const c_arg& arg, const char* name);
    ~c_routine_name_scope();
    c_routine_name_scope(const c_routine_name_scope&) = delete;
    c_routine_name_scope& operator=(const c_routine_name_scope&) = delete;

private:
    c_machine* machine_;
    const char* previous_ = nullptr;
    int uncaught_ = 0;
    const s_error_arguments* previous_arguments_;
};

}  // namespace tl
