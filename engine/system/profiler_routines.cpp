#include "system/profiler_routines.h"

#include "convert/cell_access.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/symbol_table.h"
#include "core/type_table.h"
#include "exec/breakpoints.h"
#include "exec/machine.h"
#include "exec/profiler_report.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "system/system_args.h"

#include <string>

namespace tl {

using routine_args::flag;
using routine_args::follow;
using routine_args::machine_of;
using namespace system_args;

const char* const kw_profiler[] = {"clear", "code_coverage", "data", "filename", "name", "output", "pathname",
                                   "report", "reset", "system", "time", "top", nullptr};
const char* const kw_code_coverage[] = {"clear", "executed", "function", "include_end", "nlines", "quiet",
                                        nullptr};

namespace {

enum e_profiler_keyword : int32_t {
    PF_CLEAR,
    PF_CODE_COVERAGE,  // accepted, no effect
    PF_DATA,
    PF_FILENAME,
    PF_NAME,
    PF_OUTPUT,         // accepted, no effect
    PF_PATHNAME,       // accepted, no effect
    PF_REPORT,
    PF_RESET,
    PF_SYSTEM,
    PF_TIME,
    PF_TOP,
};

enum e_coverage_keyword : int32_t {
    CC_CLEAR,
    CC_EXECUTED,
    CC_FUNCTION,
    CC_INCLUDE_END,
    CC_NLINES,
    CC_QUIET,
};

bool flag_keyword(c_arg& arg, int32_t slot) {
    int32_t v = 0;
    keyword_flag(routine_args::keyword(arg, slot), v);
    return v != 0;
}

}  // namespace

void sp_profiler(c_arg& arg) {
    const c_routine_name_scope name(arg, "SP_PROFILER");
    c_machine& m = machine_of(arg);
    std::string filename;
    if (c_data* f = defined_keyword(arg, PF_FILENAME)) filename = text_of(*f, keyword_position(PF_FILENAME));
    int64_t top = profile_default_top;
    if (c_data* t = defined_keyword(arg, PF_TOP)) {
        top = to_i4_strict(*t, keyword_position(PF_TOP));
        if (top < 0) raise_error_arg(E_RANGE, keyword_position(PF_TOP));
    }
    const int32_t order = routine_args::exclusive_keyword_slot(arg, {PF_NAME, PF_TIME});
    const char sort = order == PF_NAME ? PROFILE_SORT_NAME : order == PF_TIME ? PROFILE_SORT_TIME : PROFILE_SORT_SELF;
    const bool clear = flag_keyword(arg, PF_CLEAR), report = flag_keyword(arg, PF_REPORT);
    const bool reset = flag_keyword(arg, PF_RESET), system = flag_keyword(arg, PF_SYSTEM);
    if (reset && (clear || report)) routine_args::raise_keyword_clash(arg, PF_RESET, clear ? PF_CLEAR : PF_REPORT);
    if (reset) {
        m.reset_profile();
        return;
    }
    const char kind = system ? 's' : 'r';
    if (report) {
        c_data* data = output_keyword(arg, PF_DATA);
        profiler_report(m, kind, sort, top, nullptr, data, filename.c_str());
        if (clear) m.set_run_mode(kind, 0);
        return;
    }
    m.set_run_mode(kind, clear ? 0 : 1);
}

void sf_code_coverage(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_CODE_COVERAGE");
    c_machine& m = machine_of(arg);
    c_data& given = follow(arg.args[0]);
    if (!given.is_defined()) raise_error_arg(E_UNDEF, 1);
    const std::string routine = upper_text(text_of(given, 1));
    if (routine.empty()) raise_error_arg(E_EMPTY, 1);
    int32_t flags = 0;
    if (flag(arg, CC_CLEAR)) flags |= COVERAGE_CLEAR;
    if (flag(arg, CC_INCLUDE_END)) flags |= COVERAGE_WITH_END;
    const bool quiet = flag(arg, CC_QUIET);
    const bool function = flag_keyword(arg, CC_FUNCTION);
    const char* interned = global_symbols->intern_cstr(routine.c_str(), true);
    // Statements mark their runs only while coverage is on: asking about it switches it on, so a
    // routine run after the first question is reported as it ran.
    m.modes.coverage = 1;

    s_scoped_cell missed, ran, lines;
    // Without FUNCTION a procedure of the name comes first; the line count's ULONG says found.
    bool found = false;
    if (!function) {
        statement_coverage(m, interned, false, missed.cell, ran.cell, lines.cell, flags | COVERAGE_QUIET);
        found = lines.cell.type() == ULONG;
    }
    if (!found) statement_coverage(m, interned, true, missed.cell, ran.cell, lines.cell, flags | (quiet ? COVERAGE_QUIET : 0));
    if (c_data* n = output_keyword(arg, CC_NLINES)) n->assign(lines.cell);
    if (flags & COVERAGE_CLEAR) {
        arg.result->set_long(0);
        return;
    }
    if (c_data* e = output_keyword(arg, CC_EXECUTED)) e->assign(ran.cell);
    arg.result->move(missed.cell);
}

}  // namespace tl
