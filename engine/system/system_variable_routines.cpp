/*
 * Defines system variables, reports memory counters and checks or repairs names. The routines
 * share no state with one another: positional arguments are read through follow, and keywords by
 * the slot constants, which index the kw_ tables. MEMORY and VUV_VALIDNAME build their answer in a
 * scoped cell and move it into the result at the end, so an error on the way leaves the result as
 * it was.
 */
#include "system/system_variable_routines.h"

#include "compiler/valid_identifier.h"
#include "convert/cell_access.h"
#include "convert/struct_tags.h"
#include "core/char_tables.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "exec/machine.h"
#include "exec/object_instructions.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "objects/heap.h"
#include "session/system_variables.h"
#include "system/text_args.h"

#include <string>

namespace tl {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;

const char* const kw_defsysv[] = {"exists", "test", nullptr};
const char* const kw_memory[] = {"current", "highwater", "l64", "num_alloc", "num_free", "structure", nullptr};
const char* const kw_vuv_validname[] = {"convert_all", "convert_spaces", nullptr};

namespace {

constexpr int32_t KW_EXISTS = 0;
constexpr int32_t KW_TEST = 1;

constexpr int32_t KW_CURRENT = 0;
constexpr int32_t KW_HIGHWATER = 1;
constexpr int32_t KW_L64 = 2;
constexpr int32_t KW_NUM_ALLOC = 3;
constexpr int32_t KW_NUM_FREE = 4;
constexpr int32_t KW_STRUCTURE = 5;

constexpr int32_t KW_CONVERT_ALL = 0;
constexpr int32_t KW_CONVERT_SPACES = 1;

// "!" then one or more letters, digits, "_" or "$".
bool valid_sysvar_name(const std::string& name) {
    if (name.size() < 2 || name[0] != '!') return false;
    for (size_t i = 1; i < name.size(); ++i)
        if (!char_has_class(static_cast<unsigned char>(name[i]), CHAR_IDENT)) return false;
    return true;
}

}  // namespace

void sp_defsysv(c_arg& arg) {
    const c_routine_name_scope scope_name(arg, "SP_DEFSYSV");
    const text& given = *string_arg(follow(arg.args[0]), 1);
    std::string name(given.text(), given.length());
    // Names are upper-cased before the check and the lookup, so !abc and !ABC are one variable.
    for (char& c : name) c = char(char_to_upper(static_cast<unsigned char>(c)));
    if (!valid_sysvar_name(name)) raise_error_text(E_INVNAME, name.data(), name.size());
    c_sysvar_table& vars = system_variables(*arg.session);
    c_data* existing = vars.find(name.c_str());
    // Answered before the argument count is checked, so the name alone is enough, and nothing gets
    // defined on this path.
    if (c_data* exists = keyword(arg, KW_EXISTS); arg_is_variable(exists)) {
        exists->set_long(existing ? 1 : 0);
        return;
    }
    if (arg.n_args < 2) raise_error(E_ARGFEW);
    c_data& value = follow(arg.args[1]);
    if (!value.is_defined()) raise_error_arg(E_UNDEF, 2);
    // TEST keeps the value of an existing variable; a new one is still defined and given the
    // value.
    const bool test = flag(arg, KW_TEST);
    c_data* cell = existing;
    if (!cell) {
        cell = &vars.cell(vars.define_sysvar(name.data(), uint32_t(name.size())));
        cell->assign_or_take(value);
        apply_protection(*cell, sysvar_fixed);
    } else if (!test) {
        // An existing variable keeps its type, so a LONG cannot be replaced by a STRING.
        if (value.type() != cell->type()) raise_error_arg(E_INVTYPE, 2);
        routine_args::machine_of(arg).store_sysvar(*cell, value);
    }
    // Comes after the store, and applies to an existing variable even when TEST skipped that
    // store.
    if (arg.n_args > 2 && to_i4_strict(follow(arg.args[2]), 3) != 0) apply_protection(*cell, sysvar_read_only);
}

void sf_memory(c_arg& arg) {
    const c_routine_name_scope scope_name(arg, "SF_MEMORY");
    const bool wide = flag(arg, KW_L64);
    // The switch below works on positions in this list, not on keyword slots: NUM_ALLOC is slot 3
    // but case 2. L64 is left out because it may accompany any of the others.
    static const int32_t items[] = {KW_CURRENT, KW_HIGHWATER, KW_NUM_ALLOC, KW_NUM_FREE, KW_STRUCTURE};
    const int32_t which = routine_args::exclusive_keyword(arg, items);
    int64_t current = 0, peak = 0, allocations = 0, frees = 0;
    mem_stats_read(current, peak, allocations, frees);
    // Heap variables' cells are counted at 32 bytes a slot.
    const int64_t heap_bytes = global_heap ? 32 * int64_t(global_heap->slot_count()) : 0;
    // Both counters grow by the heap's present size: 100 slots add 3200 bytes to the current
    // figure and to the peak.
    current += heap_bytes;
    peak += heap_bytes;
    // The order of the vector and of the structure's fields, with the peak last, unlike the order
    // of the cases below.
    const int64_t values[4] = {current, allocations, frees, peak};
    auto put = [wide](c_data& out, int64_t v) {
        // Keeps the low 32 bits, so 3000000000 bytes come out as -1294967296 unless L64 is set.
        if (wide) out.set_long64(v);
        else out.set_long(int32_t(uint32_t(uint64_t(v))));
    };
    s_scoped_cell out;
    switch (which) {
    case 0: put(out.cell, current); break;
    case 1: put(out.cell, peak); break;
    case 2: put(out.cell, allocations); break;
    case 3: put(out.cell, frees); break;
    case 4: {
        c_struct_desc* d = object_ops::find_structure(global_symbols->intern_cstr(wide ? "VUV_MEMORY64" : "VUV_MEMORY"));
        if (!d) raise_error_text(E_NOSTRUC, wide ? "VUV_MEMORY64" : "VUV_MEMORY");
        out.cell.set_struct(d);
        for (uint32_t k = 0; k < 4; ++k) {
            s_scoped_cell v;
            put(v.cell, values[k]);
            store_tag(out.cell, k, v.cell);
        }
        break;
    }
    default:
        out.cell.make_vector(wide ? LONG64 : LONG, 4, false);
        for (int64_t k = 0; k < 4; ++k) {
            if (wide) static_cast<int64_t*>(out.cell.address())[k] = values[k];
            else static_cast<int32_t*>(out.cell.address())[k] = int32_t(uint32_t(uint64_t(values[k])));
        }
    }
    arg.result->move(out.cell);
}

void sf_vuv_validname(c_arg& arg) {
    const c_routine_name_scope scope_name(arg, "SF_VUV_VALIDNAME");
    c_data& value = follow(arg.args[0]);
    check_string(value, 1);
    const bool all = flag(arg, KW_CONVERT_ALL);
    // CONVERT_ALL wins when both are set.
    const bool spaces = !all && flag(arg, KW_CONVERT_SPACES);
    s_scoped_cell out;
    make_like(out.cell, STRING, value);
    const text* in = texts_of(value);
    text* result = texts_of(out.cell);
    std::string s, upper;
    for (int64_t i = 0; i < value.n_elements(); ++i) {
        s.assign(in[i].text(), in[i].length());
        if (all) {
            make_valid_identifier(s);
        } else {
            if (spaces)
                for (char& c : s)
                    if (char_is_space(static_cast<unsigned char>(c))) c = '_';
            // The check runs on an upper-cased copy, so an accepted name keeps its own case, while
            // a refused one becomes an empty string.
            upper = s;
            for (char& c : upper) c = char(char_to_upper(static_cast<unsigned char>(c)));
            if (!is_identifier(upper)) s.clear();
        }
        result[i].assign(s.data(), uint32_t(s.size()));
    }
    arg.result->move(out.cell);
}

}  // namespace tl
