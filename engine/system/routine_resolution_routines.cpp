#include "system/routine_resolution_routines.h"

#include "compiler/program_units.h"
#include "convert/cell_access.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/symbol_table.h"
#include "core/type_table.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "exec/runtime_helpers.h"
#include "io/unit_text_out.h"
#include "session/search_path.h"
#include "session/session.h"
#include "system/system_args.h"

#include <string>
#include <vector>

namespace tl {

using routine_args::flag;
using routine_args::follow;
using routine_args::machine_of;
using namespace system_args;

const char* const kw_expand_path[] = {"all_dirs", "array", "count", "dlm", nullptr};
const char* const kw_routine_filepath[] = {"either", "is_function", nullptr};
const char* const kw_path_cache[] = {"clear", "enable", "rebuild", nullptr};
const char* const kw_resolve_all[] = {"continue_on_error", "quiet", "resolve_either", "resolve_function",
                                      "resolve_procedure", "unresolved", nullptr};
const char* const kw_resolve_routine[] = {"compile_full_file", "either", "is_function", "no_recompile", "quiet",
                                          nullptr};
const char* const kw_tl_alias[] = {"function", "system", nullptr};
const char* const kw_tl_control[] = {"anti_alias", "crash", "gui_font", "tune", nullptr};

namespace {

enum e_resolve_keyword : int32_t { RR_COMPILE_FULL_FILE, RR_EITHER, RR_IS_FUNCTION, RR_NO_RECOMPILE, RR_QUIET };
enum e_resolve_all_keyword : int32_t {
    RA_CONTINUE_ON_ERROR,
    RA_QUIET,
    RA_RESOLVE_EITHER,
    RA_RESOLVE_FUNCTION,
    RA_RESOLVE_PROCEDURE,
    RA_UNRESOLVED,
};
enum e_filepath_keyword : int32_t { FP_EITHER, FP_IS_FUNCTION };
enum e_expand_keyword : int32_t { EP_ALL_DIRS, EP_ARRAY, EP_COUNT, EP_DLM };
enum e_cache_keyword : int32_t { PC_CLEAR, PC_ENABLE, PC_REBUILD };
enum e_alias_keyword : int32_t { TA_FUNCTION, TA_SYSTEM };
enum e_control_keyword : int32_t { TC_ANTI_ALIAS, TC_CRASH, TC_GUI_FONT, TC_TUNE };

bool flag_keyword(c_arg& arg, int32_t slot) {
    int32_t v = 0;
    keyword_flag(routine_args::keyword(arg, slot), v);
    return v != 0;
}

const char* interned_upper(const std::string& name) { return global_symbols->intern_cstr(name.c_str(), true); }

// Whether the table holds a built-in routine of that (upper-case) name.
bool is_builtin(c_session& s, int32_t kind, const char* upper) {
    const int32_t index = s.table_of(kind).find(upper);
    if (index < 0) return false;
    return kind == routine_kind_function ? s.system_function(index) != nullptr
                                         : s.system_procedure(index) != nullptr;
}

// The compiled user routine of that name and kind, or null.
c_module* user_module(c_session& s, int32_t kind, const char* upper) {
    const int32_t index = s.table_of(kind).find(upper);
    if (index <= 0) return nullptr;
    c_module* m = kind == routine_kind_function ? s.function_module(index) : s.procedure_module(index);
    return m && m->compile_stamp != 0 ? m : nullptr;
}

struct s_resolve_options {
    uint32_t flags = 0;
    bool quiet = false;
    bool either = false;
    bool is_function = false;
};

// One name by the rules of RESOLVE_ROUTINE: a routine index, 0 when not resolved.
int32_t resolve_one(c_session& s, const std::string& name, const s_resolve_options& o) {
    const char* upper = interned_upper(name);
    const int32_t F = routine_kind_function, P = routine_kind_procedure;
    if (!o.either) {
        const int32_t kind = o.is_function ? F : P;
        if (is_builtin(s, kind, upper)) return 0;
        return s.resolve_routine(upper, kind, o.flags, o.quiet);
    }
    const bool function = is_builtin(s, F, upper), procedure = is_builtin(s, P, upper);
    if (function && procedure) return 0;
    if (procedure) return s.resolve_routine(upper, F, o.flags, true);
    if (function) return s.resolve_routine(upper, P, o.flags, true);
    if (const int32_t i = s.resolve_routine(upper, F, o.flags, true)) return i;
    return s.resolve_routine(upper, P, o.flags, true);
}

// The names of a STRING argument (scalar or array), in element order.
std::vector<std::string> names_of(c_data& value, int32_t p) {
    if (!value.is_defined()) raise_error_arg(E_UNDEF, p);
    check_string(value, p);
    const auto* s = static_cast<const c_string<32>*>(value.address());
    std::vector<std::string> names;
    for (int64_t i = 0; i < value.n_elements(); ++i) names.emplace_back(s[i].text(), s[i].length());
    return names;
}

// names: the argument at raise_error_arg position p.
void resolve_list(c_session& s, c_data& names, int32_t p, const s_resolve_options& o) {
    for (const std::string& name : names_of(names, p)) {
        if (resolve_one(s, name, o) == 0 && !o.quiet) raise_error_text(E_RESOLVE, upper_text(name).c_str());
    }
}

}  // namespace

void sp_resolve_routine(c_arg& arg) {
    const c_routine_name_scope name(arg, "SP_RESOLVE_ROUTINE");
    c_session& s = session_of(arg);
    s_resolve_options o;
    if (flag(arg, RR_COMPILE_FULL_FILE)) o.flags |= 1;
    if (flag(arg, RR_NO_RECOMPILE)) o.flags |= 2;
    o.quiet = flag(arg, RR_QUIET);
    o.either = flag_keyword(arg, RR_EITHER);
    o.is_function = flag_keyword(arg, RR_IS_FUNCTION);
    resolve_list(s, follow(arg.args[0]), 1, o);
}

void sp_resolve_all(c_arg& arg) {
    const c_routine_name_scope name(arg, "SP_RESOLVE_ALL");
    c_session& s = session_of(arg);
    const bool continue_on_error = flag(arg, RA_CONTINUE_ON_ERROR), quiet = flag(arg, RA_QUIET);
    s_resolve_options o;
    o.flags = 2;
    o.quiet = quiet;
    if (flag(arg, RA_RESOLVE_EITHER)) {
        o.either = true;
        resolve_list(s, *routine_args::keyword(arg, RA_RESOLVE_EITHER), -(RA_RESOLVE_EITHER + 1), o);
        o.either = false;
    }
    if (flag(arg, RA_RESOLVE_PROCEDURE))
        resolve_list(s, *routine_args::keyword(arg, RA_RESOLVE_PROCEDURE), -(RA_RESOLVE_PROCEDURE + 1), o);
    if (flag(arg, RA_RESOLVE_FUNCTION)) {
        o.is_function = true;
        resolve_list(s, *routine_args::keyword(arg, RA_RESOLVE_FUNCTION), -(RA_RESOLVE_FUNCTION + 1), o);
    }
    s_scoped_cell failed;
    s.resolve_all(quiet || continue_on_error, &failed.cell);
    if (c_data* out = output_keyword(arg, RA_UNRESOLVED)) out->assign(failed.cell);
}

void sf_routine_filepath(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_ROUTINE_FILEPATH");
    c_session& s = session_of(arg);
    const bool either = flag(arg, FP_EITHER);
    const bool functions = either || flag(arg, FP_IS_FUNCTION);
    s_scoped_cell out;
    if (arg.n_args == 0) {
        c_exec* unit = machine_of(arg).module_at_level(0, nullptr);
        out.cell.set_string_cstr(unit ? unit_source_file(&s, *unit) : "");
        arg.result->move(out.cell);
        return;
    }
    const std::vector<std::string> names = names_of(follow(arg.args[0]), 1);
    if (names.size() == 1) out.cell.set_empty_string();
    else out.cell.make_vector(STRING, int64_t(names.size()), false);
    auto* texts = static_cast<c_string<32>*>(out.cell.address());
    for (size_t i = 0; i < names.size(); ++i) {
        const char* upper = interned_upper(names[i]);
        c_module* m = functions ? user_module(s, routine_kind_function, upper) : nullptr;
        if (!m && (either || !functions)) m = user_module(s, routine_kind_procedure, upper);
        if (m) texts[i].assign_cstr(unit_source_file(&s, *m));
    }
    arg.result->move(out.cell);
}

void sf_routine_dir(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_ROUTINE_DIR");
    c_session& s = session_of(arg);
    std::string dir;
    if (c_exec* unit = machine_of(arg).module_at_level(0, nullptr)) {
        const std::string file = unit_source_file(&s, *unit);
        const size_t slash = file.rfind('/');
        if (slash != std::string::npos) dir = file.substr(0, slash + 1);
    }
    s_scoped_cell out;
    out.cell.set_string(dir.data(), uint32_t(dir.size()));
    arg.result->move(out.cell);
}

void sf_expand_path(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_EXPAND_PATH");
    const std::string path = text_of(follow(arg.args[0]), 1);
    uint32_t options = EXPAND_PATH_SOURCES_ONLY;
    if (flag(arg, EP_ALL_DIRS)) options |= EXPAND_PATH_ALL_DIRS;
    if (flag(arg, EP_DLM)) options |= EXPAND_PATH_DLM;
    if (flag(arg, EP_ARRAY)) options |= EXPAND_PATH_ARRAY;
    s_scoped_cell out, count;
    expand_path(path.c_str(), options, out.cell, &count.cell);
    if (c_data* c = output_keyword(arg, EP_COUNT)) c->assign(count.cell);
    arg.result->move(out.cell);
}

void sp_path_cache(c_arg& arg) {
    const c_routine_name_scope name(arg, "SP_PATH_CACHE");
    c_session& s = session_of(arg);
    if (flag(arg, PC_CLEAR)) s.clear_path_cache();
    if (c_data* e = defined_keyword(arg, PC_ENABLE))
        s.path_cache_enabled = to_i4_strict(*e, keyword_position(PC_ENABLE)) != 0 ? 1 : 0;
}

void sp_tl_alias(c_arg& arg) {
    const c_routine_name_scope name(arg, "SP_TL_ALIAS");
    const std::string alias = text_of(follow(arg.args[0]), 1);
    const std::string routine = text_of(follow(arg.args[1]), 2);
    machine_of(arg).alias_routine(alias.data(), uint32_t(alias.size()), routine.data(), uint32_t(routine.size()),
                                  flag_keyword(arg, TA_SYSTEM), flag_keyword(arg, TA_FUNCTION));
}

void sp_tl_control(c_arg& arg) {
    const c_routine_name_scope name(arg, "SP_TL_CONTROL");
    c_session& s = session_of(arg);
    if (c_data* font = defined_keyword(arg, TC_GUI_FONT)) {
        const std::string text = text_of(*font, keyword_position(TC_GUI_FONT));
        if (file_unit* u = s.unit_by_lun(-1)) unit_set_gui_font(*u, text.c_str());
    }
    if (flag(arg, TC_CRASH)) raise_error_text(E_INTERN, "CRASH!!!");
}

}  // namespace tl
