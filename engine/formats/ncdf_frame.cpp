/*
 * Turns library statuses, names and type codes into the engine's errors, identifiers and result
 * cells for the NCDF routines. Lookups go through ncdf_check, so a failed one is thrown rather
 * than returned as a number. Two constant tables map netCDF type codes to engine types and tag
 * indexes to texts; the tag texts become usable names only once init_ncdf_tags has run from the
 * module hook. The other shared state is the list of open file ids, which ncdf_close_files closes
 * and empties.
 */
#include "formats/ncdf_frame.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/symbol_table.h"
#include "core/type_table.h"
#include "exec/routine_args.h"
#include "formats/format_args.h"
#include "session/module_hooks.h"
#include "system/result_struct.h"

#include <netcdf.h>

#include <algorithm>
#include <cstring>

namespace tl {

namespace {

// A row carries no type code of its own: its place in the table is the code.
struct s_ncdf_type_row {
    int32_t engine_type;
    const char* name;
    const char* varinq_text;
};

constexpr s_ncdf_type_row ncdf_types[ncdf_type_count] = {
#define TL_NCDF_TYPE(code, engine, name, varinq) {engine, name, varinq},
#include "formats/ncdf_types.def"
#undef TL_NCDF_TYPE
};

constexpr const char* ncdf_tag_texts[ncdf_tag_count] = {
#define TL_NCDF_TAG(index, name) name,
#include "formats/ncdf_tags.def"
#undef TL_NCDF_TAG
};

// type_row indexes the table with the library's own codes, so the rows must run from NC_NAT at 0
// to NC_STRING in the last place. A library numbered otherwise stops the build here.
static_assert(NC_STRING == ncdf_type_count - 1 && NC_NAT == 0);

bool tags_filled = false;
std::vector<int32_t> open_files;

const s_ncdf_type_row& type_row(int32_t nc_type) {
    // User-defined netCDF-4 types have ids past NC_STRING and end here instead of reading beyond
    // the table.
    if (nc_type < 0 || nc_type >= ncdf_type_count) raise_ncdf_error("unknown type");
    return ncdf_types[nc_type];
}

// The hook is an entry of the session's module hooks from the moment the library is loaded.
[[maybe_unused]] const bool hooks_installed = [] {
    module_hooks.ncdf_module = ncdf_module_hook;
    module_hooks.ncdf_close_files = ncdf_close_files;
    return true;
}();

}  // namespace

const char* ncdf_tag_names[ncdf_tag_count] = {"", "", "", "", "", "", "", "", "", "", ""};

const s_ncdf_type_keyword ncdf_type_keywords[ncdf_type_keyword_count] = {
#define TL_NCDF_TYPE_KEYWORD(name, code) {name, code},
#include "formats/ncdf_type_keywords.def"
#undef TL_NCDF_TYPE_KEYWORD
};

// ---- errors ----

void ncdf_error(c_error& error, const char* text) { error.init_text(E_NETCDF, text); }

void raise_ncdf_error(const char* text) {
    c_error error;
    ncdf_error(error, text);
    throw error;
}

void throw_ncdf_error(int status) { raise_ncdf_error(nc_strerror(status)); }

// ---- identifiers ----

int32_t ncdf_file_format(int32_t ncid) {
    int format = 0;
    ncdf_check(nc_inq_format(ncid, &format));
    return format;
}

// A number is returned without asking the file whether it has such a dimension, so a wrong one
// shows only in the caller's next library call. The same holds for variables and attributes below.
int32_t ncdf_dim_id_arg(int32_t ncid, c_data& value, int32_t position) {
    if (value.type() != STRING) return to_i4_strict(value, position);
    int id = -1;
    ncdf_check(nc_inq_dimid(ncid, string_arg(value, position)->text(), &id));
    return id;
}

int32_t ncdf_var_id_arg(int32_t ncid, c_data& value, int32_t position) {
    if (value.type() != STRING) return to_i4_strict(value, position);
    int id = -1;
    ncdf_check(nc_inq_varid(ncid, string_arg(value, position)->text(), &id));
    return id;
}

int32_t ncdf_att_name_arg(int32_t ncid, c_data& value, int32_t varid, int32_t position) {
    if (value.type() != STRING) return to_i4_strict(value, position);
    int number = -1;
    ncdf_check(nc_inq_attid(ncid, varid, string_arg(value, position)->text(), &number));
    return number;
}

// ---- types ----

int32_t ncdf_type_to_engine(int32_t nc_type) { return type_row(nc_type).engine_type; }
const char* ncdf_type_name(int32_t nc_type) { return type_row(nc_type).name; }
const char* ncdf_varinq_type_text(int32_t nc_type) { return type_row(nc_type).varinq_text; }

// NC_CHAR and NC_UBYTE are never returned, so a caller that wants either has to choose it another
// way.
int32_t engine_type_to_nc(int32_t engine_type) {
    switch (engine_type) {
    case BYTE:
    case SBYTE: return NC_BYTE;
    case UINT: return NC_USHORT;
    case INT: return NC_SHORT;
    case ULONG: return NC_UINT;
    case LONG: return NC_INT;
    case FLOAT: return NC_FLOAT;
    case DOUBLE: return NC_DOUBLE;
    case ULONG64: return NC_UINT64;
    case LONG64: return NC_INT64;
    case STRING: return NC_STRING;
    default: raise_ncdf_error("type not supported");
    }
}

// The scan goes on after the first hit, because a second keyword has to be found and reported:
// with k = 1 and k = 4 set, chosen is 1 when the loop reaches 4, and the error names both.
int32_t ncdf_type_keyword(c_arg& arg, const int32_t* slots) {
    int32_t chosen = -1;
    for (int32_t k = 0; k < ncdf_type_keyword_count; ++k) {
        if (!routine_args::flag(arg, slots[k])) continue;
        if (chosen >= 0) raise_keyword_clash(ncdf_type_keywords[chosen].name, ncdf_type_keywords[k].name);
        chosen = k;
    }
    return chosen;
}

// ---- result cells ----

void ncdf_make_var_result(c_data& cell, int32_t nc_type, int64_t n, uint32_t n_extents, const int64_t* extents) {
    const int32_t type = ncdf_type_to_engine(nc_type);
    // Both an empty variable and a single value take this way out. The extents are not read then,
    // so a caller with n = 1 may pass null.
    if (n < 2) {
        cell.set_scalar_zero(type);
        return;
    }
    // Extents {5, 1} give a vector of 5, while {1, 5} keep both dimensions.
    cell.make_array_extents(type, count_without_trailing_ones(n_extents, extents), extents, type == STRING ? false : true);
}

void ncdf_make_att_result(c_data& cell, int32_t nc_type, int64_t n) {
    const int32_t type = ncdf_type_to_engine(nc_type);
    if (n < 2)
        cell.set_scalar_zero(type);
    else
        cell.make_vector(type, n, type == STRING ? false : true);
}

// The names are read at the moment of the call, so init_ncdf_tags has to run before the first
// structure is made.
void ncdf_make_struct(c_data& out, const std::vector<std::pair<int32_t, c_data*>>& tags) {
    std::vector<s_result_tag> named;
    named.reserve(tags.size());
    for (const auto& [index, value] : tags) named.push_back({ncdf_tag_names[index], value});
    make_result_struct(out, named);
}

void ncdf_id_list_result(c_data& result, int32_t count, int32_t** storage) {
    *storage = nullptr;
    // The storage pointer stays null here, which tells ncdf_id_list to skip its second library
    // call.
    if (count <= 0) {
        result.set_long(-1);
        return;
    }
    result.make_vector(LONG, count, false);
    *storage = static_cast<int32_t*>(result.address());
}

// ---- module ----

void init_ncdf_tags() {
    // The hook calls this at every reset too; the flag keeps the names from being interned again.
    if (tags_filled) return;
    tags_filled = true;
    for (int32_t i = 0; i < ncdf_tag_count; ++i) ncdf_tag_names[i] = global_symbols->intern_cstr(ncdf_tag_texts[i], true);
}

void ncdf_module_hook(c_session&, int32_t) { init_ncdf_tags(); }

void ncdf_remember_file(int32_t ncid) { open_files.push_back(ncid); }

// An id that was not remembered is ignored. One left in the list after its file was closed would
// be closed a second time by ncdf_close_files.
void ncdf_forget_file(int32_t ncid) {
    auto at = std::find(open_files.begin(), open_files.end(), ncid);
    if (at != open_files.end()) open_files.erase(at);
}

const std::vector<int32_t>& ncdf_open_files() { return open_files; }

// A file that fails to close does not keep the later ones from being closed, and the emptied list
// makes a second call do nothing.
void ncdf_close_files() {
    for (int32_t ncid : open_files) nc_close(ncid);  // the status no longer reaches anyone
    open_files.clear();
}

}  // namespace tl
