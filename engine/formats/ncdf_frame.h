// What every NCDF routine shares: library statuses as errors, dimensions, variables and
// attributes given by name or number, the netCDF type tables, the cells that receive library data,
// the tag names of the result structures and the module's session hook. The library's own header
// stays inside the ncdf_*.cpp files: its include guard and type names clash with HDF4's.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace tl {

class c_arg;
class c_data;
class c_error;
class c_session;

// ---- errors ----

// error becomes code 94 E_NETCDF with the text (at most 255 characters).
void ncdf_error(c_error& error, const char* text);
// Raises ncdf_error of the text.
[[noreturn]] void raise_ncdf_error(const char* text);
// Raises error 94 with the library's text of the status.
[[noreturn]] void throw_ncdf_error(int status);
// A non-zero status raised with throw_ncdf_error.
inline void ncdf_check(int status) {
    if (status != 0) throw_ncdf_error(status);
}

// ---- identifiers ----

// The file's format code.
int32_t ncdf_file_format(int32_t ncid);
// A STRING value is a name looked up in the library, anything else the identifier itself.
int32_t ncdf_dim_id_arg(int32_t ncid, c_data& value, int32_t position);
int32_t ncdf_var_id_arg(int32_t ncid, c_data& value, int32_t position);
int32_t ncdf_att_name_arg(int32_t ncid, c_data& value, int32_t varid, int32_t position);

// ---- types ----

inline constexpr int32_t ncdf_type_count = 13;  // NC_NAT to NC_STRING
// Codes above 12 raise error 94 "unknown type".
int32_t ncdf_type_to_engine(int32_t nc_type);
const char* ncdf_type_name(int32_t nc_type);
// NCDF_VARINQ's DATATYPE text.
const char* ncdf_varinq_type_text(int32_t nc_type);
// Complex, structure and heap types raise error 94 "type not supported".
int32_t engine_type_to_nc(int32_t engine_type);

// The type keywords of NCDF_ATTPUT and NCDF_VARDEF in their fixed order.
inline constexpr int32_t ncdf_type_keyword_count = 12;
struct s_ncdf_type_keyword {
    const char* name;
    int32_t nc_type;
};
extern const s_ncdf_type_keyword ncdf_type_keywords[ncdf_type_keyword_count];
// The index (in the fixed order) of the one type keyword set, -1 when none; two raise E_KEYCOMB.
// slots[k] is the routine's keyword slot of type keyword k.
int32_t ncdf_type_keyword(c_arg& arg, const int32_t* slots);

// ---- result cells ----

// The cell for n values of a variable: a zero scalar of the engine type when n < 2, else an array
// of those extents (engine order, trailing extents of 1 dropped); numbers left for the read.
void ncdf_make_var_result(c_data& cell, int32_t nc_type, int64_t n, uint32_t n_extents, const int64_t* extents);
// The cell for an attribute's n values: a zero scalar when n < 2, else a vector.
void ncdf_make_att_result(c_data& cell, int32_t nc_type, int64_t n);
// out becomes an anonymous structure of these (tag index, value) pairs, in order.
void ncdf_make_struct(c_data& out, const std::vector<std::pair<int32_t, c_data*>>& tags);
// A list of identifiers: count first (null list), then a LONG array filled; none gives -1.
// ask(count, list) is one library call returning its status.
template <typename F>
void ncdf_id_list(c_data& result, F ask);
void ncdf_id_list_result(c_data& result, int32_t count, int32_t** storage);

// ---- module ----

inline constexpr int32_t ncdf_tag_count = 11;
extern const char* ncdf_tag_names[ncdf_tag_count];
void init_ncdf_tags();
// The session's entry: mode 0 at its start, 1 at every reset; either interns the tag names and
// nothing else, so a reset leaves every file open.
void ncdf_module_hook(c_session& session, int32_t mode);
// The files NCDF_OPEN and NCDF_CREATE returned, kept only to close them when the session ends:
// a classic file's record count and a netCDF-4 file's metadata are written at close.
void ncdf_remember_file(int32_t ncid);
void ncdf_forget_file(int32_t ncid);
const std::vector<int32_t>& ncdf_open_files();
void ncdf_close_files();

template <typename F>
void ncdf_id_list(c_data& result, F ask) {
    int count = 0;
    ncdf_check(ask(&count, nullptr));
    int32_t* storage = nullptr;
    ncdf_id_list_result(result, count, &storage);
    if (storage) ncdf_check(ask(&count, storage));
}

}  // namespace tl
