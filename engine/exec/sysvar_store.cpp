/*
 * Routes a store through assign_sysvar when the session names the cell as a system variable, else
 * assigns directly.
 */
#include "exec/machine.h"

#include "session/system_variables.h"

namespace tl {

void c_machine::store_sysvar(c_data& variable, c_data& value) {
    const char* name = session ? system_variable_name(*session, &variable) : nullptr;
    if (name)
        assign_sysvar(name, value, variable);
    else
        variable.assign_or_take(value);
}

}  // namespace tl
