/*
 * Writes, reads, describes, names, deletes, renames and copies netCDF attributes. Each routine
 * first settles its target, a file id with a variable id or NC_GLOBAL, and where the remaining
 * arguments start; att_target does this except in sf_ncdf_attcopy, which has two targets and
 * counts for itself. Writing chooses the stored type first and then brings the data into that
 * form, while reading asks for type and length first and then builds a cell to fit. Library
 * statuses go through ncdf_check.
 */
#include "formats/ncdf_attributes.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/value_conversions.h"
#include "core/byte_buffer.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "formats/format_args.h"
#include "formats/ncdf_frame.h"

#include <netcdf.h>

#include <vector>

namespace tl {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;


namespace {

// Slots in alphabetical order of the keywords, which is not the order of the type keywords;
// attput_type_slots translates between the two.
enum {
    KW_PUT_BYTE, KW_PUT_CHAR, KW_PUT_DOUBLE, KW_PUT_FLOAT, KW_PUT_GLOBAL, KW_PUT_INT64, KW_PUT_LENGTH,
    KW_PUT_LONG, KW_PUT_SHORT, KW_PUT_STRING, KW_PUT_UBYTE, KW_PUT_UINT64, KW_PUT_ULONG, KW_PUT_USHORT
};
// NCDF_ATTPUT's slots of the type keywords, in the keywords' fixed order.
constexpr int32_t attput_type_slots[ncdf_type_keyword_count] = {
    KW_PUT_BYTE,  KW_PUT_CHAR,   KW_PUT_SHORT, KW_PUT_LONG,   KW_PUT_FLOAT, KW_PUT_DOUBLE,
    KW_PUT_UBYTE, KW_PUT_USHORT, KW_PUT_ULONG, KW_PUT_UINT64, KW_PUT_INT64, KW_PUT_STRING};
// Type keywords UBYTE to INT64 need the netCDF-4 format.
constexpr int32_t first_netcdf4_keyword = 6;
// Both bounds index attput_type_slots and are not slots themselves. STRING, at 11, lies outside
// the range because classic files take it as text.
constexpr int32_t last_netcdf4_keyword = 10;

// The index counts from 0 while error positions count from 1, which is why callers pass next - 1
// here and next to the checks.
c_data& arg_at(c_arg& arg, int32_t i) { return follow(arg.args[i]); }

// The file, the variable (NC_GLOBAL without the variable argument) and the position of the first
// argument after it. With GLOBAL the larger count is too many, without it the smaller too few.
struct s_att_target {
    int32_t ncid = -1;
    int32_t varid = NC_GLOBAL;
    int32_t next = 2;  // position of the name
};

// `smaller` is the argument count with GLOBAL. For 3, four arguments with GLOBAL raise E_ARGMANY
// and three without it raise E_ARGFEW; other counts are not tested here. Without GLOBAL the
// variable sits at position 2 and the name moves to 3.
s_att_target att_target(c_arg& arg, int32_t smaller, bool global) {
    if (global && arg.n_args > smaller) raise_error(E_ARGMANY);
    if (!global && arg.n_args == smaller) raise_error(E_ARGFEW);
    s_att_target target;
    target.ncid = to_i4_strict(arg_at(arg, 0), 1);
    if (!global) {
        target.varid = ncdf_var_id_arg(target.ncid, arg_at(arg, 1), 2);
        target.next = 3;
    }
    return target;
}

// An attribute name: a STRING looked up, its stored name read back.
void att_name(int32_t ncid, int32_t varid, c_data& value, int32_t position, char* name) {
    // nc_inq_attname writes the name and its terminator, so the caller's buffer must hold
    // NC_MAX_NAME + 1 bytes.
    check_string(value, position);
    const int32_t number = ncdf_att_name_arg(ncid, value, varid, position);
    ncdf_check(nc_inq_attname(ncid, varid, number, name));
}

}  // namespace

void sp_ncdf_attput(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_NCDF_ATTPUT");
    const s_att_target target = att_target(arg, 3, flag(arg, KW_PUT_GLOBAL));
    const int32_t format = ncdf_file_format(target.ncid);
    c_data& name_cell = arg_at(arg, target.next - 1);
    check_string(name_cell, target.next);
    const int32_t value_position = target.next + 1;
    c_data& given = arg_at(arg, value_position - 1);
    require_defined(given, value_position);
    int64_t n = given.n_elements();

    const int32_t k = ncdf_type_keyword(arg, attput_type_slots);
    // A type keyword wins over the value's own type; k is negative when none is given.
    int x = k >= 0 ? ncdf_type_keywords[k].nc_type : engine_type_to_nc(given.type());

    s_scoped_cell converted;
    c_data* value = &given;
    bool zero_terminated = false;
    // Only the full netCDF-4 format takes this branch; its classic-model variant is handled with
    // the classic formats below.
    if (format == NC_FORMAT_NETCDF4) {
        if (x == NC_STRING && given.type() != STRING) {
            convert_to_type(given, STRING, converted.cell);
            value = &converted.cell;
        }
    } else if (x != NC_STRING) {
        // Tests keywords alone: a type that comes from the value itself is left for nc_put_att to
        // accept or refuse.
        if (k >= first_netcdf4_keyword && k <= last_netcdf4_keyword) raise_error_arg(E_INVTYPE, value_position);
    } else {
        // Classic formats hold no strings: a scalar becomes zero-terminated text.
        if (!given.is_scalar()) raise_error_arg(E_INVTYPE, value_position);
        if (given.type() != STRING) {
            convert_to_type(given, STRING, converted.cell);
            value = &converted.cell;
        }
        x = NC_CHAR;
        zero_terminated = true;
    }

    // Text as bytes.
    const bool text_bytes = value->type() == STRING && (x == NC_BYTE || x == NC_CHAR);
    s_scoped_cell bytes;
    // An array of strings has to become one block of bytes, and n then counts bytes instead of
    // strings. A single string is stored from its own text further down.
    if (text_bytes && n >= 2) {
        string_to_bytes(*value, bytes.cell);
        n = bytes.cell.n_elements();
    }

    // 0 stands for no limit, so LENGTH=0 or a negative LENGTH has no effect.
    int64_t limit = 0;
    if (c_data* length = keyword(arg, KW_PUT_LENGTH); is_defined(length)) limit = to_i8(*length);

    // `data` may point into texts, scratch, bytes or converted, so all of them have to live until
    // nc_put_att returns.
    std::vector<const char*> texts;
    s_byte_scratch scratch;
    const void* data = nullptr;
    int64_t stored = n;
    if (x == NC_STRING) {
        texts.resize(size_t(n));
        const auto* objects = static_cast<const c_string<32>*>(value->address());
        for (int64_t i = 0; i < n; ++i) texts[size_t(i)] = objects[i].text();
        data = texts.data();
    } else if (text_bytes) {
        if (n >= 2 && bytes.cell.is_defined()) {
            data = bytes.cell.address();
        } else {
            const c_string<32>* text = string_arg(*value, value_position);
            data = text->text();  // terminated: the zero byte is there to store
            // The text "abc" stores 3 bytes with the CHAR keyword, but 4 when a classic file turns
            // a string into text, as the terminator is then counted.
            stored = int64_t(text->length()) + (zero_terminated ? 1 : 0);
            // An empty string is stored as its single zero byte. With a LENGTH above 0 the size
            // stays 0, and the range test below raises.
            if (stored == 0 && limit <= 0) stored = 1;
        }
    } else {
        const int32_t t = ncdf_type_to_engine(x);
        // nc_put_att takes the memory as already being of the stored type and converts nothing, so
        // the value is converted here.
        data = data_as_type(*value, t, scratch.buffer, 0);
    }
    if (limit > 0) {
        // LENGTH can shorten but not extend: of 5 elements, LENGTH=3 stores the first three and
        // LENGTH=6 raises, since the library would read past the data.
        if (stored < limit) raise_error_arg(E_RANGE, -(KW_PUT_LENGTH + 1));
        stored = limit;
    }
    ncdf_check(nc_put_att(target.ncid, target.varid, string_arg(name_cell, target.next)->text(), nc_type(x),
                          size_t(stored), data));
}

void sp_ncdf_attget(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_NCDF_ATTGET");
    const s_att_target target = att_target(arg, 3, flag(arg, 0));
    char name[NC_MAX_NAME + 1] = {};
    att_name(target.ncid, target.varid, arg_at(arg, target.next - 1), target.next, name);
    c_data& out = arg_at(arg, target.next);
    nc_type type = NC_NAT;
    size_t length = 0;
    ncdf_check(nc_inq_att(target.ncid, target.varid, name, &type, &length));
    // The value is made apart from the output variable, which a refused read leaves as it was.
    s_scoped_cell value;
    if (type == NC_STRING) {
        if (length == 0) {
            out.set_empty_string();  // no string to take the first from
            return;
        }
        // The library allocates each string and stores its pointer here; nc_free_string must
        // release them on every way out once the read has succeeded.
        std::vector<char*> texts(length, nullptr);
        ncdf_check(nc_get_att(target.ncid, target.varid, name, texts.data()));
        // Making the cell can throw, and the library's strings would then leak without this
        // handler.
        try {
            // One string gives a scalar, two or more a vector; a null entry reads as an empty
            // string in both cases.
            if (length < 2) {
                value.cell.set_string_cstr(texts[0] ? texts[0] : "");
            } else {
                value.cell.make_vector(STRING, int64_t(length), false);
                auto* objects = static_cast<c_string<32>*>(value.cell.address());
                for (size_t i = 0; i < length; ++i) objects[i].assign_cstr(texts[i] ? texts[i] : "");
            }
        } catch (...) {
            nc_free_string(length, texts.data());
            throw;
        }
        nc_free_string(length, texts.data());
        out.move(value.cell);
        return;
    }
    // nc_get_att writes `length` elements of the file's type with no bound of its own, so the cell
    // must be made for exactly this type and length first.
    ncdf_make_att_result(value.cell, type, int64_t(length));
    ncdf_check(nc_get_att(target.ncid, target.varid, name, value.cell.address()));
    out.move(value.cell);
}

void sf_ncdf_attinq(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_NCDF_ATTINQ");
    const s_att_target target = att_target(arg, 2, flag(arg, 0));
    const char* name = string_arg(arg_at(arg, target.next - 1), target.next)->text();
    nc_type type = NC_NAT;
    size_t length = 0;
    // Only type and length are asked for; the attribute's data is not read.
    ncdf_check(nc_inq_att(target.ncid, target.varid, name, &type, &length));
    s_scoped_cell values[2];
    values[0].cell.set_string_cstr(ncdf_type_name(type));
    values[1].cell.set_long(int32_t(length));
    ncdf_make_struct(*arg.result, {{0, &values[0].cell}, {1, &values[1].cell}});
}

void sf_ncdf_attname(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_NCDF_ATTNAME");
    const s_att_target target = att_target(arg, 2, flag(arg, 0));
    const int32_t number = to_i4_strict(arg_at(arg, target.next - 1), target.next);
    char name[NC_MAX_NAME + 1] = {};
    // Attribute numbers count from 0, and one out of range fails in the library.
    ncdf_check(nc_inq_attname(target.ncid, target.varid, number, name));
    arg.result->set_string_cstr(name);
}

void sp_ncdf_attdel(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_NCDF_ATTDEL");
    const s_att_target target = att_target(arg, 2, flag(arg, 0));
    c_data& name = arg_at(arg, target.next - 1);
    check_string(name, target.next);
    ncdf_check(nc_del_att(target.ncid, target.varid, string_arg(name, target.next)->text()));
}

void sp_ncdf_attrename(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_NCDF_ATTRENAME");
    const s_att_target target = att_target(arg, 3, flag(arg, 0));
    char name[NC_MAX_NAME + 1] = {};
    // The old name is looked up and read back first, so a missing attribute raises before the new
    // name is looked at.
    att_name(target.ncid, target.varid, arg_at(arg, target.next - 1), target.next, name);
    const char* new_name = string_arg(arg_at(arg, target.next), target.next + 1)->text();
    ncdf_check(nc_rename_att(target.ncid, target.varid, name, new_name));
}

void sf_ncdf_attcopy(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_NCDF_ATTCOPY");
    const int32_t ncid_in = to_i4_strict(arg_at(arg, 0), 1);
    const bool in_global = flag(arg, 0), out_global = flag(arg, 1);
    // Five arguments in full: input file, input variable, name, output file, output variable. Each
    // global flag takes one variable away. The count must be exact before p walks over them: with
    // in_global alone it is 4, with the name at 2, the output file at 3 and its variable at 4.
    const int32_t expected = 5 - (in_global ? 1 : 0) - (out_global ? 1 : 0);
    if (arg.n_args < expected) raise_error(E_ARGFEW);
    if (arg.n_args > expected) raise_error(E_ARGMANY);
    int32_t p = 2;  // the next argument's position
    const int32_t var_in = in_global ? NC_GLOBAL : ncdf_var_id_arg(ncid_in, arg_at(arg, p - 1), p);
    if (!in_global) ++p;
    const int32_t name_position = p++;
    const int32_t ncid_out = to_i4_strict(arg_at(arg, p - 1), p);
    ++p;
    const int32_t var_out = out_global ? NC_GLOBAL : ncdf_var_id_arg(ncid_out, arg_at(arg, p - 1), p);
    c_data& name_cell = arg_at(arg, name_position - 1);
    check_string(name_cell, name_position);
    const char* name = string_arg(name_cell, name_position)->text();
    ncdf_check(nc_copy_att(ncid_in, var_in, name, ncid_out, var_out));
    // The result is the attribute's number in the target, which can differ from its number in the
    // source, so it is looked up after the copy.
    int number = -1;
    ncdf_check(nc_inq_attid(ncid_out, var_out, name, &number));
    arg.result->set_long(number);
}

}  // namespace tl
