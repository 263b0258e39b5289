#include "formats/hdf_data.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/value_conversions.h"
#include "core/byte_buffer.h"
#include "core/data_cell.h"
#include "core/dims.h"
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

#include <mfhdf.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace tl {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;


namespace {

enum { KW_SLAB_COUNT, KW_SLAB_NOREVERSE, KW_SLAB_START, KW_SLAB_STRIDE };
enum { KW_ATT_COUNT, KW_ATT_DATA, KW_ATT_HDF_TYPE, KW_ATT_NAME, KW_ATT_TYPE };
enum {
    KW_DIMGET_COMPATIBILITY, KW_DIMGET_COUNT, KW_DIMGET_FORMAT, KW_DIMGET_LABEL, KW_DIMGET_NAME,
    KW_DIMGET_NATTR, KW_DIMGET_SCALE, KW_DIMGET_TYPE, KW_DIMGET_UNIT
};
enum { KW_DIMSET_BW_INCOMP, KW_DIMSET_FORMAT, KW_DIMSET_LABEL, KW_DIMSET_NAME, KW_DIMSET_SCALE, KW_DIMSET_UNIT };

constexpr int32_t kw_position(int32_t k) { return -(k + 1); }

c_data& arg_at(c_arg& arg, int32_t i) { return follow(arg.args[i]); }

// Start, stride and count per library dimension (the library's order).
struct s_hyperslab {
    int32 start[H4_MAX_VAR_DIMS] = {};
    int32 stride[H4_MAX_VAR_DIMS] = {};
    int32 count[H4_MAX_VAR_DIMS] = {};
};

// A keyword's list of exactly r elements as LONG, in the library's order unless NOREVERSE.
void slab_list(c_data& cell, int32_t r, int32_t k, bool noreverse, int32* out) {
    check_n_elements(cell, r, kw_position(k));
    convert_elements(r, cell.type(), cell.address(), LONG, out);
    if (!noreverse) reverse_dims32(r, out);
}

// START, STRIDE and COUNT over the defaults in `slab`, tested against the extents. A reading
// START also shortens each count to the rest of its dimension.
void apply_slab_keywords(c_arg& arg, const s_hdf_sds_info& info, bool reading, bool noreverse, s_hyperslab& slab) {
    const int32_t r = info.rank;
    if (r <= 0) return;
    if (c_data* start = keyword(arg, KW_SLAB_START)) {
        slab_list(*start, r, KW_SLAB_START, noreverse, slab.start);
        for (int32_t i = 0; i < r; ++i) {
            if (slab.start[i] < 0 || slab.start[i] >= info.extents[i])
                raise_error_arg(E_RANGE, kw_position(KW_SLAB_START));
            if (reading) slab.count[i] = info.extents[i] - slab.start[i];
        }
    }
    if (c_data* stride = keyword(arg, KW_SLAB_STRIDE)) {
        slab_list(*stride, r, KW_SLAB_STRIDE, noreverse, slab.stride);
        for (int32_t i = 0; i < r; ++i) {
            if (slab.stride[i] < 1) raise_error_arg(E_RANGE, kw_position(KW_SLAB_STRIDE));
            slab.count[i] = (info.extents[i] - slab.start[i] - 1) / slab.stride[i] + 1;
        }
    }
    if (c_data* count = keyword(arg, KW_SLAB_COUNT)) {
        slab_list(*count, r, KW_SLAB_COUNT, noreverse, slab.count);
        // Counts below 1 (a NaN reads as one) are refused before the last index is computed.
        for (int32_t i = 0; i < r; ++i)
            if (slab.count[i] < 1 || (int64_t(slab.count[i]) - 1) * slab.stride[i] + slab.start[i] >= info.extents[i])
                raise_error_arg(E_RANGE, kw_position(KW_SLAB_COUNT));
    }
}

// A netCDF data set's selection that the library would read wrong, past the file's end or in
// a word the file ends inside, is refused naming the file.
void require_netcdf_data_read_right(int32_t sd, const s_hdf_sds_info& info, const s_hyperslab& slab) {
    char name[PATH_MAX + 1] = {};
    const int32 index = SDnametoindex(sd, info.name);
    const char* path = hdf_netcdf_path(sd);
    if (index == FAIL || !path || SDgetfilename(sd, name) == FAIL) {
        HEclear();
        return;
    }
    const std::string fault = netcdf_read_fault(path, name, info.name, size_t(index), info.rank, info.extents,
                                                slab.start, slab.stride, slab.count);
    if (!fault.empty()) raise_hdf_error(fault.c_str());
}

// The strings of a netCDF dimension that has a coordinate variable, which the library refuses to
// give for the dimension: the variable's own, which are the same attributes.
void netcdf_dim_strings(int32_t sd, const char* name, char* label, char* unit, char* format) {
    const int32 index = SDnametoindex(sd, name);
    hdf_check(index);
    const int32 coordinate = SDselect(sd, index);
    hdf_check(coordinate);
    char coordsys[hdf_text_limit + 1] = {};
    const intn status = SDgetdatastrs(coordinate, label, unit, format, coordsys, hdf_text_limit);
    SDendaccess(coordinate);
    hdf_check(status);
}

}  // namespace

void sp_hdf_sd_adddata(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_HDF_SD_ADDDATA");
    c_data& given = arg_at(arg, 1);
    require_defined(given, 2);
    s_scoped_cell bytes;
    c_data* value = &given;
    const bool from_text = given.type() == STRING;
    if (from_text) {
        string_to_bytes(given, bytes.cell);
        value = &bytes.cell;
    } else {
        check_pod(given, 2);
    }
    const int32_t sds = hdf_id_arg(arg, 0);
    const s_hdf_sds_info info = hdf_sds_info(sds);
    int32_t t = hdf_type_to_engine(info.number_type);
    if (t == STRING) {
        // Character data go to the library as their bytes.
        if (!from_text && value->type() != BYTE && value->type() != SBYTE) raise_error_arg(E_STRING, 2);
        t = value->type();
    }
    s_byte_scratch scratch;
    const void* data = data_as_type(*value, t, scratch.buffer, 0);

    const int32_t r = info.rank;
    const int32_t v = value->is_array() ? int32_t(value->dims->n_dims) : 1;
    if (v > r) raise_error_arg(E_DIMMANY, 2);
    // The value's extents pair with the data set's dimensions in the engine's order from the first.
    s_hyperslab slab;
    for (int32_t i = 0; i < r; ++i) {
        const int32_t engine_dim = r - 1 - i;
        slab.stride[i] = 1;
        slab.count[i] = !value->is_array() || engine_dim >= v ? 1 : int32(value->dims->extents()[engine_dim]);
        if (slab.count[i] > info.extents[i]) raise_error_arg(E_RANGE, 2);
    }
    const bool noreverse = flag(arg, KW_SLAB_NOREVERSE);
    apply_slab_keywords(arg, info, false, noreverse, slab);
    // Never more elements than the value holds (the product tested as it grows).
    int64_t total = 1;
    for (int32_t i = 0; i < r; ++i)
        if (__builtin_mul_overflow(total, int64_t(slab.count[i]), &total) || total > value->n_elements())
            raise_error_arg(E_SIZE, 2);
    hdf_check(SDwritedata(sds, slab.start, slab.stride, slab.count,
                          const_cast<void*>(data)));
}

void sp_hdf_sd_getdata(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_HDF_SD_GETDATA");
    const int32_t sds = hdf_id_arg(arg, 0);
    int32 empty = 0;
    hdf_check(SDcheckempty(sds, &empty));
    const s_hdf_sds_info info = hdf_sds_info(sds);
    const int32_t r = info.rank;
    // The library reports every data set of a netCDF file empty; such a set is when it holds no element.
    const int32_t netcdf_sd = hdf_netcdf_sd_of(sds);
    if (netcdf_sd >= 0) empty = std::find(info.extents, info.extents + r, 0) != info.extents + r;
    s_hyperslab slab;
    for (int32_t i = 0; i < r; ++i) {
        slab.stride[i] = 1;
        slab.count[i] = info.extents[i];
    }
    const bool noreverse = flag(arg, KW_SLAB_NOREVERSE);
    apply_slab_keywords(arg, info, true, noreverse, slab);
    if (netcdf_sd >= 0 && !empty) require_netcdf_data_read_right(netcdf_sd, info, slab);

    std::vector<int64_t> extents(slab.count, slab.count + r);
    if (!noreverse) reverse_dims64(r, extents.data());
    const bool text = hdf_is_char_type(info.number_type);
    c_data& out = arg_at(arg, 1);
    // The value is made apart from the output variable, which a refused read leaves as it was.
    s_scoped_cell value;
    hdf_make_result(value.cell, text ? DFNT_UINT8 : info.number_type, uint32_t(r), extents.data(), 0, empty != 0);
    // With the stride list: the library reads a whole set given one three times as fast. A set of
    // no dimensions (a netCDF scalar) is read without one, which the library would read past.
    if (!empty)
        hdf_check(SDreaddata(sds, slab.start, r > 0 ? slab.stride : nullptr, slab.count, value.cell.address()));
    if (text) {
        s_scoped_cell strings;
        bytes_to_string(value.cell, strings.cell);
        out.move(strings.cell);
        return;
    }
    out.move(value.cell);
}

void sp_hdf_sd_attrset(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_HDF_SD_ATTRSET");
    c_data& value = arg_at(arg, 2);
    require_defined(value, 3);
    const char* name = require_name(arg_at(arg, 1), 2)->text();
    const bool text = value.type() == STRING;
    if (text)
        check_true_scalar(value, 3);
    else
        check_pod(value, 3);
    const int64_t available = text ? value.string_object()->length() : value.n_elements();
    int64_t count = available;
    if (arg.n_args > 3) {
        count = std::max<int32_t>(to_i4_strict(arg_at(arg, 3), 4), 0);
        if (count > available) raise_error_arg(E_RANGE, 4);
    }
    const int32_t start = engine_type_to_hdf(value.type());
    const int32_t number_type = arg.keywords ? hdf_type_from_keywords(arg, start) : start;
    int32_t t = hdf_type_to_engine(number_type);
    const void* data = nullptr;
    s_byte_scratch scratch;
    if (text) {
        if (t != STRING) raise_error_arg(E_INVTYPE, 3);
        data = value.string_object()->text();
    } else {
        if (t == STRING) {
            if (value.type() != BYTE && value.type() != SBYTE) raise_error_arg(E_STRING, 3);
            t = value.type();
        }
        data = data_as_type(value, t, scratch.buffer, 0);
    }
    const int32_t id = hdf_id_arg(arg, 0);
    hdf_refuse_netcdf_header_change(id);
    hdf_check(SDsetattr(id, name, number_type, int32(count), data));
}

void sp_hdf_sd_attrinfo(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_HDF_SD_ATTRINFO");
    const int32_t id = hdf_id_arg(arg, 0);
    const int32_t index = hdf_id_arg(arg, 1);
    char name[H4_MAX_NC_NAME + 1] = {};
    int32 number_type = 0, count = 0;
    hdf_check(SDattrinfo(id, index, name, &number_type, &count));
    // The values are read before any output is stored: a refused read leaves every output as it was.
    c_data* data_cell = hdf_output_keyword(arg, KW_ATT_DATA);
    s_scoped_cell data;
    if (data_cell) {
        if (hdf_is_char_type(number_type)) {
            std::vector<char> chars(size_t(count) + 1, 0);
            if (count > 0) hdf_check(SDreadattr(id, index, chars.data()));
            int64_t length = count;
            if (length > 0 && chars[size_t(length - 1)] == 0) --length;
            data.cell.set_string(chars.data(), uint32_t(length));
        } else {
            const int64_t extent = count;
            hdf_make_result(data.cell, number_type, 1, &extent, 0);
            hdf_check(SDreadattr(id, index, data.cell.address()));
        }
    }
    if (c_data* cell = hdf_output_keyword(arg, KW_ATT_COUNT)) cell->set_long(count);
    if (c_data* cell = hdf_output_keyword(arg, KW_ATT_NAME)) cell->set_string_cstr(name);
    if (c_data* cell = hdf_output_keyword(arg, KW_ATT_HDF_TYPE)) cell->set_string_cstr(hdf_type_name(number_type));
    if (c_data* cell = hdf_output_keyword(arg, KW_ATT_TYPE)) cell->set_string_cstr(type_table[hdf_type_to_engine(number_type)].name);
    if (data_cell) data_cell->move(data.cell);
}

void sf_hdf_sd_attrfind(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_HDF_SD_ATTRFIND");
    const int32_t id = hdf_id_arg(arg, 0);
    const char* name = require_name(arg_at(arg, 1), 2)->text();
    const int32 index = SDfindattr(id, name);
    if (index == FAIL) HEclear();  // no such attribute is an answer, not an error
    arg.result->set_long(index);
}

void sf_hdf_sd_dimgetid(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_HDF_SD_DIMGETID");
    const int32_t sds = hdf_id_arg(arg, 0);
    const int32_t index = hdf_id_arg(arg, 1);
    const s_hdf_sds_info info = hdf_sds_info(sds);
    const int32 dim = SDgetdimid(sds, info.rank - index - 1);
    hdf_check(dim);
    if (const int32_t sd = hdf_netcdf_sd_of(sds); sd >= 0) hdf_remember_member(sd, dim);
    arg.result->set_long(dim);
}

void sp_hdf_sd_dimget(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_HDF_SD_DIMGET");
    const int32_t dim = hdf_id_arg(arg, 0);
    char name[256] = {};
    int32 size = 0, number_type = 0, n_attributes = 0;
    hdf_check(SDdiminfo(dim, name, &size, &number_type, &n_attributes));
    char label[hdf_text_limit + 1] = {}, unit[hdf_text_limit + 1] = {}, format[hdf_text_limit + 1] = {};
    if (SDgetdimstrs(dim, label, unit, format, hdf_text_limit) == FAIL) {
        const int32_t sd = hdf_netcdf_sd_of(dim);
        if (sd < 0) hdf_throw_error();
        HEclear();
        netcdf_dim_strings(sd, name, label, unit, format);
    }
    // The scale is read before any output is stored: a refused read leaves every output as it was.
    c_data* scale_cell = hdf_output_keyword(arg, KW_DIMGET_SCALE);
    s_scoped_cell scale;
    if (scale_cell) {
        if (hdf_is_char_type(number_type)) raise_error_text(E_INTERN, "HDF4 string array var");
        hdf_type_to_engine(number_type);  // a dimension without a scale: "unknown type"
        if (size > 0) {
            const int64_t extent = size;
            hdf_make_result(scale.cell, number_type, 1, &extent, 0);
            hdf_check(SDgetdimscale(dim, scale.cell.address()));
        }
    }
    if (c_data* cell = hdf_output_keyword(arg, KW_DIMGET_COMPATIBILITY)) {
        const intn mode = SDisdimval_bwcomp(dim);
        cell->set_string_cstr(mode == 1 ? "BW_COMP" : mode == 0 ? "BW_INCOMP" : "FAIL");
    }
    if (c_data* cell = hdf_output_keyword(arg, KW_DIMGET_COUNT)) cell->set_long(size);
    if (c_data* cell = hdf_output_keyword(arg, KW_DIMGET_NAME)) cell->set_string_cstr(name);
    if (c_data* cell = hdf_output_keyword(arg, KW_DIMGET_NATTR)) cell->set_long(n_attributes);
    if (c_data* cell = hdf_output_keyword(arg, KW_DIMGET_TYPE)) cell->set_string_cstr(hdf_type_text(number_type));
    if (scale_cell) {
        if (size == 0)
            scale_cell->undef();  // no empty array to return
        else
            scale_cell->move(scale.cell);
    }
    if (c_data* cell = hdf_output_keyword(arg, KW_DIMGET_FORMAT)) cell->set_string_cstr(format);
    if (c_data* cell = hdf_output_keyword(arg, KW_DIMGET_LABEL)) cell->set_string_cstr(label);
    if (c_data* cell = hdf_output_keyword(arg, KW_DIMGET_UNIT)) cell->set_string_cstr(unit);
}

void sp_hdf_sd_dimset(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_HDF_SD_DIMSET");
    const int32_t dim = hdf_id_arg(arg, 0);
    bool any = false;
    for (int32_t k = KW_DIMSET_BW_INCOMP; k <= KW_DIMSET_UNIT; ++k)
        if (keyword(arg, k)) any = true;
    if (!any) return;
    hdf_refuse_netcdf_header_change(dim);
    hdf_check(SDsetdimval_comp(dim, flag(arg, KW_DIMSET_BW_INCOMP) ? SD_DIMVAL_BW_INCOMP : SD_DIMVAL_BW_COMP));
    const char* format = hdf_text_keyword(arg, KW_DIMSET_FORMAT);
    const char* label = hdf_text_keyword(arg, KW_DIMSET_LABEL);
    if (const char* name = hdf_text_keyword(arg, KW_DIMSET_NAME)) hdf_check(SDsetdimname(dim, name));
    if (c_data* scale = keyword(arg, KW_DIMSET_SCALE); is_defined(scale)) {
        check_array(*scale, kw_position(KW_DIMSET_SCALE));
        check_numeric(*scale, kw_position(KW_DIMSET_SCALE));
        if (scale->dims->n_dims > 1) raise_error_arg(E_DIMMANY, kw_position(KW_DIMSET_SCALE));
        hdf_check(SDsetdimscale(dim, int32(scale->n_elements()), engine_type_to_hdf(scale->type()), scale->address()));
    }
    const char* unit = hdf_text_keyword(arg, KW_DIMSET_UNIT);
    if (label || unit || format) hdf_check(SDsetdimstrs(dim, label, unit, format));
}

}  // namespace tl
