#include "exec/execution_control_routines.h"

#include "core/error.h"
#include "exec/arg_frame.h"
#include "exec/control_signal.h"
#include "exec/machine.h"
#include "io/print_routines.h"

namespace tl {

void sp_stop(c_arg& arg) {
    c_machine* m = arg.machine ? arg.machine : global_machine;
    const char* caller_name = m ? m->routine_name : nullptr;
    if (m) m->routine_name = "SP_STOP";
    const bool printed = arg.n_args > 0;
    if (printed) {
        try {
            sp_print(arg);
        } catch (const c_error&) {
            // The stop matters more than what it was asked to show.
        }
    }
    // A stop is no error: nothing may later report it as the failing routine, after .CONTINUE
    // least of all.
    if (m) m->routine_name = caller_name;
    throw printed ? arch::SIGNAL_STOP_PRINTED : arch::SIGNAL_STOP;
}

}  // namespace tl
