// c_arg: the argument frame a built-in routine receives as its only parameter. One frame per run
// level of the executor, refilled for every built-in call made at that level.
#pragma once

#include "core/error_arguments.h"

#include <cstdint>

namespace tl {

class c_data;
class c_heap;
class c_session;
class c_machine;
class c_syscall;
struct code_unit;

// Its head is what an error raised while the routine runs reads of its arguments.
class c_arg : public s_error_arguments {
public:
    c_data* result;                 // functions only
    c_heap* heap;
    c_session* session;
    c_machine* machine;
    const char* const* keyword_names;  // the names in effect (routines taking any keyword)
    const code_unit* caller;        // the calling instruction: argument i is its unit 5 + i
    c_syscall* routine;

    // Every field zero or null.
    void init() {
        n_args = 0;
        n_keywords = 0;
        args = nullptr;
        keywords = nullptr;
        result = nullptr;
        heap = nullptr;
        session = nullptr;
        machine = nullptr;
        keyword_names = nullptr;
        caller = nullptr;
        routine = nullptr;
    }
};

}  // namespace tl
