/*
 * Scans the built-in routine table in order, then runs the match in a fresh argument frame that
 * borrows the caller's heap, session and executor.
 */
#include "numerics/builtin_lookup.h"

#include "core/error.h"
#include "exec/arg_frame.h"
#include "toplevel/builtin_table.h"

#include <cstring>

namespace tl {

void call_builtin_function(c_arg& caller, const char* table_name, const char* shown_name, int32_t n_args,
                           c_data** args, c_data& result) {
    routine_impl implementation = nullptr;
    for (const routine_record* r = builtin_routine_table(); r->name; ++r) {
        // Records of another kind are passed over even when their name is the same.
        if (r->kind == 2 && std::strcmp(r->name, table_name) == 0) {
            implementation = r->implementation;
            break;
        }
    }
    if (!implementation) raise_error_text(E_NOTIMP, shown_name);
    c_arg frame;
    frame.init();
    frame.n_args = n_args;
    frame.args = args;
    frame.result = &result;
    frame.heap = caller.heap;
    frame.session = caller.session;
    frame.machine = caller.machine;
    implementation(frame);
}

}  // namespace tl
