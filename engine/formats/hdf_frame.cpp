/*
 * Keeps process-wide lists of the open SD ids, of the netCDF files among them and of the data sets
 * and dimensions inside those files, and gives the HDF routines their argument readers, error
 * raising, type lookups and result cells. hdf_remember_sd has to come before hdf_remember_member,
 * which ignores an SD id not yet known as a netCDF file. hdf_forget_sd drops all that is held for
 * one id, and hdf_end_files ends the open ids and empties the lists. Library failures leave as
 * thrown E_HDF4 errors.
 */
#include "formats/hdf_frame.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/symbol_table.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "formats/format_args.h"
#include "session/module_hooks.h"

#include <mfhdf.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

namespace tl {

namespace {

struct s_hdf_type_row {
    int32_t number_type;
    const char* name;
    int32_t engine_type;
    const char* text;
};

constexpr s_hdf_type_row hdf_types[] = {
#define TL_HDF_TYPE(code, name, engine, text) {code, name, engine, text},
#include "formats/hdf_types.def"
#undef TL_HDF_TYPE
};

struct s_hdf_type_keyword {
    int32_t slot;
    int32_t number_type;
};

constexpr s_hdf_type_keyword hdf_type_keywords[] = {
#define TL_HDF_TYPE_KEYWORD(slot, code) {slot, code},
#include "formats/hdf_type_keywords.def"
#undef TL_HDF_TYPE_KEYWORD
};

constexpr const char* hdf_tag_texts[hdf_tag_count] = {
#define TL_HDF_TAG(index, name) name,
#include "formats/hdf_tags.def"
#undef TL_HDF_TAG
};

// A library whose number types had other values stops the build here, before a table lookup could
// give wrong types.
static_assert(DFNT_UCHAR8 == 3 && DFNT_CHAR8 == 4 && DFNT_FLOAT32 == 5 && DFNT_FLOAT64 == 6 && DFNT_INT8 == 20 &&
              DFNT_UINT8 == 21 && DFNT_INT16 == 22 && DFNT_UINT16 == 23 && DFNT_INT32 == 24 && DFNT_UINT32 == 25 &&
              DFNT_INT64 == 26 && DFNT_UINT64 == 27);
// hdf_check in the header compares with a literal -1 because it cannot see FAIL; this ties the two
// together.
static_assert(FAIL == -1);
// SDgetinfo writes straight into s_hdf_sds_info, whose arrays are sized without the library's
// headers: 256 name characters and the terminator make 257, and 32 extents match the largest rank.
static_assert(std::is_same_v<int32, int32_t> && H4_MAX_VAR_DIMS == 32 && H4_MAX_NC_NAME == 256);

bool tags_filled = false;
// Holds no duplicates and stays in opening order, since hdf_sd_id_index hands out positions in it.
std::vector<int32_t> sd_ids;
// The open netCDF files, each with its absolute path: reads look at the file, wherever the
// session has gone since.
struct s_netcdf_file {
    int32_t sd;
    std::string path;
};
// netcdf_file returns a pointer into this vector and hdf_netcdf_path a pointer to text held in it,
// so neither may be kept across a call that remembers or forgets a file.
std::vector<s_netcdf_file> netcdf_files;

const s_netcdf_file* netcdf_file(int32_t sd) {
    for (const auto& file : netcdf_files)
        if (file.sd == sd) return &file;
    return nullptr;
}

struct s_netcdf_member {
    int32_t id;  // of a data set or a dimension
    int32_t sd;
};
std::vector<s_netcdf_member> netcdf_members;

const s_hdf_type_row* type_row(int32_t number_type) {
    for (const auto& row : hdf_types)
        if (row.number_type == number_type) return &row;
    return nullptr;
}

// The bool is there only for its initializer, which runs at static initialization and sets the
// pointers through which the session reaches this code.
[[maybe_unused]] const bool hooks_installed = [] {
    module_hooks.hdf_module = hdf_module_hook;
    module_hooks.hdf_end_files = hdf_end_files;
    return true;
}();

}  // namespace

// Empty strings until hdf_intern_tags puts the interned names in their place.
const char* hdf_tag_names[hdf_tag_count] = {"", "", "", "", ""};


// ---- identifiers ----

int32_t hdf_sd_id_index(int32_t sd) {
    for (size_t i = 0; i < sd_ids.size(); ++i)
        if (sd_ids[i] == sd) return int32_t(i);
    return -1;
}

// Asks only the list kept here, not the library: an id that was never remembered is refused even
// if the library knows it.
int32_t hdf_sd_id_arg(int32_t sd) {
    if (hdf_sd_id_index(sd) < 0) raise_hdf_error("invalid HDF4 id");
    return sd;
}

void hdf_remember_sd(int32_t sd, const char* netcdf_path) {
    if (hdf_sd_id_index(sd) < 0) sd_ids.push_back(sd);
    // The first path given for an id stays; an id remembered without a path can still get one in a
    // later call.
    if (!netcdf_path || netcdf_file(sd)) return;
    // With a null buffer realpath allocates the result, hence the free below. It returns null when
    // the path cannot be resolved, and then the path is kept as given.
    char* absolute = ::realpath(netcdf_path, nullptr);
    netcdf_files.push_back({sd, absolute ? absolute : netcdf_path});
    std::free(absolute);
}

const char* hdf_netcdf_path(int32_t sd) {
    const s_netcdf_file* file = netcdf_file(sd);
    return file ? file->path.c_str() : nullptr;
}

// Changes the lists only; it does not call SDend.
void hdf_forget_sd(int32_t sd) {
    std::erase(sd_ids, sd);
    std::erase_if(netcdf_files, [sd](const s_netcdf_file& file) { return file.sd == sd; });
    std::erase_if(netcdf_members, [sd](const s_netcdf_member& member) { return member.sd == sd; });
}

void hdf_remember_member(int32_t sd, int32_t id) {
    if (!netcdf_file(sd)) return;
    // An id already recorded is not added twice.
    if (hdf_netcdf_sd_of(id) < 0) netcdf_members.push_back({id, sd});
}

// Accepts an SD id as well as a member's id, so callers need not know which kind they hold.
int32_t hdf_netcdf_sd_of(int32_t id) {
    if (netcdf_file(id)) return id;
    for (const auto& member : netcdf_members)
        if (member.id == id) return member.sd;
    return -1;
}

void hdf_refuse_netcdf_header_change(int32_t id) {
    const int32_t sd = hdf_netcdf_sd_of(id);
    if (sd < 0) return;
    char path[PATH_MAX + 1] = {};
    // The buffer starts zeroed, so a failed lookup leaves an empty name in the message. The
    // failure is cleared from the library's stack so that a later error does not report it.
    if (SDgetfilename(sd, path) == FAIL) HEclear();
    const std::string text = std::string("the HDF4 library damages the header of netCDF file ") + path +
                             " when it changes it: it is changed with the NCDF routines";
    raise_hdf_error(text.c_str());
}

// ---- routine arguments ----

int32_t hdf_id_arg(c_arg& arg, int32_t i) { return to_i4_strict(routine_args::follow(arg.args[i]), i + 1); }

c_data* hdf_output_keyword(c_arg& arg, int32_t k) {
    c_data* cell = routine_args::keyword(arg, k);
    if (cell) require_variable(*cell);
    return cell;
}

const char* hdf_text_keyword(c_arg& arg, int32_t k) {
    c_data* cell = routine_args::keyword(arg, k);
    // Keyword k is passed as position -(k + 1), so keyword 0 becomes -1 and cannot be mistaken for
    // a positional argument, which counts from 1.
    return is_defined(cell) ? string_arg(*cell, -(k + 1))->text() : nullptr;
}

s_hdf_sds_info hdf_sds_info(int32_t sds) {
    s_hdf_sds_info info;
    hdf_check(SDgetinfo(sds, info.name, &info.rank, info.extents, &info.number_type, &info.n_attributes));
    return info;
}

// ---- errors ----

void raise_hdf_error(const char* text) {
    c_error error;
    error.init_text(E_HDF4, text);
    throw error;
}

void hdf_throw_error(const char* file_name) {
    // Level 1 is the newest entry on the library's error stack; code 0 means there is none, and
    // the text falls back to "operation failed". With the file name a.hdf that gives "operation
    // failed: a.hdf".
    const int16 code = HEvalue(1);
    const char* text = code != 0 ? HEstring(hdf_err_code_t(code)) : nullptr;
    std::string message = text ? text : "operation failed";
    if (file_name) message += std::string(": ") + file_name;
    c_error error;
    error.init_text(E_HDF4, message.c_str());
    // Cleared, so the next failure reports its own error and not this one.
    if (error_top != 0) HEPclear();
    throw error;
}

// ---- types ----

const char* hdf_type_name(int32_t number_type) {
    const s_hdf_type_row* row = type_row(number_type);
    return row ? row->name : "UNKNOWN";
}

const char* hdf_type_text(int32_t number_type) {
    const s_hdf_type_row* row = type_row(number_type);
    return row ? row->text : "UNKNOWN";
}

int32_t hdf_type_to_engine(int32_t number_type) {
    const s_hdf_type_row* row = type_row(number_type);
    if (!row) raise_hdf_error("unknown type");
    return row->engine_type;
}

// The default of 0 is no error here, so a caller has to test for it before handing the type to the
// library.
int32_t engine_type_to_hdf(int32_t engine_type) {
    switch (engine_type) {
    case BYTE: return DFNT_UINT8;
    case SBYTE: return DFNT_INT8;
    case UINT: return DFNT_UINT16;
    case INT: return DFNT_INT16;
    case ULONG: return DFNT_UINT32;
    case LONG: return DFNT_INT32;
    case FLOAT: return DFNT_FLOAT32;
    case DOUBLE: return DFNT_FLOAT64;
    case ULONG64: return DFNT_UINT64;
    case LONG64: return DFNT_INT64;
    case STRING: return DFNT_CHAR8;
    default: return 0;
    }
}

bool hdf_is_char_type(int32_t number_type) { return number_type == DFNT_CHAR8 || number_type == DFNT_UCHAR8; }

// The running type starts at `start` and `named` holds the keyword that set it, for the clash
// message. With HDF_TYPE=22, a keyword whose code is 22 is passed over as equal, while one whose
// code is 24 raises the clash.
int32_t hdf_type_from_keywords(c_arg& arg, int32_t start) {
    int32_t type = start;
    const char* named = nullptr;
    if (c_data* given = routine_args::keyword(arg, KW_TYPE_HDF_TYPE); is_defined(given)) {
        type = to_i4_strict(*given, -(KW_TYPE_HDF_TYPE + 1));
        named = kw_hdf_type_keywords[KW_TYPE_HDF_TYPE];
    }
    for (const auto& k : hdf_type_keywords) {
        // Any defined value selects its type, so BYTE=0 is BYTE too.
        if (!is_defined(routine_args::keyword(arg, k.slot)) || k.number_type == type) continue;
        if (named) raise_keyword_clash(named, kw_hdf_type_keywords[k.slot]);
        type = k.number_type;
        named = kw_hdf_type_keywords[k.slot];
    }
    return type;
}

// ---- result cells ----

void hdf_make_result(c_data& cell, int32_t number_type, uint32_t k, const int64_t* extents, int64_t length,
                     bool zeroed) {
    // Looked up first, so an unknown type raises before the cell is touched.
    const int32_t type = hdf_type_to_engine(number_type);
    if (k == 0) {
        if (type == STRING) {
            // A negative length counts as 0 and gives an empty string instead of a huge
            // allocation.
            std::vector<char> blanks(size_t(std::max<int64_t>(length, 0)), ' ');
            cell.set_string(blanks.data(), uint32_t(blanks.size()));
        } else {
            cell.set_scalar_zero(type);
        }
        return;
    }
    if (type == STRING) raise_error_text(E_INTERN, "HDF4 string array var");
    cell.make_array_extents(type, count_without_trailing_ones(k, extents), extents, !zeroed);
}

// ---- module ----

void hdf_intern_tags() {
    if (tags_filled) return;
    // Set once per process: the hook runs again at each session reset, and later calls return at
    // once. global_symbols must exist by the first call.
    tags_filled = true;
    for (int32_t i = 0; i < hdf_tag_count; ++i) hdf_tag_names[i] = global_symbols->intern_cstr(hdf_tag_texts[i], true);
}

void hdf_module_hook(c_session&, int32_t mode) {
    // Files are ended only at a reset; the tags are asked for in every mode.
    if (mode == 1) hdf_end_files();
    hdf_intern_tags();
}

void hdf_end_files() {
    for (int32_t sd : sd_ids) SDend(sd);  // the status no longer reaches anyone
    // Swapping with a temporary also releases the memory, which clear() would keep. The list goes
    // only after the loop has ended each id in it.
    std::vector<int32_t>().swap(sd_ids);
    std::vector<s_netcdf_file>().swap(netcdf_files);
    std::vector<s_netcdf_member>().swap(netcdf_members);
}

}  // namespace tl
