// Calling another built-in function whose implementation may not exist yet: it is looked up by
// its table name in the routine table, and a missing one raises "not implemented yet: NAME".
#pragma once

#include <cstdint>

namespace tl {

class c_arg;
class c_data;

// Calls the function `table_name` ("sf_float") with positional arguments only, the heap, session
// and executor of the caller's frame, and `result` as its result cell. `shown_name` names it in
// the error when it is missing.
void call_builtin_function(c_arg& caller, const char* table_name, const char* shown_name, int32_t n_args,
                           c_data** args, c_data& result);

}  // namespace tl
