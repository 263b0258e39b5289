/*
 * Turns the arguments and keywords of four language routines into calls on the session's devices.
 * Each routine opens a name scope with its own name before it touches its arguments, then finds
 * the session or machine through the argument block.
 */
#include "graphics/device_routines.h"

#include "convert/cell_access.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "graphics/device.h"
#include "graphics/device_selection.h"
#include "graphics/device_sysvars.h"
#include "graphics/graphics_frame.h"

#include <string>

namespace tl {

using namespace routine_args;

// A keyword's position is the index the routine asks for: flag(arg, 0) in sp_set_plot is COPY. A
// new name put in front would shift it.
const char* const kw_set_plot[] = {"copy", "interpolate", nullptr};
const char* const kw_set_shading[] = {"gouraud", "light", "reject", "values", nullptr};
const char* const kw_erase[] = {"color", nullptr};

void sp_set_plot(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_SET_PLOT");
    c_string<32>* name = string_arg(follow(arg.args[0]), 1);
    const std::string text(name->text(), name->length());
    device_select(session_of(arg), text.c_str(), flag(arg, 0));
}

void sp_empty(c_arg& arg) { c_routine_name_scope scope(arg, "SP_EMPTY"); }

void sp_set_shading(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_SET_SHADING");
    machine_of(arg).warn("SET_SHADING not implemented yet, ignoring");
}

void sp_erase(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_ERASE");
    c_session& s = session_of(arg);
    c_device& d = current_device(s);
    if (!d.ready()) return;
    // Later sources override earlier ones: !P.BACKGROUND, then the COLOR keyword, then the
    // positional argument.
    int32_t color = sysvar_long(s, "!P", "BACKGROUND");
    if (c_data* c = keyword_given(arg, 0)) color = to_i4_strict(*c, -1);
    if (arg.n_args > 0) color = to_i4_strict(follow(arg.args[0]), 1);
    // erase() takes no argument, so the colour has to be stored on the device before the job runs.
    d.erase_color = color;
    run_device_job(d, [&] { d.erase(); });
}

}  // namespace tl
