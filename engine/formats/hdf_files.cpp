/*
 * Implements language routines over the HDF4 library's scientific data (SD) interface, reading
 * arguments from a c_arg frame and writing back result, argument and keyword cells.
 * sf_hdf_sd_start yields the file id that the create, select and lookup routines take; the data
 * set id from create or select then goes to getinfo, setinfo, setcompress and setextfile, until
 * sp_hdf_sd_endaccess and sp_hdf_sd_end close them. Start, select and end also maintain a record
 * of ids kept outside these routines, by which a netCDF file's data sets are told apart. Dimension
 * lists are reversed between the caller and the library.
 */
#include "formats/hdf_files.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/struct_tags.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "formats/dim_order.h"
#include "formats/format_args.h"
#include "formats/hdf_file_check.h"
#include "formats/hdf_frame.h"
#include "system/result_struct.h"

#include <mfhdf.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace tl {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;


namespace {

// The enumerators here and below are the indices handed to keyword, flag and hdf_output_keyword,
// so moving one changes which keyword a routine reads.
enum { KW_LIB_MAJOR, KW_LIB_MINOR, KW_LIB_RELEASE, KW_LIB_VERSION };
enum { KW_START_CREATE, KW_START_RDWR, KW_START_READ };
enum {
    KW_GET_CALDATA, KW_GET_COORDSYS, KW_GET_DIMS, KW_GET_FILL, KW_GET_FORMAT, KW_GET_HDF_TYPE, KW_GET_LABEL,
    KW_GET_NAME, KW_GET_NATTS, KW_GET_NDIMS, KW_GET_NOREVERSE, KW_GET_RANGE, KW_GET_TYPE, KW_GET_UNIT
};
// The header check in sp_hdf_sd_setinfo loops from KW_SET_CALDATA to KW_SET_UNIT, so these two
// must stay first and last for a new keyword to be covered.
enum { KW_SET_CALDATA, KW_SET_COORDSYS, KW_SET_FILL, KW_SET_FORMAT, KW_SET_LABEL, KW_SET_RANGE, KW_SET_UNIT };

// Error positions of keywords are negative to keep them apart from positional arguments, which
// count from 1: KW_SET_FILL is 2 and gives -3, and keyword 0 gives -1, never 0.
constexpr int32_t kw_position(int32_t k) { return -(k + 1); }

// The index counts from 0, while the position passed to the checks for their messages counts from
// 1, hence pairs such as arg_at(arg, 1) with 2.
c_data& arg_at(c_arg& arg, int32_t i) { return follow(arg.args[i]); }

// The engine type in which a data set's single values (range, fill) are held: its bytes for a
// character set, whose engine type STRING holds no raw bytes.
int32_t value_type(int32_t number_type) {
    return hdf_is_char_type(number_type) ? BYTE : hdf_type_to_engine(number_type);
}

// A damaged file is refused before the library reads it.
void hdf_require_sound_file(const char* name) {
    // An empty text also covers a file that could not be read, so passing here does not mean that
    // the file exists; SDstart reports that case.
    const std::string fault = hdf_file_fault(name);
    if (!fault.empty()) raise_hdf_error(fault.c_str());
}

}  // namespace

void sf_hdf_exists(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_HDF_EXISTS");
    arg.result->set_int(1);
}

void sf_hdf_ishdf(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_HDF_ISHDF");
    const char* name = require_name(arg_at(arg, 0), 1)->text();
    arg.result->set_int(int16_t(Hishdf(name)));
}

void sp_hdf_lib_info(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_HDF_LIB_INFO");
    uint32 major = 0, minor = 0, release = 0;
    char text[81] = {};  // the library's version text holds 80 characters
    if (arg.n_args > 0) {
        // The version is the file's: an SD id is no file id of the general interface, so the
        // file it names is opened there once more to read it.
        const int32_t sd = hdf_sd_id_arg(hdf_id_arg(arg, 0));
        char path[PATH_MAX + 1] = {};
        hdf_check(SDgetfilename(sd, path));
        const int32 file = Hopen(path, DFACC_READ, 0);
        hdf_check(file);
        const intn status = Hgetfileversion(file, &major, &minor, &release, text);
        Hclose(file);
        // The status is tested only after Hclose, since a raise before it would leave the second
        // file id open.
        hdf_check(status);
    } else {
        hdf_check(Hgetlibversion(&major, &minor, &release, text));
    }
    // Only keywords the caller passed have a cell; the others come back null and are skipped.
    if (c_data* cell = keyword(arg, KW_LIB_MAJOR)) cell->set_long(int32_t(major));
    if (c_data* cell = keyword(arg, KW_LIB_MINOR)) cell->set_long(int32_t(minor));
    if (c_data* cell = keyword(arg, KW_LIB_RELEASE)) cell->set_long(int32_t(release));
    if (c_data* cell = keyword(arg, KW_LIB_VERSION)) cell->set_string_cstr(text);
}

void sf_hdf_vuv2hdftype(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_HDF_VUV2HDFTYPE");
    const int32_t code = to_i4_strict(arg_at(arg, 0), 1);
    // Stays 0, and is returned as such, when no table entry carries the code or the code is
    // outside 1 to 15.
    int32_t number_type = 0;
    // SBYTE's code lies outside the codes 0 to 15 the mapping knows.
    for (int32_t t = 0; t < type_table_size; ++t)
        if (code >= 1 && code <= 15 && type_table[t].lang_code == code) number_type = engine_type_to_hdf(t);
    arg.result->set_long(number_type);
}

void sf_hdf_sd_start(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_HDF_SD_START");
    const char* name = require_name(arg_at(arg, 0), 1)->text();
    const bool create = flag(arg, KW_START_CREATE);
    int32 mode = DFACC_READ;
    // Case 1 is READ, case 2 is RDWR and the default is neither. CREATE with READ is refused,
    // CREATE alone or with RDWR creates, RDWR alone opens for writing, and no keyword at all opens
    // for reading.
    switch (routine_args::exclusive_keyword_pair(arg, KW_START_READ, KW_START_RDWR)) {
    case 1:
        if (create) raise_hdf_error("read only file");
        break;
    case 2: mode = create ? DFACC_CREATE : DFACC_WRITE; break;
    default: mode = create ? DFACC_CREATE : DFACC_READ; break;
    }
    // Creating discards whatever the file held, so only contents the library is going to parse are
    // checked. This has to come before SDstart, which does the parsing.
    if (mode != DFACC_CREATE) hdf_require_sound_file(name);
    const int32 sd = SDstart(name, mode);
    // The library's reason names no file: the message names the one that would not open.
    if (sd == -1) hdf_throw_error(name);
    // The path is recorded only for an existing netCDF file; a null pointer marks a created file
    // or one of another format.
    hdf_remember_sd(sd, mode != DFACC_CREATE && hdf_file_is_netcdf(name) ? name : nullptr);
    arg.result->set_long(sd);
}

void sp_hdf_sd_end(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_HDF_SD_END");
    const int32_t sd = hdf_sd_id_arg(hdf_id_arg(arg, 0));
    // The record is dropped before SDend, so it is gone even when closing fails and hdf_check
    // raises.
    hdf_forget_sd(sd);
    hdf_check(SDend(sd));
}

void sp_hdf_sd_fileinfo(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_HDF_SD_FILEINFO");
    c_data& datasets = arg_at(arg, 1);
    c_data& attributes = arg_at(arg, 2);
    // Both output arguments are checked before the library is called, so neither is assigned if
    // the other cannot be.
    require_variable(datasets);
    require_variable(attributes);
    const int32_t sd = hdf_sd_id_arg(hdf_id_arg(arg, 0));
    int32 n_datasets = 0, n_attributes = 0;
    hdf_check(SDfileinfo(sd, &n_datasets, &n_attributes));
    datasets.set_long(n_datasets);
    attributes.set_long(n_attributes);
}

void sf_hdf_sd_create(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_HDF_SD_CREATE");
    const char* name = require_name(arg_at(arg, 1), 2)->text();
    const int32_t sd = hdf_sd_id_arg(hdf_id_arg(arg, 0));
    c_data& dims = arg_at(arg, 2);
    require_defined(dims, 3);
    hdf_refuse_netcdf_header_change(sd);
    // Tested on the full element count, before it is narrowed to int32_t and used to fill the
    // fixed array below, which has room for H4_MAX_VAR_DIMS extents.
    if (dims.n_elements() > H4_MAX_VAR_DIMS) raise_error_arg(E_DIMMANY, 3);
    const int32_t n = int32_t(dims.n_elements());
    int32 extents[H4_MAX_VAR_DIMS] = {};
    convert_elements(n, dims.type(), dims.address(), LONG, extents);
    // The library takes its slowest varying dimension first: a caller's [10, 20, 30] is passed on
    // as 30, 20, 10.
    reverse_dims32(n, extents);
    const int32_t type = arg.keywords ? hdf_type_from_keywords(arg, DFNT_FLOAT32) : DFNT_FLOAT32;
    const int32 sds = SDcreate(sd, name, type, n, extents);
    hdf_check(sds);
    arg.result->set_long(sds);
}

void sf_hdf_sd_select(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_HDF_SD_SELECT");
    const int32_t sd = hdf_sd_id_arg(hdf_id_arg(arg, 0));
    const int32 sds = SDselect(sd, hdf_id_arg(arg, 1));
    hdf_check(sds);
    // Reached only when the select succeeded, so a failed id is not recorded.
    hdf_remember_member(sd, sds);
    arg.result->set_long(sds);
}

void sp_hdf_sd_endaccess(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_HDF_SD_ENDACCESS");
    hdf_check(SDendaccess(hdf_id_arg(arg, 0)));
}

void sf_hdf_sd_nametoindex(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_HDF_SD_NAMETOINDEX");
    const int32_t sd = hdf_sd_id_arg(hdf_id_arg(arg, 0));
    const char* name = require_name(arg_at(arg, 1), 2)->text();
    // The return value skips hdf_check on purpose of the interface: a name not found gives the
    // caller -1 rather than an error.
    arg.result->set_long(SDnametoindex(sd, name));
}

void sf_hdf_sd_reftoindex(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_HDF_SD_REFTOINDEX");
    const int32_t sd = hdf_sd_id_arg(hdf_id_arg(arg, 0));
    arg.result->set_long(SDreftoindex(sd, hdf_id_arg(arg, 1)));
}

void sf_hdf_sd_idtoref(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_HDF_SD_IDTOREF");
    arg.result->set_long(SDidtoref(hdf_id_arg(arg, 0)));
}

void sf_hdf_sd_iscoordvar(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_HDF_SD_ISCOORDVAR");
    const int32_t sds = hdf_id_arg(arg, 0);
    if (hdf_netcdf_sd_of(sds) >= 0) {
        // The library marks none of a netCDF file's variables: a coordinate variable is the one
        // dimensional variable named as its dimension, whose values the library gives as its scale.
        const s_hdf_sds_info info = hdf_sds_info(sds);
        char name[H4_MAX_NC_NAME + 1] = {};
        int32 size = 0, number_type = 0, n_attributes = 0;
        const int32 dim = info.rank == 1 ? SDgetdimid(sds, 0) : FAIL;
        // The tests short-circuit, so the name is compared only once SDdiminfo has filled it. A
        // one dimensional variable "time" over dimension "time" gives 1; over dimension "t" it
        // gives 0.
        const bool coordinate = dim != FAIL && SDdiminfo(dim, name, &size, &number_type, &n_attributes) != FAIL &&
                                std::strcmp(name, info.name) == 0;
        // A failed probe only means "no" here, so its entries are cleared from the library's error
        // stack.
        HEclear();
        arg.result->set_long(coordinate ? 1 : 0);
        return;
    }
    arg.result->set_long(SDiscoordvar(sds));
}

void sp_hdf_sd_getinfo(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_HDF_SD_GETINFO");
    const int32_t sds = hdf_id_arg(arg, 0);
    const s_hdf_sds_info info = hdf_sds_info(sds);
    // The extra zeroed byte ends each text even when the library copies the full hdf_text_limit
    // characters without a terminator.
    char label[hdf_text_limit + 1] = {}, unit[hdf_text_limit + 1] = {}, format[hdf_text_limit + 1] = {},
         coordsys[hdf_text_limit + 1] = {};
    hdf_check(SDgetdatastrs(sds, label, unit, format, coordsys, hdf_text_limit));
    // Comes after the library calls, so a bad id raises even when no keyword asks for anything.
    if (!arg.keywords) return;
    const bool noreverse = flag(arg, KW_GET_NOREVERSE);
    const int32_t nt = info.number_type;

    if (c_data* cell = hdf_output_keyword(arg, KW_GET_CALDATA)) {
        float64 cal[4] = {};
        int32 cal_type = 0;
        SDgetcal(sds, &cal[0], &cal[1], &cal[2], &cal[3], &cal_type);  // an unset calibration reads as zeros
        // The tags hold pointers to these cells, so the cells must live until make_result_struct
        // returns. Four doubles followed by the type is the order sp_hdf_sd_setinfo reads back by
        // position.
        s_scoped_cell values[hdf_tag_count];
        for (int32_t i = 0; i < 4; ++i) values[i].cell.set_double(cal[i]);
        values[4].cell.set_long(cal_type);
        std::vector<s_result_tag> tags;
        for (int32_t i = 0; i < hdf_tag_count; ++i) tags.push_back({hdf_tag_names[i], &values[i].cell});
        make_result_struct(*cell, tags);
    }
    if (c_data* cell = hdf_output_keyword(arg, KW_GET_NAME)) cell->set_string_cstr(info.name);
    if (c_data* cell = hdf_output_keyword(arg, KW_GET_NDIMS)) cell->set_long(info.rank);
    if (c_data* cell = hdf_output_keyword(arg, KW_GET_NATTS)) cell->set_long(info.n_attributes);
    if (c_data* cell = hdf_output_keyword(arg, KW_GET_DIMS)) {
        std::vector<int64_t> extents(info.extents, info.extents + info.rank);
        if (!noreverse) reverse_dims64(info.rank, extents.data());
        // A data set without dimensions gives the scalar 0, as there are no extents to put in a
        // vector.
        if (info.rank == 0) {
            cell->set_long64(0);
        } else {
            cell->make_vector(LONG64, info.rank, true);
            std::memcpy(cell->address(), extents.data(), extents.size() * sizeof(int64_t));
        }
    }
    if (c_data* cell = hdf_output_keyword(arg, KW_GET_HDF_TYPE)) cell->set_string_cstr(hdf_type_name(nt));
    if (c_data* cell = hdf_output_keyword(arg, KW_GET_COORDSYS)) cell->set_string_cstr(coordsys);
    if (c_data* cell = hdf_output_keyword(arg, KW_GET_FORMAT)) cell->set_string_cstr(format);
    if (c_data* cell = hdf_output_keyword(arg, KW_GET_LABEL)) cell->set_string_cstr(label);
    if (c_data* cell = hdf_output_keyword(arg, KW_GET_UNIT)) cell->set_string_cstr(unit);
    if (c_data* cell = hdf_output_keyword(arg, KW_GET_RANGE)) {
        const int32_t t = value_type(nt);
        cell->make_vector(t, 2, false);
        auto* bytes = static_cast<uint8_t*>(cell->address());
        const int32_t size = type_table[t].size;
        // SDgetrange takes the maximum first, while the result holds the minimum first: for a
        // two-byte type the minimum lands at byte 0 and the maximum at byte 2. Without a stored
        // range the keyword is left undefined.
        if (SDgetrange(sds, bytes + size, bytes) == FAIL) {
            HEclear();
            cell->undef();
        }
    }
    if (c_data* cell = hdf_output_keyword(arg, KW_GET_TYPE)) cell->set_string_cstr(hdf_type_text(nt));
    if (c_data* cell = hdf_output_keyword(arg, KW_GET_FILL)) {
        // Eight aligned bytes hold one value of the widest number type, and the type is not needed
        // until the value is copied out.
        alignas(8) uint8_t fill[8] = {};
        if (SDgetfillvalue(sds, fill) == FAIL) {
            HEclear();
            cell->undef();
        } else if (hdf_is_char_type(nt)) {
            // One character, the empty string for a zero byte.
            cell->set_string(reinterpret_cast<const char*>(fill), fill[0] != 0 ? 1 : 0);
        } else {
            hdf_make_result(*cell, nt, 0, nullptr, 0);
            std::memcpy(cell->address(), fill, size_t(type_table[cell->type()].size));
        }
    }
}

void sp_hdf_sd_setinfo(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_HDF_SD_SETINFO");
    const int32_t sds = hdf_id_arg(arg, 0);
    const s_hdf_sds_info info = hdf_sds_info(sds);
    const int32_t t = value_type(info.number_type);
    if (!arg.keywords) return;
    // Runs over all the keywords before anything is written, so a refusal leaves the data set
    // unchanged. A keyword passed with an undefined value counts as not given.
    for (int32_t k = KW_SET_CALDATA; k <= KW_SET_UNIT; ++k)
        if (is_defined(keyword(arg, k))) hdf_refuse_netcdf_header_change(sds);

    if (c_data* cal = keyword(arg, KW_SET_CALDATA); is_defined(cal)) {
        check_true_scalar(*cal, kw_position(KW_SET_CALDATA));
        if (cal->type() != STRUCT) raise_error_arg(E_STRUCT, kw_position(KW_SET_CALDATA));
        s_scoped_cell tags[hdf_tag_count];
        float64 values[4] = {};
        // Tags are taken by position, not by name: the first four as DOUBLE, the fifth as LONG.
        // The type check must precede the read, because f8 and i4 are members of one shared value.
        for (uint32_t i = 0; i < uint32_t(hdf_tag_count); ++i) {
            get_tag(*cal, i, tags[i].cell);
            check_true_scalar(tags[i].cell, 0);
            check_type(tags[i].cell, i < 4 ? DOUBLE : LONG);
            if (i < 4) values[i] = tags[i].cell.value.f8;
        }
        hdf_check(SDsetcal(sds, values[0], values[1], values[2], values[3], tags[4].cell.value.i4));
    }
    const char* coordsys = hdf_text_keyword(arg, KW_SET_COORDSYS);
    const char* format = hdf_text_keyword(arg, KW_SET_FORMAT);
    const char* label = hdf_text_keyword(arg, KW_SET_LABEL);
    const char* unit = hdf_text_keyword(arg, KW_SET_UNIT);
    if (c_data* fill = keyword(arg, KW_SET_FILL); is_defined(fill)) {
        check_scalar(*fill, kw_position(KW_SET_FILL));
        alignas(8) uint8_t value[8] = {};
        // Only a string given for a character data set takes this branch. A number given for one
        // is converted to BYTE instead, so 65 is stored as the character A.
        if (hdf_is_char_type(info.number_type) && fill->type() == STRING)
            value[0] = uint8_t(string_arg(*fill, kw_position(KW_SET_FILL))->text()[0]);  // its first character
        else
            convert_element(fill->type(), fill->address(), t, value);
        hdf_check(SDsetfillvalue(sds, value));
    }
    if (c_data* range = keyword(arg, KW_SET_RANGE); is_defined(range)) {
        check_array(*range, kw_position(KW_SET_RANGE));
        // Fewer than two elements raise an error; of a longer array only the first two are
        // converted, into a buffer with room for two eight-byte values.
        if (range->n_elements() < 2) raise_error_arg(E_SIZE, kw_position(KW_SET_RANGE));
        alignas(8) uint8_t values[16] = {};
        convert_elements(2, range->type(), range->address(), t, values);
        hdf_check(SDsetrange(sds, values, values + type_table[t].size));
    }
    // One call stores all four texts. Those not given go in as null pointers, which the library
    // skips, leaving the stored ones as they are.
    if (label || unit || format || coordsys) hdf_check(SDsetdatastrs(sds, label, unit, format, coordsys));
}

void sp_hdf_sd_setcompress(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_HDF_SD_SETCOMPRESS");
    const int32_t sds = hdf_id_arg(arg, 0);
    const int32_t type = hdf_id_arg(arg, 1);
    int32_t effort = 5;
    if (c_data* given = keyword(arg, 0)) {
        effort = to_i4_strict(*given, kw_position(0));
        // The range is enforced whenever the keyword is given, even for a compression type that
        // does not use the effort; without it the level is 5.
        if (effort < 1 || effort > 9) raise_error_arg(E_RANGE, kw_position(0));
    }
    comp_info parameters;
    // Clears the parameters as a whole, since NONE and RLE set nothing of their own and still pass
    // them to the library.
    std::memset(&parameters, 0, sizeof parameters);
    switch (type) {
    case COMP_CODE_NONE:
    case COMP_CODE_RLE: break;
    case COMP_CODE_SKPHUFF:
        // Skipping Huffman needs the byte size of one element, so it follows the data set's number
        // type: 4 for a four-byte type, 1 for characters, which value_type maps to BYTE.
        parameters.skphuff.skp_size = type_table[value_type(hdf_sds_info(sds).number_type)].size;
        break;
    case COMP_CODE_DEFLATE: parameters.deflate.level = effort; break;
    default: raise_hdf_error("invalid compression type");
    }
    hdf_check(SDsetcompress(sds, comp_coder_t(type), &parameters));
}

// The name is a plain path, and a file read from elsewhere may name an external data file of its
// own, which the library opens as it reads.
void sp_hdf_sd_setextfile(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_HDF_SD_SETEXTFILE");
    const char* name = require_name(arg_at(arg, 1), 2)->text();
    const int32_t sds = hdf_id_arg(arg, 0);
    int32_t offset = 0;
    // Without the keyword the data begin at byte 0 of the external file.
    if (c_data* given = keyword(arg, 0)) offset = to_i4_strict(*given, kw_position(0));
    hdf_check(SDsetexternalfile(sds, name, offset));
}

}  // namespace tl
