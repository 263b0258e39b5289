#include "system/process_control_routines.h"

#include "convert/cell_access.h"
#include "core/error.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "graphics/qt_seam.h"
#include "host/host_time.h"
#include "session/session.h"

#include <algorithm>
#include <cmath>

namespace tl {

using routine_args::follow;
using routine_args::keyword;

const char* const kw_exit[] = {"status", nullptr};

namespace {

constexpr int32_t KW_STATUS = 0;

// Windows and widget timers keep running while the session waits: the pause is slept in short
// slices with the window events pumped between them.
void sleep_pumping_events(const s_qt_entry& qt, double seconds) {
    constexpr double slice = 0.01;
    const double end = monotonic_seconds() + seconds;
    for (;;) {
        qt.process_events(0.0);
        const double left = end - monotonic_seconds();
        if (!(left > 0)) return;
        sleep_seconds(0, int64_t(std::min(left, slice) * 1e9));
    }
}

}  // namespace

void sp_exit(c_arg& arg) {
    const c_routine_name_scope name(arg, "SP_EXIT");
    // A STATUS that does not convert keeps the one stored: nothing may keep the process alive.
    try {
        if (c_data* status = keyword(arg, KW_STATUS); status && status->is_defined())
            process_exit_status = to_i4_strict(*status, -(KW_STATUS + 1));
    } catch (...) {
    }
    end_session(process_exit_status);
}

void sp_wait(c_arg& arg) {
    const c_routine_name_scope name(arg, "SP_WAIT");
    const double seconds = to_f8(follow(arg.args[0]), 1);
    if (seconds < 0 || std::isnan(seconds)) raise_error_arg(E_POSNUM, 1);
    const s_qt_entry* qt = loaded_qt_entry();
    if (qt && !qt->application_started()) qt = nullptr;
    // A count beyond what the system's sleep takes waits as long as it allows.
    if (seconds > 0 && !qt) sleep_seconds(seconds);
    if (seconds > 0 && qt) sleep_pumping_events(*qt, seconds);
    // Events that came in meanwhile run once in every case.
    if (qt) qt->process_events(0.0);
}

}  // namespace tl
