/*
 * Reads and changes the settings of an open CDF and its variables: cache sizes, record allocation,
 * pad values, modes and compression. Both routines resolve the identifier, then the selected
 * variable, and then walk through their keywords in a fixed order. The SET keywords run before the
 * GET keywords, so a call that gives both reads back the new state. Settings are applied one by
 * one, and an error in a later keyword does not undo the earlier ones. The keyword enums are slots
 * in the lists of cdf_keywords.cpp.
 */
#include "formats/cdf_settings.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/value_conversions.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "formats/cdf/cdf_file.h"
#include "formats/cdf_frame.h"
#include "formats/format_args.h"
#include "io/anonymous_struct.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace tl {

using routine_args::follow;
using routine_args::keyword;


namespace {

// The values are positions in kw_cdf_control, so the two must change together.
enum e_control : int32_t {
    C_ATTRIBUTE, C_GET_ATTR_INFO, C_GET_CACHESIZE, C_GET_COPYRIGHT, C_GET_FILENAME, C_GET_FORMAT,
    C_GET_NEGTOPOSFP0, C_GET_NUMATTRS, C_GET_READONLY, C_GET_RVAR_CACHESIZE, C_GET_VAR_INFO, C_GET_ZMODE,
    C_GET_ZVAR_CACHESIZE, C_SET_CACHESIZE, C_SET_EXTENDRECS, C_SET_INITIALRECS, C_SET_NEGTOPOSFP0, C_SET_PADVALUE,
    C_SET_READONLY, C_SET_RVAR_CACHESIZE, C_SET_RVARS_CACHESIZE, C_SET_ZMODE, C_SET_ZVAR_CACHESIZE,
    C_SET_ZVARS_CACHESIZE, C_VARIABLE, C_ZVARIABLE,
};

// The values are positions in kw_cdf_compression, under the same rule.
enum e_compression : int32_t {
    P_GET_COMPRESSION, P_GET_GZIP_LEVEL, P_GET_VAR_BLOCKINGFACTOR, P_GET_VAR_COMPRESSION, P_GET_VAR_GZIP_LEVEL,
    P_SET_COMPRESSION, P_SET_GZIP_LEVEL, P_SET_VAR_BLOCKINGFACTOR, P_SET_VAR_COMPRESSION, P_SET_VAR_GZIP_LEVEL,
    P_VARIABLE, P_ZVARIABLE,
};

// Errors name a keyword by a negative position, slot 0 as -1 and slot 24 as -25, which keeps it
// apart from the positive argument positions.
int32_t position_of(int32_t k) { return -(k + 1); }

// A keyword given with an undefined variable counts as not given. SET keywords and selectors go
// through here; GET keywords use output() instead.
c_data* defined(c_arg& arg, int32_t k) {
    c_data* v = keyword(arg, k);
    return v && v->is_defined() ? v : nullptr;
}

int32_t value_of(c_data& v, int32_t k) { return to_i4_strict(v, position_of(k)); }

// A GET_ keyword's target: given, and a named variable.
c_data* output(c_arg& arg, int32_t k) {
    // An undefined variable is accepted here, since it is about to be written. An expression is
    // refused because its result would be lost.
    c_data* v = keyword(arg, k);
    if (v && !storage_is_var(v->flags)) raise_error_arg(E_NAMED, position_of(k));
    return v;
}

// Tests presence only, so a keyword with an undefined value counts too.
bool any_keyword(c_arg& arg) {
    for (int32_t k = 0; k < arg.n_keywords; ++k)
        if (keyword(arg, k)) return true;
    return false;
}

void check(c_arg& arg, int32_t status) {
    if (status != cdf::CDF_OK) cdf_check_status(arg, status);
}

// The number -1 stands for no selection, and need_variable turns it into an error only when a
// keyword needs a variable.
s_cdf_var no_variable() { return {-1, false}; }

// ZVARIABLE matters only along with VARIABLE; alone it selects nothing.
s_cdf_var variable_of(c_arg& arg, cdf::c_cdf_file& f, int32_t variable_k, int32_t zvariable_k) {
    c_data* v = defined(arg, variable_k);
    if (!v) return no_variable();
    return cdf_variable_number(arg, f, *v, keyword(arg, zvariable_k), position_of(variable_k));
}

// Tells two failures apart: no selection raises the caller's text, while a number without a
// variable raises the library's text for NO_SUCH_VAR.
cdf::s_variable& need_variable(cdf::c_cdf_file& f, const s_cdf_var& v, const char* missing) {
    cdf::s_variable* var = v.number >= 0 ? f.variable(v.z, v.number) : nullptr;
    if (!var) cdf_error(v.number < 0 ? missing : cdf::status_text(cdf::NO_SUCH_VAR));
    return *var;
}

// The compression type and level a SET pair asks for; -1 when neither is given.
int32_t compression_choice(c_arg& arg, int32_t type_k, int32_t level_k, int32_t& level) {
    // Four cases: level 6 alone returns type 5 with level 6; type 5 alone takes level 5; type 1
    // with level 6 returns type 1 with level 0; neither returns -1, which callers take as no
    // change.
    level = -1;
    if (c_data* l = defined(arg, level_k)) {
        level = value_of(*l, level_k);
        // The range is tested even when the type chosen below discards the level.
        if (level < 1 || level > 9) raise_error_arg(E_RANGE, position_of(level_k));
    }
    if (c_data* t = defined(arg, type_k)) {
        const int32_t type = value_of(*t, type_k);
        // Only 1, 2, 3 and 5 are accepted; 0 and 4 raise a range error.
        if (type != 1 && type != 2 && type != 3 && type != 5) raise_error_arg(E_RANGE, position_of(type_k));
        if (type == 5 && level < 0) level = 5;
        if (type != 5) level = 0;
        return type;
    }
    return level > 0 ? 5 : -1;
}

}  // namespace

void sp_cdf_control(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SP_CDF_CONTROL");
    cdf::c_cdf_file& f = cdf_id_arg(follow(arg.args[0]));
    // With no keyword there is nothing to do, and the selectors are not looked up.
    if (!any_keyword(arg)) return;
    int32_t attr = -1;
    // The selectors are resolved before any setting, so an unknown attribute or variable name
    // raises before the file is changed.
    if (c_data* a = defined(arg, C_ATTRIBUTE)) attr = cdf_attribute_number(arg, f, *a, position_of(C_ATTRIBUTE));
    const s_cdf_var var = variable_of(arg, f, C_VARIABLE, C_ZVARIABLE);
    // Call this only for a keyword that defined() has confirmed, because it dereferences the
    // keyword without a test.
    const auto non_negative = [&](int32_t k) {
        const int32_t v = value_of(*keyword(arg, k), k);
        if (v < 0) raise_error_arg(E_RANGE, position_of(k));
        return v;
    };
    if (defined(arg, C_SET_CACHESIZE)) f.cache_size = non_negative(C_SET_CACHESIZE);
    if (defined(arg, C_SET_EXTENDRECS)) {
        const int32_t v = non_negative(C_SET_EXTENDRECS);
        // Called for its check alone: it raises before the file is touched when no variable is
        // selected or the number does not exist.
        need_variable(f, var, "no variable selected");
        check(arg, f.set_blocking(var.z, var.number, v));
    }
    if (defined(arg, C_SET_INITIALRECS)) {
        const int32_t v = non_negative(C_SET_INITIALRECS);
        need_variable(f, var, "no variable selected");
        check(arg, f.allocate_records(var.z, var.number, v));
    }
    if (c_data* k = defined(arg, C_SET_NEGTOPOSFP0)) check(arg, f.set_neg_to_pos(value_of(*k, C_SET_NEGTOPOSFP0) != 0));
    if (c_data* k = defined(arg, C_SET_PADVALUE)) {
        cdf::s_variable& v = need_variable(f, var, "no variable selected");
        s_scoped_cell pad;
        const bool text = v.type == cdf::CDF_CHAR || v.type == cdf::CDF_UCHAR;
        // Here the cell mainly serves the numeric branch, which takes the engine type from it; the
        // text branch builds its bytes in a string of its own.
        cdf_make_value(pad.cell, v.type, v.num_elems, text);
        if (text) {
            std::string t;
            if (k->type() == STRING) {
                // Of an array of strings, only the first is used.
                const c_string<32>& first = static_cast<const c_string<32>*>(k->address())[0];
                t.assign(first.text(), first.length());
            } else {
                s_scoped_cell one, converted;
                // A number given for a character variable: its first element is copied into a
                // scalar of the same type, so that the string conversion sees one value and not a
                // whole array.
                one.cell.set_scalar_zero(k->type());
                std::memcpy(one.cell.address(), k->address(), size_t(type_table[k->type()].size));
                convert_to_string(one.cell, converted.cell);
                t.assign(converted.cell.string_object()->text(), converted.cell.string_object()->length());
            }
            // The library takes exactly num_elems characters: with 4, AB is filled up with two
            // blanks and ABCDEF is cut to ABCD.
            t.resize(size_t(v.num_elems), ' ');
            check(arg, f.set_pad(var.z, var.number, t.data()));
        } else {
            const int32_t type = pad.cell.type();
            std::vector<uint8_t> value(size_t(type_table[type].size) * size_t(v.num_elems));
            convert_element(k->type(), k->address(), type, value.data());
            check(arg, f.set_pad(var.z, var.number, value.data()));
        }
    }
    // Placed after the record and pad settings, so a call that gives both applies those before the
    // read-only mode changes.
    if (c_data* k = defined(arg, C_SET_READONLY)) check(arg, f.set_readonly(value_of(*k, C_SET_READONLY) != 0));
    if (defined(arg, C_SET_RVAR_CACHESIZE)) {
        const int32_t v = non_negative(C_SET_RVAR_CACHESIZE);
        // A zVariable is refused here even if it exists. SET_ZVAR_CACHESIZE below is the mirror
        // image and refuses rVariables.
        if (var.number < 0 || var.z) cdf_error("no rvariable selected");
        need_variable(f, var, "no rvariable selected").cache_size = v;
    }
    if (defined(arg, C_SET_RVARS_CACHESIZE)) f.r_vars_cache_size = non_negative(C_SET_RVARS_CACHESIZE);
    if (c_data* k = defined(arg, C_SET_ZMODE)) {
        const int32_t v = value_of(*k, C_SET_ZMODE);
        // Only modes 1 and 2 can be set; 0 is a range error.
        if (v != 1 && v != 2) raise_error_arg(E_RANGE, position_of(C_SET_ZMODE));
        check(arg, f.set_zmode(v));
    }
    if (defined(arg, C_SET_ZVAR_CACHESIZE)) {
        const int32_t v = non_negative(C_SET_ZVAR_CACHESIZE);
        if (var.number < 0 || !var.z) cdf_error("no zvariable selected");
        need_variable(f, var, "no zvariable selected").cache_size = v;
    }
    if (defined(arg, C_SET_ZVARS_CACHESIZE)) f.z_vars_cache_size = non_negative(C_SET_ZVARS_CACHESIZE);

    if (c_data* out = output(arg, C_GET_ATTR_INFO)) {
        // No selection and a number without an attribute both end in the same message.
        const cdf::s_attribute* a = attr >= 0 ? f.attribute(attr) : nullptr;
        if (!a) cdf_error("no attribute selected");
        const cdf::s_entry_counts c = f.entry_counts(attr);
        // The order must match tags 16 to 21, which the loop below assigns by index.
        const int32_t values[6] = {c.num_g, c.num_r, c.num_z, c.max_g, c.max_r, c.max_z};
        s_scoped_cell cells[6];
        std::vector<std::pair<const char*, c_data*>> tags;
        for (int32_t i = 0; i < 6; ++i) {
            cells[i].cell.set_long(values[i]);
            tags.push_back({cdf_tag(16 + i), &cells[i].cell});
        }
        set_anonymous_struct(*out, tags);
    }
    if (c_data* out = output(arg, C_GET_CACHESIZE)) out->set_long(f.cache_size);
    if (c_data* out = output(arg, C_GET_COPYRIGHT)) out->set_string_cstr(cdf::lib_copyright());
    if (c_data* out = output(arg, C_GET_FILENAME)) {
        // The name without its extension, as the file was named to the library.
        std::string name = f.path();
        if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".cdf") == 0) name.resize(name.size() - 4);
        out->set_string(name.data(), uint32_t(name.size()));
    }
    if (c_data* out = output(arg, C_GET_FORMAT)) out->set_string_cstr(f.format() == 1 ? "SINGLE_FILE" : "MULTI_FILE");
    // On is reported as -1 and off as 0, as for GET_READONLY below.
    if (c_data* out = output(arg, C_GET_NEGTOPOSFP0)) out->set_long(f.neg_to_pos() ? -1 : 0);
    if (c_data* out = output(arg, C_GET_NUMATTRS)) {
        // Element 0 counts the attributes of global scope and element 1 those of variable scope.
        out->make_vector(LONG, 2, true);
        int32_t* p = static_cast<int32_t*>(out->address());
        p[0] = f.num_attrs_of_scope(cdf::GLOBAL_SCOPE);
        p[1] = f.num_attrs_of_scope(cdf::VARIABLE_SCOPE);
    }
    if (c_data* out = output(arg, C_GET_READONLY)) out->set_long(f.readonly() ? -1 : 0);
    if (c_data* out = output(arg, C_GET_RVAR_CACHESIZE)) {
        if (var.number < 0 || var.z) cdf_error("no rvariable selected");
        out->set_long(need_variable(f, var, "no rvariable selected").cache_size);
    }
    if (c_data* out = output(arg, C_GET_VAR_INFO)) {
        cdf::s_variable& v = need_variable(f, var, "no variable selected");
        int32_t records, entries;
        f.index_counts(v, records, entries);
        // In the order of tags 22 to 27. The second value is the larger of the last written record
        // and the last initially allocated one: with initial_recs 10 and max_rec 3 it is 9, while
        // the third stays 3.
        const int32_t values[6] = {v.blocking, std::max(v.max_rec, v.initial_recs - 1), v.max_rec,
                                   f.seen_max_rec(var.z), entries, records};
        s_scoped_cell cells[7];
        std::vector<std::pair<const char*, c_data*>> tags;
        for (int32_t i = 0; i < 6; ++i) {
            cells[i].cell.set_long(values[i]);
            tags.push_back({cdf_tag(22 + i), &cells[i].cell});
        }
        cdf_make_value(cells[6].cell, v.type, v.num_elems, true);
        // The library writes the pad value straight into the cell, so the widening to INT has to
        // come after this call.
        const int32_t s = f.get_pad(var.z, var.number, cdf_value_data(cells[6].cell));
        cdf_widen_sbyte(cells[6].cell);
        tags.push_back({cdf_tag(28), &cells[6].cell});
        // Checked before the output variable is replaced, so an error leaves it as it was, while a
        // warning still delivers the structure.
        check(arg, s);
        set_anonymous_struct(*out, tags);
    }
    if (c_data* out = output(arg, C_GET_ZMODE)) out->set_long(f.zmode());
    if (c_data* out = output(arg, C_GET_ZVAR_CACHESIZE)) {
        if (var.number < 0 || !var.z) cdf_error("no zvariable selected");
        out->set_long(need_variable(f, var, "no zvariable selected").cache_size);
    }
}

void sp_cdf_compression(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SP_CDF_COMPRESSION");
    cdf::c_cdf_file& f = cdf_id_arg(follow(arg.args[0]));
    if (!any_keyword(arg)) return;
    const s_cdf_var var = variable_of(arg, f, P_VARIABLE, P_ZVARIABLE);
    // Shared by both choices below; compression_choice resets it to -1 on entry, so the file's
    // level does not carry over to the variable.
    int32_t level;
    const int32_t file_type = compression_choice(arg, P_SET_COMPRESSION, P_SET_GZIP_LEVEL, level);
    // The file's compression is applied before the variable keywords are examined, so it stays in
    // force if one of those raises.
    if (file_type >= 0) check(arg, f.set_compression(file_type, level));
    const int32_t var_type = compression_choice(arg, P_SET_VAR_COMPRESSION, P_SET_VAR_GZIP_LEVEL, level);
    if (var_type >= 0) {
        need_variable(f, var, "no variable selected");
        check(arg, f.set_var_compression(var.z, var.number, var_type, level));
    }
    if (c_data* k = defined(arg, P_SET_VAR_BLOCKINGFACTOR)) {
        const int32_t v = value_of(*k, P_SET_VAR_BLOCKINGFACTOR);
        need_variable(f, var, "no variable selected");
        check(arg, f.set_blocking(var.z, var.number, v));
    }
    if (c_data* out = output(arg, P_GET_COMPRESSION)) out->set_long(f.compression());
    // A level is reported only for GZIP; for any other compression the answer is 0.
    if (c_data* out = output(arg, P_GET_GZIP_LEVEL))
        out->set_long(f.compression() == cdf::GZIP_COMPRESSION ? f.compression_level() : 0);
    if (c_data* out = output(arg, P_GET_VAR_COMPRESSION))
        out->set_long(need_variable(f, var, "no variable selected").compression);
    if (c_data* out = output(arg, P_GET_VAR_GZIP_LEVEL)) {
        const cdf::s_variable& v = need_variable(f, var, "no variable selected");
        out->set_long(v.compression == cdf::GZIP_COMPRESSION ? v.gzip_level : 0);
    }
    // Read after the SET part, so a blocking factor given in the same call is what comes back.
    if (c_data* out = output(arg, P_GET_VAR_BLOCKINGFACTOR))
        out->set_long(need_variable(f, var, "no variable selected").blocking);
}

}  // namespace tl
