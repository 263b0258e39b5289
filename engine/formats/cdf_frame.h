// What the CDF_* routines share: the open identifiers, the status check, variable and attribute
// lookup, the type mappings, the cells that receive data, the result tag names and the hook.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;
class c_data;
class c_session;

namespace cdf {
class c_cdf_file;
}

// Every CDF error and the module's own checks: error 16 with a text.
[[noreturn]] void cdf_error(const char* text);
// The open CDF of argument 1 (numeric scalar converted to ULONG64), else "invalid CDF id".
cdf::c_cdf_file& cdf_id_arg(c_data& value, uint64_t* id_out = nullptr);
int64_t cdf_id_index(uint64_t id);
void cdf_track_id(uint64_t id, cdf::c_cdf_file* file);
// Removes the identifier and hands its file over (null when absent).
cdf::c_cdf_file* cdf_forget_id(uint64_t id);
// A status below CDF_WARN raises error 16 with its text; others are printed as a warning.
void cdf_check_status(c_arg& arg, int32_t status);

// A STRING value names a variable (rVariable first, then zVariable); a number is an rVariable
// unless ZVARIABLE is set.
struct s_cdf_var {
    int32_t number;
    bool z;
};
s_cdf_var cdf_variable_number(c_arg& arg, cdf::c_cdf_file& file, c_data& value, c_data* zvariable, int32_t position);
int32_t cdf_attribute_number(c_arg& arg, cdf::c_cdf_file& file, c_data& value, int32_t position);

int32_t cdf_type_to_engine(int32_t cdf_type, bool as_text);
int32_t engine_type_to_cdf(int32_t engine_type);
const char* cdf_type_name(int32_t cdf_type);
// A cell for n elements of one entry or value: a STRING of n blanks for text, else a scalar
// (n < 2) or a vector.
void cdf_make_value(c_data& cell, int32_t cdf_type, int64_t n, bool as_text);
// Where the library's bytes of a cell go (the string's text for a STRING).
void* cdf_value_data(c_data& cell);
void cdf_make_hyper_result(c_data& cell, int32_t cdf_type, int64_t per_value, uint32_t n, const int64_t* extents);
void cdf_widen_sbyte(c_data& cell);

// The interned tag names of the result structures.
enum e_cdf_tag : int32_t {
#define TL_CDF_TAG(index, name) CDF_TAG_##name##_##index = index,
#include "formats/cdf_tags.def"
#undef TL_CDF_TAG
};
const char* cdf_tag(int32_t index);
void cdf_intern_tags();
void cdf_module_hook(c_session& session, int32_t mode);
// Closes (writes) every open CDF: session reset and session end.
void cdf_close_all();

}  // namespace tl
