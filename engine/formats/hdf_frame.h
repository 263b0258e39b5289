// What every HDF routine shares: the open SD files, library failures as errors, the number-type
// tables, the type keywords, the cells that receive library data, the CALDATA tag names and the
// module's session hook. The library's headers stay inside the hdf_*.cpp files: they clash with
// netCDF's and define FAIL, SUCCEED, TRUE and FALSE.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;
class c_data;
class c_session;

// ---- identifiers ----

// Position of the SD id in the open list, -1 when absent.
int32_t hdf_sd_id_index(int32_t sd);
// The SD id when it is open, else error 55 "invalid HDF4 id".
int32_t hdf_sd_id_arg(int32_t sd);
// The open list: an id appended once (with the path of its file when that is a classic netCDF
// file), an id removed with all that is remembered for it.
void hdf_remember_sd(int32_t sd, const char* netcdf_path = nullptr);
void hdf_forget_sd(int32_t sd);
// The absolute path of the netCDF file open as the SD id, null when it is no netCDF file.
const char* hdf_netcdf_path(int32_t sd);
// The data sets and dimensions of open netCDF files, whose reads and changes the library does
// wrong: it keeps such a file's data in no HDF4 record of its own, so SDcheckempty reports every
// data set empty, and it damages the header whenever it rewrites it.
void hdf_remember_member(int32_t sd, int32_t id);
// The SD id of the netCDF file that is the SD id or holds the data set or dimension, else -1.
int32_t hdf_netcdf_sd_of(int32_t id);
// Error 55 naming the file when the id is of a netCDF file or in one: what would change its
// header (new data sets, attributes, descriptions, dimension names and scales) is refused.
void hdf_refuse_netcdf_header_change(int32_t id);

// ---- routine arguments ----

// Positional argument i (from 0) read as an identifier or number at position i + 1.
int32_t hdf_id_arg(c_arg& arg, int32_t i);
// An output keyword's variable, tested to be a named one; null when the keyword is absent.
c_data* hdf_output_keyword(c_arg& arg, int32_t k);
// A keyword's text when it is defined, else null (the library skips null strings).
const char* hdf_text_keyword(c_arg& arg, int32_t k);
// Descriptive strings are read with this length limit, into buffers one larger.
inline constexpr int32_t hdf_text_limit = 1023;

// What SDgetinfo tells of a data set (extents in the library's order).
struct s_hdf_sds_info {
    char name[257] = {};
    int32_t rank = 0;
    int32_t extents[32] = {};
    int32_t number_type = 0;
    int32_t n_attributes = 0;
};
s_hdf_sds_info hdf_sds_info(int32_t sds);

// ---- errors ----

// Error 55 with the text.
[[noreturn]] void raise_hdf_error(const char* text);
// Error 55 with the library's latest error text ("operation failed" when it has none), followed
// by ": " and the file's name when one is given (the library's text names no file); the
// library's error stack is cleared.
[[noreturn]] void hdf_throw_error(const char* file_name = nullptr);
// A status of -1 (the library's FAIL) raised with hdf_throw_error.
inline void hdf_check(int64_t status) {
    if (status == -1) hdf_throw_error();
}

// ---- types ----

const char* hdf_type_name(int32_t number_type);  // "UNKNOWN" outside the table
const char* hdf_type_text(int32_t number_type);  // the same
int32_t hdf_type_to_engine(int32_t number_type);  // error 55 "unknown type" outside the table
int32_t engine_type_to_hdf(int32_t engine_type);  // 0 where there is none
bool hdf_is_char_type(int32_t number_type);

// The sorted keyword list of HDF_SD_CREATE and HDF_SD_ATTRSET (nineteen type keywords).
extern const char* const kw_hdf_type_keywords[];
enum {
    KW_TYPE_BYTE, KW_TYPE_DFNT_CHAR8, KW_TYPE_DFNT_FLOAT32, KW_TYPE_DFNT_FLOAT64, KW_TYPE_DFNT_INT16,
    KW_TYPE_DFNT_INT32, KW_TYPE_DFNT_INT64, KW_TYPE_DFNT_INT8, KW_TYPE_DFNT_UINT16, KW_TYPE_DFNT_UINT32,
    KW_TYPE_DFNT_UINT64, KW_TYPE_DFNT_UINT8, KW_TYPE_DOUBLE, KW_TYPE_FLOAT, KW_TYPE_HDF_TYPE, KW_TYPE_INT,
    KW_TYPE_LONG, KW_TYPE_SHORT, KW_TYPE_STRING, KW_TYPE_COUNT
};
// The number type the keywords name, starting from `start`: HDF_TYPE, then each type keyword
// given with a defined value and a type other than the running one; two different types raise
// E_KEYCOMB.
int32_t hdf_type_from_keywords(c_arg& arg, int32_t start);

// ---- result cells ----

// The cell for library data: with k > 0 a zeroed array of the engine type (trailing extents of 1
// dropped; STRING raises E_INTERN), with k = 0 a zero scalar, a STRING of `length` blanks. An
// array the library is about to fill whole may be left unzeroed.
void hdf_make_result(c_data& cell, int32_t number_type, uint32_t k, const int64_t* extents, int64_t length,
                     bool zeroed = true);

// ---- module ----

inline constexpr int32_t hdf_tag_count = 5;
extern const char* hdf_tag_names[hdf_tag_count];
void hdf_intern_tags();
// The session's entry: mode 0 at its start, 1 at every reset, which ends every open SD file.
void hdf_module_hook(c_session& session, int32_t mode);
// Every SD file still open ended (statuses ignored) and the list emptied: a written file that is
// never ended loses its data.
void hdf_end_files();

}  // namespace tl
