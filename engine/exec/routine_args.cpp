#include "exec/routine_args.h"

#include "core/error.h"
#include "exec/machine.h"

namespace tl::routine_args {

c_machine& machine_of(c_arg& arg) {
    c_machine* m = arg.machine ? arg.machine : global_machine;
    if (!m) raise_error_text(E_INTERN, "no executor");
    return *m;
}

}  // namespace tl::routine_args
