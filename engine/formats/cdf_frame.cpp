/*
 * Keeps the table of open CDF files and the helpers that the CDF routines build on. An identifier
 * enters the table through cdf_track_id, is resolved by cdf_id_arg, and leaves through
 * cdf_forget_id, which passes ownership to its caller, or through cdf_close_all. The other helpers
 * turn names into variable and attribute numbers, map types between the library and the engine,
 * and shape the cells that receive data. The table and the tag names are shared by the whole
 * process, and the module hook fills in the tags and clears the table.
 */
#include "formats/cdf_frame.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/symbol_table.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "formats/cdf/cdf_file.h"
#include "session/module_hooks.h"
#include "session/session_services.h"

#include <cstring>
#include <string>
#include <vector>

namespace tl {

namespace {

// A row owns its file, though only through a plain pointer: dropping a row without deleting or
// handing over the file would leak it.
struct s_open_cdf {
    uint64_t id;
    cdf::c_cdf_file* file;
};
std::vector<s_open_cdf> cdf_open_ids;

// One slot for each row of cdf_tags.def. cdf_intern_tags must have run before a name from here is
// used.
const char* cdf_tag_names[] = {
#define TL_CDF_TAG(index, name) "",
#include "formats/cdf_tags.def"
#undef TL_CDF_TAG
};
bool tags_interned = false;

struct s_type_name {
    int32_t code;
    const char* name;
};
constexpr s_type_name type_names[] = {
#define TL_CDF_TYPE(name, code, size, pad) {code, #name},
#include "formats/cdf/cdf_types.def"
#undef TL_CDF_TYPE
};

// The constant exists only so that its initialiser runs when the module is loaded and installs the
// hook, with no explicit call.
[[maybe_unused]] const bool hook_installed = [] {
    module_hooks.cdf_data_files = cdf_module_hook;
    return true;
}();

}  // namespace

void cdf_error(const char* text) { raise_error_text(E_CDF, text); }

// A linear search; -1 means that the identifier is not open.
int64_t cdf_id_index(uint64_t id) {
    for (size_t i = 0; i < cdf_open_ids.size(); ++i)
        if (cdf_open_ids[i].id == id) return int64_t(i);
    return -1;
}

// An identifier that is already present is ignored and keeps its first file.
void cdf_track_id(uint64_t id, cdf::c_cdf_file* file) {
    if (cdf_id_index(id) < 0) {
        // Growth is by half plus 32: an empty table asks for room for 32 rows, and a full one of
        // 32 asks for 80.
        if (cdf_open_ids.size() == cdf_open_ids.capacity())
            cdf_open_ids.reserve(cdf_open_ids.size() + cdf_open_ids.size() / 2 + 32);
        cdf_open_ids.push_back({id, file});
    }
}

// The file is neither closed nor deleted here; that becomes the caller's duty.
cdf::c_cdf_file* cdf_forget_id(uint64_t id) {
    const int64_t i = cdf_id_index(id);
    if (i < 0) return nullptr;
    cdf::c_cdf_file* file = cdf_open_ids[size_t(i)].file;
    cdf_open_ids.erase(cdf_open_ids.begin() + i);
    return file;
}

// The value must be a numeric scalar before it is converted. id_out is written only when the
// lookup succeeds, and the reference holds until the file is closed or deleted.
cdf::c_cdf_file& cdf_id_arg(c_data& value, uint64_t* id_out) {
    check_scalar(value, 1);
    check_numeric(value, 1);
    uint64_t id = 0;
    const void* data = value.address();
    convert_element(value.type(), data, ULONG64, &id);
    const int64_t i = cdf_id_index(id);
    if (i < 0) cdf_error("invalid CDF id");
    if (id_out) *id_out = id;
    return *cdf_open_ids[size_t(i)].file;
}

// Lower statuses are worse. An error does not return, but after a warning the caller runs on, so
// callers must be ready to continue.
void cdf_check_status(c_arg& arg, int32_t status) {
    if (status == cdf::CDF_OK) return;
    const char* text = cdf::status_text(status);
    if (status < cdf::CDF_WARN) cdf_error(text);
    if (arg.session && *text) session_warn(*arg.session, text);
}

// A name is tried among the rVariables first, so an rVariable hides a zVariable of the same name,
// and only the status of the second search is reported. A number is passed on without a check that
// such a variable exists.
s_cdf_var cdf_variable_number(c_arg& arg, cdf::c_cdf_file& file, c_data& value, c_data* zvariable, int32_t position) {
    if (value.type() == STRING && value.is_defined()) {
        const c_string<32>* name = string_arg(value, position);
        const std::string text(name->text(), name->length());
        int32_t number = -1;
        if (file.var_number(text, false, number) == cdf::CDF_OK) return {number, false};
        const int32_t s = file.var_number(text, true, number);
        if (s != cdf::CDF_OK) cdf_check_status(arg, s);
        return {number, true};
    }
    const int32_t number = to_i4_strict(value, position);
    int z = 0;
    keyword_flag(zvariable, z);
    return {number, z != 0};
}

// Works like cdf_variable_number, but attributes need only one search by name.
int32_t cdf_attribute_number(c_arg& arg, cdf::c_cdf_file& file, c_data& value, int32_t position) {
    if (value.type() == STRING && value.is_defined()) {
        const c_string<32>* name = string_arg(value, position);
        int32_t number = -1;
        const int32_t s = file.attr_number(std::string(name->text(), name->length()), number);
        if (s != cdf::CDF_OK) cdf_check_status(arg, s);
        return number;
    }
    return to_i4_strict(value, position);
}

// CDF_TIME_TT2000 travels as LONG64 and CDF_EPOCH16 as the two doubles of a DCOMPLEX. Character
// data becomes STRING only when as_text is set, otherwise BYTE.
int32_t cdf_type_to_engine(int32_t t, bool as_text) {
    switch (t) {
        case cdf::CDF_INT1: case cdf::CDF_BYTE: return SBYTE;
        case cdf::CDF_INT2: return INT;
        case cdf::CDF_INT4: return LONG;
        case cdf::CDF_INT8: case cdf::CDF_TIME_TT2000: return LONG64;
        case cdf::CDF_UINT1: return BYTE;
        case cdf::CDF_UINT2: return UINT;
        case cdf::CDF_UINT4: return ULONG;
        case cdf::CDF_REAL4: case cdf::CDF_FLOAT: return FLOAT;
        case cdf::CDF_REAL8: case cdf::CDF_EPOCH: case cdf::CDF_DOUBLE: return DOUBLE;
        case cdf::CDF_EPOCH16: return DCOMPLEX;
        case cdf::CDF_CHAR: case cdf::CDF_UCHAR: return as_text ? STRING : BYTE;
        default: cdf_error("unknown type");
    }
}

// Not an exact inverse of cdf_type_to_engine, since several CDF types share one engine type:
// CDF_TIME_TT2000 maps to LONG64, which maps back to CDF_INT8.
int32_t engine_type_to_cdf(int32_t t) {
    switch (t) {
        case BYTE: return cdf::CDF_UINT1;
        case SBYTE: return cdf::CDF_INT1;
        case UINT: return cdf::CDF_UINT2;
        case INT: return cdf::CDF_INT2;
        case ULONG: return cdf::CDF_UINT4;
        case LONG: return cdf::CDF_INT4;
        case FLOAT: return cdf::CDF_FLOAT;
        case DOUBLE: return cdf::CDF_DOUBLE;
        case LONG64: return cdf::CDF_INT8;
        case DCOMPLEX: return cdf::CDF_EPOCH16;
        case STRING: return cdf::CDF_CHAR;
        default: cdf_error("type not supported");
    }
}

const char* cdf_type_name(int32_t t) {
    for (const s_type_name& row : type_names)
        if (row.code == t) return row.name;
    return "UNKNOWN";
}

// A text of one character is still a STRING, while a count of 0 or 1 of any other type gives a
// scalar.
void cdf_make_value(c_data& cell, int32_t cdf_type, int64_t n, bool as_text) {
    const int32_t type = cdf_type_to_engine(cdf_type, as_text);
    if (type == STRING) {
        const std::string blanks(size_t(n), ' ');
        cell.set_string(blanks.data(), uint32_t(blanks.size()));
    } else if (n < 2) {
        cell.set_scalar_zero(type);
    } else {
        cell.make_vector(type, n, false);
    }
}

// A STRING cell's address is its string object, not the characters, so text needs its own path.
void* cdf_value_data(c_data& cell) {
    if (cell.type() == STRING) return cell.string_object()->text();
    return cell.address();
}

// Values of two or more elements add a leading dimension, then trailing extents of 1 are dropped.
// With per_value 1, extents 5, 1, 1 give a vector of 5; with per_value 3, extent 1 gives a vector
// of 3; extents 1, 1 give a scalar. A leading 1 stays, as in 1, 5.
void cdf_make_hyper_result(c_data& cell, int32_t cdf_type, int64_t per_value, uint32_t n, const int64_t* extents) {
    const int32_t type = cdf_type_to_engine(cdf_type, false);
    std::vector<int64_t> list;
    if (per_value >= 2) list.push_back(per_value);
    list.insert(list.end(), extents, extents + n);
    while (list.size() > 1 && list.back() == 1) list.pop_back();
    if (list.empty() || (list.size() == 1 && list[0] == 1)) {
        cell.set_scalar_zero(type);
        return;
    }
    // Every element is written by the read that follows.
    cell.make_array_extents(type, uint32_t(list.size()), list.data(), true);
}

// Replaces SBYTE data with INT of the same shape and values, so -1 stays -1; other types are left
// alone. Run it after the library has written its bytes, because the element size changes.
void cdf_widen_sbyte(c_data& cell) {
    if (cell.type() != SBYTE) return;
    c_data wide;
    if (cell.is_array()) {
        wide.make_array(INT, *cell.dims, true);
    } else {
        wide.set_scalar_zero(INT);
    }
    convert_elements(cell.n_elements(), SBYTE, cell.address(), INT, wide.address());
    cell.move(wide);
}

const char* cdf_tag(int32_t index) { return cdf_tag_names[index]; }

void cdf_intern_tags() {
    tags_interned = true;
    int32_t i = 0;
// Slots are filled in list order while cdf_tag reads them by index, so the rows of the list must
// be numbered from 0 without gaps.
#define TL_CDF_TAG(index, name) cdf_tag_names[i++] = global_symbols->intern_cstr(#name, true);
#include "formats/cdf_tags.def"
#undef TL_CDF_TAG
}

// The statuses of the closes are dropped, so one failing file does not stop the rest. Every
// identifier is invalid afterwards.
void cdf_close_all() {
    for (const s_open_cdf& open : cdf_open_ids) {
        open.file->close();
        delete open.file;
    }
    cdf_open_ids.clear();
    cdf_open_ids.shrink_to_fit();
}

// Mode 1 closes the files; a call in any mode interns the tags if that has not been done yet.
void cdf_module_hook(c_session&, int32_t mode) {
    if (mode == 1) cdf_close_all();
    if (!tags_interned) cdf_intern_tags();
}

}  // namespace tl
