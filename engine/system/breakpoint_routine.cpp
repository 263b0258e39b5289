/*
 * Decodes the BREAKPOINT call and passes it to the session, which holds the breakpoint table. The
 * keywords choose one action, with setting as the default, and are checked before the positional
 * arguments. One argument addresses a breakpoint by its index; two address it by file and line,
 * with the file first registered to get its id.
 */
#include "system/breakpoint_routine.h"

#include "convert/cell_access.h"
#include "core/error.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "host/host_files.h"
#include "session/session.h"
#include "system/system_args.h"

#include <string>

namespace tl {

using routine_args::follow;
using namespace system_args;

// The order must match e_breakpoint_keyword, whose values are used as slots into this list.
const char* const kw_breakpoint[] = {"after", "clear", "condition", "disable", "enable", "on_recompile", "once",
                                     "set", nullptr};

namespace {

enum e_breakpoint_keyword : int32_t {
    BP_AFTER,
    BP_CLEAR,
    BP_CONDITION,
    BP_DISABLE,
    BP_ENABLE,
    BP_ON_RECOMPILE,
    BP_ONCE,
    BP_SET,
};

int32_t flag_value(c_arg& arg, int32_t slot) {
    // Starts at 0 so that a keyword keyword_flag leaves alone reads as off.
    int32_t v = 0;
    keyword_flag(routine_args::keyword(arg, slot), v);
    return v;
}

}  // namespace

void sp_breakpoint(c_arg& arg) {
    const c_routine_name_scope name(arg, "SP_BREAKPOINT");
    c_session& s = session_of(arg);
    int32_t action = routine_args::exclusive_keyword_slot(arg, {BP_CLEAR, BP_SET, BP_ENABLE, BP_DISABLE});
    if (action < 0) action = BP_SET;
    int32_t after = 1;
    if (c_data* a = defined_keyword(arg, BP_AFTER)) {
        // Checked whatever the action, so a count of 0 raises E_RANGE even when clearing.
        after = to_i4_strict(*a, keyword_position(BP_AFTER));
        if (after < 1) raise_error_arg(E_RANGE, keyword_position(BP_AFTER));
    }
    std::string condition;
    if (c_data* c = defined_keyword(arg, BP_CONDITION)) condition = text_of(*c, keyword_position(BP_CONDITION));
    const int32_t once = flag_value(arg, BP_ONCE);
    const int32_t on_recompile = flag_value(arg, BP_ON_RECOMPILE);

    // Without a file and a line there is nothing a breakpoint could ever match.
    if (arg.n_args == 0) raise_error(E_ARGFEW);
    if (arg.n_args == 1) {
        // An index can only name an existing entry, so setting needs the file and line form.
        if (action == BP_SET) raise_error(E_ARGFEW);
        c_data& given = follow(arg.args[0]);
        const int32_t index = int32_t(to_u4_strict(given, 1));
        if (action == BP_CLEAR) s.clear_breakpoint(index);
        else s.enable_breakpoint(index, action == BP_ENABLE ? 1 : 0);
        return;
    }
    const std::string file = text_of(follow(arg.args[0]), 1);
    // The name goes through full_path before it is registered, so the id belongs to the full path
    // and not to the spelling in the call.
    const c_host_text path = full_path(file.c_str());
    const int32_t line = to_i4_strict(follow(arg.args[1]), 2);
    if (line < 0) raise_error_arg(E_RANGE, 2);
    const int32_t id = int32_t(s.register_source_file(path.c_str()));
    switch (action) {
        case BP_CLEAR: s.clear_breakpoints(id, line); break;
        case BP_ENABLE: s.enable_breakpoints(id, line, 1); break;
        case BP_DISABLE: s.enable_breakpoints(id, line, 0); break;
        // Only BP_SET can get here, since action is one of the four slots. The count, condition
        // and two flags matter to this call alone.
        default: s.set_breakpoint(id, line, after, once, on_recompile, condition.c_str()); break;
    }
}

}  // namespace tl
