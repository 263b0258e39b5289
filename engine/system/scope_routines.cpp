#include "system/scope_routines.h"

#include "compiler/code_unit.h"
#include "compiler/instr_desc.h"
#include "compiler/program_units.h"
#include "compiler/valid_identifier.h"
#include "convert/cell_access.h"
#include "convert/struct_tags.h"
#include "core/char_tables.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "exec/executor_services.h"
#include "exec/link_pass.h"
#include "exec/machine.h"
#include "exec/machine_hooks.h"
#include "exec/machine_run.h"
#include "exec/object_instructions.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "session/routine_registry.h"
#include "session/session.h"
#include "system/system_args.h"
#include "system/text_args.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tl {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;
using routine_args::machine_of;

const char* const kw_scope_traceback[] = {"structure", "system", nullptr};
const char* const kw_scope_varname[] = {"common", "count", "level", nullptr};
const char* const kw_scope_varfetch[] = {"common", "enter", "level", "ref_extra", nullptr};

namespace {

constexpr int32_t KW_STRUCTURE = 0;

constexpr int32_t KW_NAME_COMMON = 0;
constexpr int32_t KW_NAME_COUNT = 1;
constexpr int32_t KW_NAME_LEVEL = 2;

constexpr int32_t KW_FETCH_COMMON = 0;
constexpr int32_t KW_FETCH_ENTER = 1;
constexpr int32_t KW_FETCH_LEVEL = 2;
constexpr int32_t KW_FETCH_REF_EXTRA = 3;

// Compiled routines and the main program count as levels; commands, EXECUTE and callbacks do not.
bool is_routine_frame(const s_call_frame& f) { return (unit_view_of(f.unit).kind & 2u) != 0; }

// The routine frames from the bottom one up to the current one.
std::vector<const s_call_frame*> routine_frames(const c_machine& m) {
    std::vector<const s_call_frame*> out;
    for (const s_call_frame* f = m.frames; m.frame && f <= m.frame; ++f)
        if (is_routine_frame(*f)) out.push_back(f);
    return out;
}

// The frame a level names: 0 the current one, n > 0 the n-th routine frame from the bottom,
// n < 0 counted down from the current routine.
const s_call_frame* frame_at_level(const c_machine& m, int32_t level) {
    if (!m.frame) return nullptr;
    if (level == 0) return m.frame;
    int32_t n = 0;
    if (level > 0) {
        for (const s_call_frame* f = m.frames; f <= m.frame; ++f)
            if (is_routine_frame(*f) && ++n == level) return f;
        return nullptr;
    }
    for (const s_call_frame* f = m.frame; f >= m.frames; --f)
        if (is_routine_frame(*f) && n-- == level) return f;
    return nullptr;
}

// The unit visible at a level with its variable cells.
struct s_level_view {
    c_machine* m = nullptr;
    c_exec* module = nullptr;
    c_data* cells = nullptr;
    uint32_t count = 0;

    // The cell of a variable word: a local slot or a common variable.
    c_data* cell_of(uint64_t word) const {
        const uint32_t segment = operand_segment(word);
        if (segment == SEG_VARIABLES) return cells && operand_slot_index(word) < count ? cells + operand_slot_index(word) : nullptr;
        if (segment >= SEG_COMMON_BASE && m->session && segment < m->session->segment_table.size) {
            c_data* base = m->session->segment_table[segment];
            return base ? base + operand_slot_index(word) : nullptr;
        }
        return nullptr;
    }
    // The name of the variable whose cell is `cell` (or refers to it); empty when none.
    std::string name_of(const c_data* cell) const {
        if (!module || !cell) return "";
        for (uint64_t i = 0; i < module->variable_names.size; ++i) {
            const char* name = module->variable_names[i];
            const c_data* held = cell_of(module->find_variable(name));
            if (held && (held == cell || (held->is_ref() && held->target == cell))) return name;
        }
        return "";
    }
};

// complete: the frame's activation gets every variable of its routine first (see
// activation_variables).
s_level_view view_at_level(c_machine& m, int32_t level, int32_t level_keyword, bool complete = false) {
    s_level_view v;
    v.m = &m;
    int32_t segment_index = 0;
    v.module = m.module_at_level(level, &segment_index);
    if (!v.module) raise_error_arg(E_INVVALUE, -(level_keyword + 1));
    v.cells = activation_variables(m, v.module, segment_index, v.count, complete);
    return v;
}

int32_t level_keyword(c_arg& arg, int32_t k) {
    c_data* v = keyword(arg, k);
    return v && v->is_defined() ? to_i4_strict(*v, -(k + 1)) : 0;
}

// The upper-cased text of a COMMON keyword (E_EMPTY naming it when empty) and its block.
s_common_record& common_named(c_arg& arg, c_data& value, int32_t k) {
    const text& t = *string_arg(value, -(k + 1));
    if (t.empty()) raise_error_arg(E_EMPTY, -(k + 1));
    std::string name(t.text(), t.length());
    for (char& c : name) c = char(char_to_upper(static_cast<unsigned char>(c)));
    s_common_record* block = arg.session ? arg.session->find_common(global_symbols->intern(name.data(), uint32_t(name.size())))
                                         : nullptr;
    if (!block) raise_error_text(E_INVNAME, name.data(), name.size());
    return *block;
}

// The caller's operand cell of positional argument i: from the calling instruction when there is
// one, else the argument itself.
c_data* caller_operand(c_machine& m, c_arg& arg, int32_t i) {
    if (!arg.caller) return arg.args[i];
    const code_unit& u = arg.caller[call_layout::argument_unit(i)];
    const s_unit_view view = unit_view_of(m.unit);
    const bool first_activation = !view.activations || *view.activations < 2;
    return first_activation && u.cell() ? u.cell() : operand_cell(m.segment_table, u.operand());
}

void put_names(c_data& out, const std::vector<std::string>& names) {
    out.make_vector(STRING, int64_t(names.size()), false);
    text* t = texts_of(out);
    for (size_t i = 0; i < names.size(); ++i) t[i].assign(names[i].data(), uint32_t(names[i].size()));
}

}  // namespace

void sf_scope_level(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_SCOPE_LEVEL");
    arg.result->set_long(machine_of(arg).scope_level());
}

void sf_scope_traceback(c_arg& arg) {
    c_machine& m = machine_of(arg);
    const bool structure = flag(arg, KW_STRUCTURE);
    const std::vector<const s_call_frame*> frames = routine_frames(m);
    s_scoped_cell out;
    c_struct_desc* d = nullptr;
    if (structure) {
        d = object_ops::find_structure(global_symbols->intern_cstr("VUV_TRACEBACK"));
        if (!d) raise_error_text(E_NOSTRUC, "VUV_TRACEBACK");
    }
    if (m.scope_level() < 2 || frames.size() < 2) {
        if (structure) {
            out.cell.set_struct(d);
            s_scoped_cell main_name;
            main_name.cell.set_string_cstr("$MAIN$");
            store_tag(out.cell, 0, main_name.cell);
        } else {
            out.cell.make_vector(STRING, 1, false);
            texts_of(out.cell)[0].assign_cstr("$MAIN$");
        }
        arg.result->move(out.cell);
        return;
    }
    const int64_t n = int64_t(frames.size());
    if (structure) out.cell.set_struct_array(d, n);
    else out.cell.make_vector(STRING, n, false);
    for (int64_t i = 0; i < n; ++i) {
        const s_call_frame& f = *frames[size_t(i)];
        const s_unit_view v = unit_view_of(f.unit);
        const std::string routine = v.name ? v.name : "";
        const char* file = run_hooks.unit_source_file ? run_hooks.unit_source_file(m.session, f.unit) : "";
        const int32_t line = static_cast<int32_t>(static_cast<uint32_t>(uint64_t(f.line)));
        if (!structure) {
            const std::string row = routine + " <" + (file ? file : "") + "(  " + std::to_string(line) + ")>";
            texts_of(out.cell)[i].assign(row.data(), uint32_t(row.size()));
            continue;
        }
        s_scoped_cell tag;
        tag.cell.set_string(routine.data(), uint32_t(routine.size()));
        store_tag_at(out.cell, 0, tag.cell, i);
        tag.cell.set_string_cstr(file ? file : "");
        store_tag_at(out.cell, 1, tag.cell, i);
        tag.cell.set_long(line);
        store_tag_at(out.cell, 2, tag.cell, i);
        tag.cell.set_long(int32_t(i));
        store_tag_at(out.cell, 3, tag.cell, i);
        bool is_function = false;
        if (arg.session && v.name) {
            const int32_t slot = arg.session->functions.find(v.name);
            const c_prog* p = slot >= 0 ? arg.session->functions.at(slot) : nullptr;
            is_function = p && p->compiled != 0;
        }
        tag.cell.set_byte(is_function ? 1 : 0);
        store_tag_at(out.cell, 4, tag.cell, i);
        tag.cell.set_byte((v.call_flags & CALL_METHOD) ? 1 : 0);
        store_tag_at(out.cell, 5, tag.cell, i);
    }
    arg.result->move(out.cell);
}

void scope_varname_core(c_arg& arg) {
    c_machine& m = machine_of(arg);
    c_data* common = keyword(arg, KW_NAME_COMMON);
    c_data* count_out = keyword(arg, KW_NAME_COUNT);
    const bool want_count = arg_is_other_variable(count_out, arg.result);
    std::vector<std::string> names;
    s_scoped_cell out;
    if (common && common->is_defined()) {
        s_common_record& block = common_named(arg, *common, KW_NAME_COMMON);
        const int64_t size = int64_t(block.store.size());
        if (arg.n_args > 0) {
            for (int32_t i = 0; i < arg.n_args; ++i) {
                c_data& v = follow(arg.args[i]);
                check_integer(v, i + 1);
                const int64_t k = to_i8_strict(v, i + 1);
                if (k < 0 || k >= size) raise_error_arg(E_RANGE, i + 1);
                names.emplace_back(block.store.names[uint64_t(k)]);
            }
        } else {
            for (int64_t k = 0; k < size; ++k) names.emplace_back(block.store.names[uint64_t(k)]);
        }
        put_names(out.cell, names);
    } else {
        const int32_t level = level_keyword(arg, KW_NAME_LEVEL);
        const s_level_view view = view_at_level(m, level, KW_NAME_LEVEL);
        if (arg.n_args > 0) {
            for (int32_t i = 0; i < arg.n_args; ++i) {
                c_data* operand = caller_operand(m, arg, i);
                std::string name;
                if (operand && operand->is_ref() && operand->target) name = view.name_of(operand->target);
                if (name.empty()) name = view.name_of(operand);
                names.push_back(name);
            }
            put_names(out.cell, names);
        } else {
            for (uint64_t i = 0; i < view.module->variable_names.size; ++i) names.emplace_back(view.module->variable_names[i]);
            std::sort(names.begin(), names.end());
            if (names.empty()) out.cell.set_empty_string();
            else put_names(out.cell, names);
        }
    }
    arg.result->move(out.cell);
    if (want_count) count_out->set_long64(int64_t(names.size()));
}

void sf_scope_varname(c_arg& arg) { scope_varname_core(arg); }

void scope_varfetch_core(c_arg& arg) {
    c_machine& m = machine_of(arg);
    c_data* given = arg.args[0];
    if (given->is_ref() && given->target) {
        c_data* target = given->target;
        if (given->is_temp()) given->forget();
        given = target;
    }
    c_data& name_value = *given;
    const bool enter = flag(arg, KW_FETCH_ENTER);
    const bool ref_extra = flag(arg, KW_FETCH_REF_EXTRA);
    c_data* common = keyword(arg, KW_FETCH_COMMON);
    c_data* level_value = keyword(arg, KW_FETCH_LEVEL);
    const bool has_common = common && common->is_defined();
    if (has_common) {
        if (enter) routine_args::raise_keyword_clash(arg, KW_FETCH_COMMON, KW_FETCH_ENTER);
        if (level_value && level_value->is_defined())
            routine_args::raise_keyword_clash(arg, KW_FETCH_COMMON, KW_FETCH_LEVEL);
        if (ref_extra) routine_args::raise_keyword_clash(arg, KW_FETCH_COMMON, KW_FETCH_REF_EXTRA);
        s_common_record& block = common_named(arg, *common, KW_FETCH_COMMON);
        const uint64_t size = block.store.size();
        uint64_t index = size;
        if (name_value.is_defined() && name_value.type() == STRING) {
            std::string name(texts_of(name_value)[0].text(), texts_of(name_value)[0].length());
            for (char& c : name) c = char(char_to_upper(static_cast<unsigned char>(c)));
            for (uint64_t k = 0; k < size; ++k)
                if (name == block.store.names[k]) {
                    index = k;
                    break;
                }
        } else {
            index = to_u4_strict(name_value, 1);
        }
        if (index >= size) raise_error_arg(E_RANGE, 1);
        arg.result->set_ref(&block.store.variables[index]);
        return;
    }
    const int32_t level = level_keyword(arg, KW_FETCH_LEVEL);
    check_string(name_value, 1);
    check_true_scalar(name_value, 1);
    std::string name(texts_of(name_value)[0].text(), texts_of(name_value)[0].length());
    for (char& c : name) c = char(char_to_upper(static_cast<unsigned char>(c)));
    if (!is_identifier(name)) raise_error_arg(E_INVNAME, 1);
    s_level_view view = view_at_level(m, level, KW_FETCH_LEVEL);
    if (ref_extra) {
        const s_call_frame* f = frame_at_level(m, level);
        const c_module* routine = as_module(view.module);
        c_data* names = nullptr;
        if (routine && routine->extra_kind == EXTRA_REF && view.cells && routine->extra_index < view.count)
            names = &follow(view.cells + routine->extra_index);
        if (!f || !names || names->type() != STRING) raise_error_arg(E_INVNAME, 1);
        const text* t = texts_of(*names);
        for (int64_t i = 0; i < names->n_elements(); ++i) {
            if (std::string(t[i].text(), t[i].length()) != name) continue;
            const uint32_t at = uint32_t(f->first_extra) + uint32_t(i);
            if (i >= f->extra_count || at >= m.frame_vars.size) break;
            arg.result->set_ref(&follow(&m.frame_vars.at(at).cell));
            return;
        }
        raise_error_arg(E_INVNAME, 1);
    }
    const char* interned = global_symbols->intern(name.data(), uint32_t(name.size()));
    uint64_t word = view.module->find_variable(interned);
    if (!word) {
        if (!enter) raise_error_text(E_INVNAME, name.data(), name.size());
        bool added = false;
        c_exec* const module = view.module;
        word = module->add_variable(interned, added);
        try {
            if (added) {
                module->add_variable_cells(1);
                rebind_module_variables(m, module, 1);
            }
            // The rebinding may have moved the cells; the frame asked for gets its cell, also a
            // recursive activation below the newest.
            view = view_at_level(m, level, KW_FETCH_LEVEL, true);
        } catch (...) {
            // A refused entry leaves no name behind.
            if (added) module->forget_new_variable(interned);
            throw;
        }
    } else if (operand_segment(word) == SEG_VARIABLES && operand_slot_index(word) >= view.count) {
        // A name the routine gained while this activation did not run.
        view = view_at_level(m, level, KW_FETCH_LEVEL, true);
    }
    c_data* cell = view.cell_of(word);
    if (!cell) raise_error_text(E_INVNAME, name.data(), name.size());
    cell = &follow(cell);
    if (arg.result->is_temp()) arg.result->set_ref(cell);
    else arg.result->assign(*cell);
}

void sf_scope_varfetch(c_arg& arg) { scope_varfetch_core(arg); }

}  // namespace tl
