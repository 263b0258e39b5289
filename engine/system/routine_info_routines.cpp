#include "system/routine_info_routines.h"

#include "compiler/program_units.h"
#include "compiler/valid_identifier.h"
#include "convert/cell_access.h"
#include "convert/struct_tags.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/symbol_table.h"
#include "core/type_table.h"
#include "exec/link_pass.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "exec/runtime_helpers.h"
#include "exec/variable_description.h"
#include "session/routine_registry.h"
#include "system/builtin_call.h"
#include "system/result_struct.h"
#include "system/system_args.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tl {

using routine_args::flag;
using routine_args::follow;
using routine_args::machine_of;
using namespace system_args;

const char* const kw_routine_info[] = {"disabled", "enabled",    "functions", "parameters", "source",
                                       "system",   "unresolved", "variables", nullptr};
const char* const kw_routine_names[] = {"arg_name",     "f_parameters", "f_variables",  "fetch",      "functions",
                                        "level",        "p_parameters", "p_variables",  "procedures", "s_functions",
                                        "s_procedures", "store",        "unresolved",   "variables",  nullptr};

namespace {

enum e_info_keyword : int32_t {
    RI_DISABLED,
    RI_ENABLED,
    RI_FUNCTIONS,
    RI_PARAMETERS,
    RI_SOURCE,
    RI_SYSTEM,
    RI_UNRESOLVED,
    RI_VARIABLES,
};

enum e_names_keyword : int32_t {
    RN_ARG_NAME,
    RN_F_PARAMETERS,
    RN_F_VARIABLES,
    RN_FETCH,
    RN_FUNCTIONS,
    RN_LEVEL,
    RN_P_PARAMETERS,
    RN_P_VARIABLES,
    RN_PROCEDURES,
    RN_S_FUNCTIONS,
    RN_S_PROCEDURES,
    RN_STORE,
    RN_UNRESOLVED,
    RN_VARIABLES,
};

enum e_info_topic : int32_t { TOPIC_LIST, TOPIC_PARAMETERS, TOPIC_SOURCE, TOPIC_SYSTEM, TOPIC_VARIABLES };

bool flag_keyword(c_arg& arg, int32_t slot) {
    int32_t v = 0;
    keyword_flag(routine_args::keyword(arg, slot), v);
    return v != 0;
}

// Names in listings: by the bytes of their upper-case form, a shorter name first.
void sort_names(std::vector<std::string>& names) { std::sort(names.begin(), names.end()); }

// A STRING vector of the names, or the empty STRING when there are none.
void names_value(const std::vector<std::string>& names, c_data& out) {
    if (names.empty()) {
        out.set_empty_string();
        return;
    }
    out.make_vector(STRING, int64_t(names.size()), false);
    auto* s = static_cast<c_string<32>*>(out.address());
    for (size_t i = 0; i < names.size(); ++i) s[i].assign(names[i].data(), uint32_t(names[i].size()));
}

// The compiled routine of a slot (replacements followed), null for built-ins and empty slots.
c_module* slot_module(c_session& s, int32_t kind, int32_t index) {
    return user_routine(s, index, kind);
}

bool is_user_slot(c_session& s, int32_t kind, int32_t index) {
    c_prog* u = routine_table(s, kind).at(index);
    return u && u->compiled != 0;
}

// The names of a table's routines that pass the test, in name order ($NULL$ and $MAIN$ never).
template <typename Test>
std::vector<std::string> table_names(c_session& s, int32_t kind, Test test) {
    std::vector<std::string> names;
    const c_slot_table& table = routine_table(s, kind);
    for (int32_t i = 1; i < table.size(); ++i) {
        c_prog* u = table.at(i);
        // A class's entry for an inherited method is no routine of its own.
        if (!u || !u->name || u->name[0] == '$' || is_inherited_stand_in(u)) continue;
        if (test(i, u)) names.emplace_back(u->name);
    }
    sort_names(names);
    return names;
}

// The compiled routine a name gives for PARAMETERS and VARIABLES: unknown names E_INVNAME,
// built-ins E_INVTYPE.
c_module& compiled_routine(c_session& s, int32_t kind, const std::string& upper) {
    const c_slot_table& table = routine_table(s, kind);
    const int32_t index = table.find(global_symbols->intern_cstr(upper.c_str(), true));
    // A class's entry for an inherited method names no routine, as before the method was called.
    if (index <= 0 || is_inherited_stand_in(table.at(index))) raise_error_text(E_INVNAME, upper.c_str());
    if (!is_user_slot(s, kind, index)) raise_error_text(E_INVTYPE, upper.c_str());
    c_module* m = slot_module(s, kind, index);
    if (!m || m->compile_stamp == 0) raise_error_text(E_INVNAME, upper.c_str());
    return *m;
}

void parameters_struct(c_module& m, c_data& out) {
    std::vector<std::string> args, keywords;
    for (uint32_t i = 0; i < m.positional_count && i < m.variable_names.size; ++i) args.emplace_back(m.variable_names[i]);
    for (const char* k : m.keywords) keywords.emplace_back(k);
    s_scoped_cell n_args, n_keywords, args_value, keywords_value;
    n_args.cell.set_long(int32_t(args.size()));
    n_keywords.cell.set_long(int32_t(keywords.size()));
    std::vector<s_result_tag> tags{{"NUM_ARGS", &n_args.cell}, {"NUM_KW_ARGS", &n_keywords.cell}};
    if (!args.empty()) {
        names_value(args, args_value.cell);
        tags.push_back({"ARGS", &args_value.cell});
    }
    if (!keywords.empty()) {
        names_value(keywords, keywords_value.cell);
        tags.push_back({"KW_ARGS", &keywords_value.cell});
    }
    make_result_struct(out, tags);
}

void variables_value(c_module& m, c_data& out) {
    std::vector<std::string> names;
    for (const char* v : m.variable_names) names.emplace_back(v);
    sort_names(names);
    names_value(names, out);
}

// {NAME, PATH} structures, one per pair.
void source_value(const std::vector<std::pair<std::string, std::string>>& rows, bool scalar, c_data& out) {
    s_scoped_cell name, path;
    name.cell.set_empty_string();
    path.cell.set_empty_string();
    const std::vector<s_result_tag> tags{{"NAME", &name.cell}, {"PATH", &path.cell}};
    if (scalar) {
        if (!rows.empty()) {
            name.cell.set_string(rows[0].first.data(), uint32_t(rows[0].first.size()));
            path.cell.set_string(rows[0].second.data(), uint32_t(rows[0].second.size()));
        }
        make_result_struct(out, tags);
        return;
    }
    c_struct_desc* desc = anonymous_layout(tags);
    out.set_struct_array(desc, int64_t(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        name.cell.set_string(rows[i].first.data(), uint32_t(rows[i].first.size()));
        path.cell.set_string(rows[i].second.data(), uint32_t(rows[i].second.size()));
        store_tag_at(out, 0, name.cell, int64_t(i));
        store_tag_at(out, 1, path.cell, int64_t(i));
    }
}

struct s_info_request {
    int32_t topic = TOPIC_LIST;
    bool functions = false;
    bool unresolved = false;
    bool named = false;
    std::string name;  // upper case
};

void routine_info_core(c_session& s, const s_info_request& r, c_data& out) {
    const int32_t kind = r.functions ? routine_kind_function : routine_kind_procedure;
    switch (r.topic) {
        case TOPIC_LIST:
            names_value(table_names(s, kind,
                                    [&](int32_t i, c_prog* u) {
                                        if (u->compiled == 0) return false;
                                        c_module* m = slot_module(s, kind, i);
                                        const bool resolved = m && m->compile_stamp != 0;
                                        return r.unresolved ? !resolved : resolved;
                                    }),
                        out);
            return;
        case TOPIC_SYSTEM:
            names_value(table_names(s, kind, [](int32_t, c_prog* u) { return u->compiled == 0; }), out);
            return;
        case TOPIC_PARAMETERS:
            parameters_struct(compiled_routine(s, kind, r.name), out);
            return;
        case TOPIC_VARIABLES:
            variables_value(compiled_routine(s, kind, r.name), out);
            return;
        default:
            break;
    }
    // SOURCE
    std::vector<std::pair<std::string, std::string>> rows;
    if (r.named) {
        const char* upper = global_symbols->intern_cstr(r.name.c_str(), true);
        for (int32_t k : {routine_kind_function, routine_kind_procedure}) {
            const c_slot_table& table = routine_table(s, k);
            const int32_t index = table.find(upper);
            if (index <= 0 || is_inherited_stand_in(table.at(index)) || !is_user_slot(s, k, index)) continue;
            c_module* m = slot_module(s, k, index);
            if (!m || m->compile_stamp == 0) continue;
            rows.emplace_back(r.name, unit_source_file(&s, *m));
            break;
        }
        if (rows.empty()) raise_error_text(E_RESOLVE, r.name.c_str());
        source_value(rows, true, out);
        return;
    }
    for (const std::string& n : table_names(s, kind, [&](int32_t i, c_prog* u) {
             if (u->compiled == 0) return false;
             c_module* m = slot_module(s, kind, i);
             return m && m->compile_stamp != 0 && *unit_source_file(&s, *m) != '\0';
         })) {
        const int32_t index = routine_table(s, kind).find(global_symbols->intern_cstr(n.c_str(), true));
        rows.emplace_back(n, unit_source_file(&s, *slot_module(s, kind, index)));
    }
    source_value(rows, rows.empty(), out);
}

std::string upper_name_arg(c_arg& arg, int32_t k) {
    c_data& value = follow(arg.args[k]);
    if (!value.is_defined()) raise_error_arg(E_UNDEF, k + 1);
    return upper_text(text_of(value, k + 1));
}

}  // namespace

void sf_routine_info(c_arg& arg) {
    c_session& s = session_of(arg);
    s_info_request r;
    r.functions = flag_keyword(arg, RI_FUNCTIONS);
    r.unresolved = flag_keyword(arg, RI_UNRESOLVED);
    const int32_t topic =
        routine_args::exclusive_keyword_slot(arg, {RI_PARAMETERS, RI_SOURCE, RI_SYSTEM, RI_VARIABLES});
    r.topic = topic == RI_PARAMETERS ? TOPIC_PARAMETERS
              : topic == RI_SOURCE   ? TOPIC_SOURCE
              : topic == RI_SYSTEM   ? TOPIC_SYSTEM
              : topic == RI_VARIABLES ? TOPIC_VARIABLES
                                      : TOPIC_LIST;
    r.named = arg.n_args > 0 && arg.args[0];
    if ((r.topic == TOPIC_PARAMETERS || r.topic == TOPIC_VARIABLES) && !r.named) raise_error(E_ARGFEW);
    if (flag(arg, RI_DISABLED)) raise_error_text(E_NOTIMP, "/DISABLED");
    if (flag(arg, RI_ENABLED)) raise_error_text(E_NOTIMP, "/ENABLED");
    if (r.unresolved && r.topic != TOPIC_LIST) routine_args::raise_keyword_clash(arg, RI_UNRESOLVED, topic);
    if (r.named) r.name = upper_name_arg(arg, 0);
    s_scoped_cell out;
    routine_info_core(s, r, out.cell);
    arg.result->move(out.cell);
}

namespace {

// The level a keyword gives, when given and defined.
bool level_keyword(c_arg& arg, int32_t slot, int32_t& level) {
    c_data* v = defined_keyword(arg, slot);
    if (!v) return false;
    level = to_i4_strict(*v, keyword_position(slot));
    return true;
}

// A FETCH or STORE name: upper-cased, a valid identifier.
const char* variable_name_arg(c_arg& arg) {
    c_data& value = follow(arg.args[0]);
    const std::string upper = upper_text(text_of(value, 1));
    if (!is_identifier(upper.data(), upper.size())) raise_error_text(E_INVNAME, upper.c_str());
    return global_symbols->intern_cstr(upper.c_str(), true);
}

void fetch_variable(c_arg& arg, int32_t level, c_data& out) {
    c_machine& m = machine_of(arg);
    const char* name = variable_name_arg(arg);
    c_data* cell = variable_cell_at_level(m, level, name, true);
    if (!cell) raise_error_text(E_NOVAR, name);
    out.assign(follow(cell));
}

void store_variable(c_arg& arg, int32_t level, c_data& out) {
    c_machine& m = machine_of(arg);
    const char* name = variable_name_arg(arg);
    c_data& given = follow(arg.args[1]);
    s_scoped_cell value;
    if (given.is_temp()) value.cell.move(given);
    else value.cell.assign(given);
    c_data* cell = variable_cell_at_level(m, level, name, true);
    if (!cell) {
        c_exec* module = m.module_at_level(level, nullptr);
        if (!module) raise_error_text(E_NOVAR, name);
        bool added = false;
        module->add_variable(name, added);
        try {
            if (added) {
                module->add_variable_cells(1);
                rebind_module_variables(m, module, 1);
            }
            // The frame asked for gets the cell, also a recursive activation below the newest.
            cell = variable_cell_at_level(m, level, name, true);
            if (!cell) raise_error_text(E_NOVAR, name);
        } catch (...) {
            // A refused entry leaves no name behind.
            if (added) module->forget_new_variable(name);
            throw;
        }
    }
    c_data& target = follow(cell);
    target.release();
    target.move(value.cell);
    out.set_long(0);
}

// PARAMETERS as one list: positional names, then keyword names.
void parameter_names(c_session& s, const s_info_request& r, c_data& out) {
    s_scoped_cell info;
    routine_info_core(s, r, info.cell);
    c_module& m = compiled_routine(s, r.functions ? routine_kind_function : routine_kind_procedure, r.name);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < m.positional_count && i < m.variable_names.size; ++i) names.emplace_back(m.variable_names[i]);
    for (const char* k : m.keywords) names.emplace_back(k);
    names_value(names, out);
}

}  // namespace

void sf_routine_names(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SF_ROUTINE_NAMES");
    c_session& s = session_of(arg);
    const bool unresolved = flag_keyword(arg, RN_UNRESOLVED);
    if (routine_args::flag(arg, RN_FUNCTIONS) && routine_args::flag(arg, RN_PROCEDURES))
        routine_args::raise_keyword_clash(arg, RN_FUNCTIONS, RN_PROCEDURES);
    if (routine_args::flag(arg, RN_S_FUNCTIONS) && routine_args::flag(arg, RN_S_PROCEDURES))
        routine_args::raise_keyword_clash(arg, RN_S_FUNCTIONS, RN_S_PROCEDURES);
    int32_t arg_level = 0, fetch_level = 0, store_level = 0, variables_level = 0;
    const bool arg_name = level_keyword(arg, RN_ARG_NAME, arg_level);
    const bool fetch = level_keyword(arg, RN_FETCH, fetch_level);
    if (fetch && arg.n_args < 1) raise_error(E_ARGFEW);
    if (fetch && arg.n_args > 1) raise_error(E_ARGMANY);
    const bool f_parameters = flag_keyword(arg, RN_F_PARAMETERS), f_variables = flag_keyword(arg, RN_F_VARIABLES);
    const bool level = flag_keyword(arg, RN_LEVEL);
    const bool p_parameters = routine_args::keyword(arg, RN_P_PARAMETERS) != nullptr;
    const bool p_variables = routine_args::keyword(arg, RN_P_VARIABLES) != nullptr;
    const bool store = level_keyword(arg, RN_STORE, store_level);
    if (store && arg.n_args < 2) raise_error(E_ARGFEW);
    if (store && arg.n_args > 2) raise_error(E_ARGMANY);
    const bool variables = level_keyword(arg, RN_VARIABLES, variables_level);
    const bool functions = routine_args::keyword(arg, RN_FUNCTIONS) && flag_keyword(arg, RN_FUNCTIONS);
    const bool list_kind = functions || flag_keyword(arg, RN_PROCEDURES);
    const bool s_functions = flag_keyword(arg, RN_S_FUNCTIONS), s_procedures = flag_keyword(arg, RN_S_PROCEDURES);
    // Each topic given, by the keyword that asks for it; a second one clashes with the first.
    const std::pair<bool, int32_t> topics[] = {
        {list_kind, functions ? RN_FUNCTIONS : RN_PROCEDURES},
        {s_functions || s_procedures, s_functions ? RN_S_FUNCTIONS : RN_S_PROCEDURES},
        {arg_name, RN_ARG_NAME}, {f_parameters, RN_F_PARAMETERS}, {f_variables, RN_F_VARIABLES},
        {fetch, RN_FETCH}, {p_parameters, RN_P_PARAMETERS}, {p_variables, RN_P_VARIABLES},
        {level, RN_LEVEL}, {store, RN_STORE}, {variables, RN_VARIABLES}};
    int32_t topic_slot = -1;
    for (const auto& [asked, slot] : topics) {
        if (!asked) continue;
        if (topic_slot >= 0) routine_args::raise_keyword_clash(arg, topic_slot, slot);
        topic_slot = slot;
    }

    s_scoped_cell out;
    s_info_request r;
    r.unresolved = unresolved;
    if (variables) {
        s_scoped_cell lv;
        lv.cell.set_long(variables_level);
        call_builtin_function(arg, "SCOPE_VARNAME", {}, {{"LEVEL", &lv.cell}}, out.cell);
    } else if (store) {
        store_variable(arg, store_level, out.cell);
    } else if (p_variables || f_variables) {
        r.topic = TOPIC_VARIABLES;
        r.functions = f_variables;
        if (arg.n_args < 1) raise_error(E_ARGFEW);
        r.name = upper_name_arg(arg, 0);
        routine_info_core(s, r, out.cell);
    } else if (p_parameters || f_parameters) {
        r.topic = TOPIC_PARAMETERS;
        r.functions = f_parameters;
        if (arg.n_args < 1) raise_error(E_ARGFEW);
        r.name = upper_name_arg(arg, 0);
        parameter_names(s, r, out.cell);
    } else if (level) {
        call_builtin_function(arg, "SCOPE_LEVEL", {}, {}, out.cell);
    } else if (fetch) {
        fetch_variable(arg, fetch_level, out.cell);
    } else if (arg_name) {
        s_scoped_cell lv;
        lv.cell.set_long(arg_level);
        // The caller's positional arguments, named at that level.
        call_builtin_function_with(arg, "SCOPE_VARNAME", std::span<c_data* const>(arg.args, size_t(arg.n_args)),
                                   {{"LEVEL", &lv.cell}}, out.cell);
    } else {
        r.topic = (s_functions || s_procedures) ? TOPIC_SYSTEM : TOPIC_LIST;
        r.functions = r.topic == TOPIC_SYSTEM ? s_functions : functions;
        if (r.topic == TOPIC_SYSTEM) r.unresolved = false;
        routine_info_core(s, r, out.cell);
    }
    arg.result->move(out.cell);
}

}  // namespace tl
