/*
 * Connects the attribute routines of the language to the CDF file object. Arguments are resolved
 * in steps: the file id, then the attribute, then the entry, which is a plain number or a variable
 * depending on the attribute's scope. The file object does the reading or changing, and a status
 * other than CDF_OK goes to cdf_check_status, except that CDF_ATTEXISTS answers 0 for an attribute
 * name it cannot find. Nothing is kept here between calls.
 */
#include "formats/cdf_attributes.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "formats/cdf/cdf_file.h"
#include "formats/cdf_frame.h"
#include "formats/format_args.h"

#include <cstring>
#include <string>
#include <vector>

namespace tl {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;


namespace {

// CDF_ATTPUT's type keywords: the type stored and the engine types each accepts.
struct s_put_type {
    int32_t cdf_type;
    int32_t accepts[3];
};
// Fills the unused places of an accepts list.
constexpr int32_t NONE = -1;
// Indexed by keyword number, so the rows must stay in the order of CDF_ATTPUT's keyword list. Two
// types appear twice because two keywords store the same type.
constexpr s_put_type put_types[17] = {
    {cdf::CDF_BYTE, {BYTE, SBYTE, NONE}},   {cdf::CDF_CHAR, {STRING, NONE, NONE}},
    {cdf::CDF_DOUBLE, {DOUBLE, NONE, NONE}}, {cdf::CDF_EPOCH, {DOUBLE, LONG64, DCOMPLEX}},
    {cdf::CDF_FLOAT, {FLOAT, NONE, NONE}},   {cdf::CDF_INT1, {BYTE, SBYTE, NONE}},
    {cdf::CDF_INT2, {INT, NONE, NONE}},      {cdf::CDF_INT4, {LONG, NONE, NONE}},
    {cdf::CDF_INT8, {LONG64, NONE, NONE}},   {cdf::CDF_EPOCH16, {DCOMPLEX, NONE, NONE}},
    {cdf::CDF_FLOAT, {FLOAT, NONE, NONE}},   {cdf::CDF_DOUBLE, {DOUBLE, NONE, NONE}},
    {cdf::CDF_TIME_TT2000, {LONG64, NONE, NONE}}, {cdf::CDF_UCHAR, {STRING, NONE, NONE}},
    {cdf::CDF_UINT1, {BYTE, SBYTE, NONE}},  {cdf::CDF_UINT2, {UINT, NONE, NONE}},
    {cdf::CDF_UINT4, {ULONG, NONE, NONE}},
};
// The keyword that follows the 17 type keywords. It is left out of the exclusive choice, so it can
// be combined with any of them.
constexpr int32_t ATTPUT_ZVARIABLE = 17;

std::string text_of(c_data& value, int32_t position) {
    const c_string<32>* s = require_name(value, position);
    return std::string(s->text(), s->length());
}

// The attribute of argument 2 and its scope.
struct s_attr_target {
    cdf::c_cdf_file* file;
    int32_t number;
    const cdf::s_attribute* attr;
};

// Resolves the first two arguments for the routines that need an existing attribute. Callers read
// attr without testing it, so the status call for NO_SUCH_ATTR must not come back here.
s_attr_target attr_of(c_arg& arg) {
    s_attr_target t;
    t.file = &cdf_id_arg(follow(arg.args[0]));
    t.number = cdf_attribute_number(arg, *t.file, follow(arg.args[1]), 2);
    t.attr = t.file->attribute(t.number);
    if (!t.attr) cdf_check_status(arg, cdf::NO_SUCH_ATTR);
    return t;
}

// The entry of argument 3: a number (global) or a variable (variable scope).
struct s_entry_ref {
    int32_t number;
    bool z;
};

// The attribute's scope decides how argument 3 is read. For a global attribute, 4 means entry 4
// and the zvariable keyword is not looked at. For a variable attribute the same 4 goes to the
// variable lookup, which also settles whether the entry belongs to a z variable.
s_entry_ref entry_of(c_arg& arg, const s_attr_target& t, c_data* zvariable) {
    c_data& e = follow(arg.args[2]);
    if (t.attr->scope == cdf::GLOBAL_SCOPE) return {to_i4_strict(e, 3), false};
    const s_cdf_var v = cdf_variable_number(arg, *t.file, e, zvariable, 3);
    return {v.number, v.z};
}

}  // namespace

void sf_cdf_attcreate(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SF_CDF_ATTCREATE");
    const std::string name = text_of(follow(arg.args[1]), 2);
    cdf::c_cdf_file& f = cdf_id_arg(follow(arg.args[0]));
    // Only the second keyword gives variable scope; with neither keyword the attribute is global.
    const int32_t s_scope =
        routine_args::exclusive_keyword_pair(arg, 0, 1) == 2 ? cdf::VARIABLE_SCOPE : cdf::GLOBAL_SCOPE;
    int32_t number = -1;
    const int32_t s = f.create_attr(name, s_scope, number);
    if (s != cdf::CDF_OK) cdf_check_status(arg, s);
    arg.result->set_long(number);
}

void sf_cdf_attnum(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SF_CDF_ATTNUM");
    const std::string name = text_of(follow(arg.args[1]), 2);
    cdf::c_cdf_file& f = cdf_id_arg(follow(arg.args[0]));
    int32_t number = -1;
    const int32_t s = f.attr_number(name, number);
    if (s != cdf::CDF_OK) cdf_check_status(arg, s);
    arg.result->set_long(number);
}

void sf_cdf_attexists(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SF_CDF_ATTEXISTS");
    cdf::c_cdf_file& f = cdf_id_arg(follow(arg.args[0]));
    c_data& a = follow(arg.args[1]);
    int32_t number = -1;
    // A defined string is looked up as a name, and a failed lookup is the answer 0, not an error.
    // Anything else must convert to an attribute number.
    if (a.type() == STRING && a.is_defined()) {
        const c_string<32>* name = string_arg(a, 2);
        if (f.attr_number(std::string(name->text(), name->length()), number) != cdf::CDF_OK) {
            arg.result->set_long(0);
            return;
        }
    } else {
        number = to_i4_strict(a, 2);
    }
    const cdf::s_attribute* attr = f.attribute(number);
    if (!attr) {
        arg.result->set_long(0);
        return;
    }
    // Without an entry argument the question is only whether the attribute exists.
    if (arg.n_args < 3) {
        arg.result->set_long(1);
        return;
    }
    const s_entry_ref e = entry_of(arg, {&f, number, attr}, keyword(arg, 0));
    arg.result->set_long(f.entry(number, e.z, e.number) ? 1 : 0);
}

void sp_cdf_attinq(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SP_CDF_ATTINQ");
    const s_attr_target t = attr_of(arg);
    const bool variable = t.attr->scope == cdf::VARIABLE_SCOPE;
    const cdf::s_entry_counts c = t.file->entry_counts(t.number);
    follow(arg.args[2]).set_string(t.attr->name.data(), uint32_t(t.attr->name.size()));
    follow(arg.args[3]).set_string_cstr(variable ? "VARIABLE_SCOPE" : "GLOBAL_SCOPE");
    // A variable attribute reports its highest r entry here and its highest z entry in the
    // optional sixth argument. A global one reports its highest global entry, and the sixth
    // argument becomes 0.
    follow(arg.args[4]).set_long(variable ? c.max_r : c.max_g);
    if (arg.n_args > 5) follow(arg.args[5]).set_long(variable ? c.max_z : 0);
}

void sp_cdf_attrename(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SP_CDF_ATTRENAME");
    // The new name is checked before the file and attribute are looked up, so a bad name is
    // reported first.
    const std::string name = text_of(follow(arg.args[2]), 3);
    const s_attr_target t = attr_of(arg);
    const int32_t s = t.file->rename_attr(t.number, name);
    if (s != cdf::CDF_OK) cdf_check_status(arg, s);
}

void sp_cdf_attdelete(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SP_CDF_ATTDELETE");
    const s_attr_target t = attr_of(arg);
    // A third argument limits the deletion to one entry.
    if (arg.n_args > 2) {
        const s_entry_ref e = entry_of(arg, t, keyword(arg, 0));
        const int32_t s = t.file->delete_entry(t.number, e.z, e.number);
        if (s != cdf::CDF_OK) cdf_check_status(arg, s);
        return;
    }
    // Every entry of the attribute; the attribute itself stays.
    for (const bool z : {false, true})
        for (const int32_t n : t.file->entry_numbers(t.number, z)) {
            // The round with z false also covers global entries, because entry_of gives those z
            // false. Entries deleted before a failing one are not put back.
            const int32_t s = t.file->delete_entry(t.number, z, n);
            if (s != cdf::CDF_OK) cdf_check_status(arg, s);
        }
}

void sp_cdf_attput(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SP_CDF_ATTPUT");
    c_data& value = follow(arg.args[3]);
    require_defined(value, 4);
    check_num_or_string(value, 4);
    // The value's own type decides what is stored unless a type keyword overrides it below.
    int32_t type = engine_type_to_cdf(value.type());
    int32_t slots[17];
    for (int32_t i = 0; i < 17; ++i) slots[i] = i;
    const int32_t chosen = routine_args::exclusive_keyword(arg, slots);
    if (chosen >= 0) {
        const s_put_type& p = put_types[chosen];
        int32_t accepted = -1;
        for (int32_t i = 0; i < 3; ++i)
            if (p.accepts[i] == value.type()) accepted = i;
        // A keyword does not convert the data: the value must already have one of the engine types
        // listed for it, because its bytes are handed over as they are.
        if (accepted < 0) raise_error_arg(E_INVTYPE, 4);
        type = p.cdf_type;
        // The CDF_EPOCH keyword covers three time types, and the value's type selects one: LONG64
        // is stored as CDF_TIME_TT2000, DCOMPLEX as CDF_EPOCH16 and DOUBLE as CDF_EPOCH.
        if (type == cdf::CDF_EPOCH)
            type = value.type() == LONG64 ? cdf::CDF_TIME_TT2000 : value.type() == DCOMPLEX ? cdf::CDF_EPOCH16 : type;
    }
    const s_attr_target t = attr_of(arg);
    const void* data;
    int32_t count;
    // For a string the count is its length in characters, so "abc" makes one entry of 3 elements.
    // For numbers it is the number of values in a scalar or vector.
    if (value.type() == STRING) {
        if (value.is_array()) cdf_error("string array not allowed");
        data = value.string_object()->text();
        count = int32_t(value.string_object()->length());
    } else {
        if (value.is_array() && value.dims->n_dims > 1) cdf_error("multi-dimensional array not allowed");
        data = value.address();
        count = int32_t(value.n_elements());
    }
    const s_entry_ref e = entry_of(arg, t, keyword(arg, ATTPUT_ZVARIABLE));
    const int32_t s = t.file->put_entry(t.number, e.z, e.number, type, count, data);
    if (s != cdf::CDF_OK) cdf_check_status(arg, s);
}

void sp_cdf_attget(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SP_CDF_ATTGET");
    const s_attr_target t = attr_of(arg);
    // Rejects a non-numeric entry number before entry_of converts it. With variable scope the
    // argument may also be a variable's name, so it is not checked here.
    if (t.attr->scope == cdf::GLOBAL_SCOPE) check_numeric(follow(arg.args[2]), 3);
    const s_entry_ref e = entry_of(arg, t, keyword(arg, 1));
    const cdf::s_entry* entry = t.file->entry(t.number, e.z, e.number);
    if (!entry) cdf_check_status(arg, cdf::NO_SUCH_ENTRY);
    c_data& out = follow(arg.args[3]);
    c_data value;
    cdf_make_value(value, entry->type, entry->num_elems, true);
    // The cell was built from the entry's type and element count, so its storage must match the
    // entry's bytes. The widening below works on the filled cell and has to follow this copy.
    std::memcpy(cdf_value_data(value), entry->value.data(), entry->value.size());
    cdf_widen_sbyte(value);
    // Drops a single closing zero byte: 5 stored characters ending in zero come back as 4. Further
    // zeros before it stay.
    if (value.type() == STRING && entry->num_elems > 0 && entry->value[size_t(entry->num_elems - 1)] == 0)
        value.string_object()->erase(uint32_t(entry->num_elems - 1), 1);
    out.move(value);
    // Names the type stored in the file, which the returned value alone cannot show: CDF_CHAR and
    // CDF_UCHAR, for instance, both take strings.
    if (c_data* ty = keyword(arg, 0)) ty->set_string_cstr(cdf_type_name(entry->type));
}

}  // namespace tl
