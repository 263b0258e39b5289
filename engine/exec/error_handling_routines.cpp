#include "exec/error_handling_routines.h"

#include "convert/cell_access.h"
#include "core/error.h"
#include "exec/arg_frame.h"
#include "exec/call_frames.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"

namespace tl {

void sp_on_error(c_arg& arg) {
    c_machine& m = routine_args::machine_of(arg);
    const c_routine_name_scope name(&m, "SP_ON_ERROR");
    const int32_t level = to_i4_strict(*arg.args[0], 1);
    if (level < 0 || level > 3) raise_error_arg(E_RANGE, 1);
    // A built-in runs in its caller's frame.
    m.frame->flags |= FRAME_ON_ERROR;
    m.frame->on_error = level;
}

}  // namespace tl
