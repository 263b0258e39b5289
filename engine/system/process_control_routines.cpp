#include "system/process_control_routines.h"

#include "core/cell_access.h"
#include "core/error.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "session/host_time.h"
#include "session/input_sources.h"
#include "session/session.h"

#include <cmath>

namespace tl {

using routine_args::follow;
using routine_args::keyword;

const char* const kw_exit[] = {"status", nullptr};

namespace {

constexpr int32_t KW_STATUS = 0;

}  // namespace

void sp_exit(c_arg& arg) {
    const c_routine_name_scope name(arg, "SP_EXIT");
    c_session* s = arg.session ? arg.session : global_session;
    // Each step is tried on its own: nothing may keep the process alive.
    try {
        if (s) s->device_select("NULL");
    } catch (...) {
    }
    try {
        if (interactive_input) interactive_input->save_history();
    } catch (...) {
    }
    try {
        if (c_data* status = keyword(arg, KW_STATUS); status && status->is_defined())
            process_exit_status = to_i4_strict(*status, -(KW_STATUS + 1));
    } catch (...) {
    }
    exit_with_status();
}

void sp_wait(c_arg& arg) {
    const c_routine_name_scope name(arg, "SP_WAIT");
    const double seconds = to_f8(follow(arg.args[0]), 1);
    if (seconds < 0 || std::isnan(seconds)) raise_error(E_POSNUM);
    if (seconds > 0) {
        double whole = 0;
        const double fraction = std::modf(seconds, &whole);
        sleep_seconds(int64_t(whole), int64_t(fraction * 1e9));
    }
    // No window system is wired in yet: there are no window events to let run.
}

}  // namespace tl
