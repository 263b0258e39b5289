/*
 * Defines, inspects, renames, writes and reads the variables of a netCDF file. Lists of dimensions
 * are reversed on their way to and from the library, because the engine puts the fastest-varying
 * dimension first and the library puts it last. A write leaves define mode, brings the value to
 * the variable's memory type, works out a hyperslab and packs a sub-block where needed before a
 * single put call. A read checks its hyperslab, fills a private cell and moves that to the output
 * variable at the end. Library failures are thrown, except while defining a variable, where they
 * become warnings.
 */
#include "formats/ncdf_variables.h"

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
#include "formats/dim_order.h"
#include "formats/format_args.h"
#include "formats/ncdf_data_extent.h"
#include "formats/ncdf_frame.h"
#include "session/session_services.h"

#include <netcdf.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tl {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;


namespace {

// Each number is the keyword's place in kw_ncdf_vardef, so a keyword added there needs its entry
// at the same place here.
enum {
    KW_DEF_BYTE, KW_DEF_CHAR, KW_DEF_CHUNK_DIMENSIONS, KW_DEF_CONTIGUOUS, KW_DEF_DOUBLE, KW_DEF_FLOAT,
    KW_DEF_GZIP, KW_DEF_INT64, KW_DEF_LONG, KW_DEF_SHORT, KW_DEF_SHUFFLE, KW_DEF_STRING,
    KW_DEF_UBYTE, KW_DEF_UINT64, KW_DEF_ULONG, KW_DEF_USHORT
};
// NCDF_VARDEF's slots of the type keywords, in the keywords' fixed order.
constexpr int32_t vardef_type_slots[ncdf_type_keyword_count] = {
    KW_DEF_BYTE,  KW_DEF_CHAR,   KW_DEF_SHORT,  KW_DEF_LONG,   KW_DEF_FLOAT,  KW_DEF_DOUBLE,
    KW_DEF_UBYTE, KW_DEF_USHORT, KW_DEF_ULONG,  KW_DEF_UINT64, KW_DEF_INT64,  KW_DEF_STRING};

// NCDF_VARPUT and NCDF_VARGET share these numbers because their keyword lists have the same order.
enum { KW_COUNT, KW_OFFSET, KW_STRIDE };
// Keywords get negative positions, so that an error can tell them from arguments, which count from
// 1: COUNT is -1, OFFSET -2 and STRIDE -3.
constexpr int32_t kw_position(int32_t k) { return -(k + 1); }

c_data& arg_at(c_arg& arg, int32_t i) { return follow(arg.args[i]); }
int32_t ncid_arg(c_arg& arg) { return to_i4_strict(arg_at(arg, 0), 1); }

// A keyword's list of exactly d elements converted to the list's type, in the library's order.
template <typename T>
void keyword_list(c_data& cell, int32_t d, int32_t position, std::vector<T>& out) {
    // The length is checked first, since the conversion reads d elements whatever the list holds.
    // The caller must have sized out to at least d. Strides are signed and convert to LONG64, so a
    // negative one is still negative when the caller tests it; offsets, counts and chunk sizes
    // convert to ULONG64.
    check_n_elements(cell, d, position);
    constexpr int32_t type = std::is_signed_v<T> ? LONG64 : ULONG64;
    convert_elements(d, cell.type(), cell.address(), type, out.data());
    reverse_dims(d, out.data());
}

// What NCDF_VARPUT hands the library: elements of the variable's memory type in storage order,
// and the extents of the value they came from (engine order).
struct s_put_source {
    const void* data = nullptr;
    int64_t count = 0;       // elements available
    // Used by gather_sub_block alone, as the library takes the size from the variable's type. It
    // stays 1 where text is written as characters or bytes.
    int64_t element_size = 1;
    uint32_t n_extents = 0;  // 0 for a scalar
    std::vector<int64_t> extents;

    void take_shape(const c_data& cell) {
        count = cell.n_elements();
        if (cell.is_array()) {
            n_extents = cell.dims->n_dims;
            extents.assign(cell.dims->extents(), cell.dims->extents() + n_extents);
        }
    }
};

// The leading sub-block of counts C (library order) of a value of extents E (library order, the
// same rank), each element taken from its own index.
void gather_sub_block(const uint8_t* source, int64_t size, int32_t d, const size_t* count, const int64_t* extents,
                      std::vector<uint8_t>& target) {
    std::vector<int64_t> stride(d, 1);
    // The last dimension is contiguous and each earlier one steps over all that follow it: extents
    // {3, 4} give strides {4, 1}. Counts {2, 3} then copy elements 0 to 2 and 4 to 6, six elements
    // in two runs.
    for (int32_t i = d - 2; i >= 0; --i) stride[i] = stride[i + 1] * extents[i + 1];
    int64_t total = 1;
    for (int32_t i = 0; i < d; ++i) total *= int64_t(count[i]);
    target.resize(size_t(total * size));
    // A zero count has to leave here: the loop below copies before it tests, and an index counting
    // up from 1 would not meet a count of 0.
    if (total == 0) return;
    const int64_t run = int64_t(count[d - 1]) * size;
    std::vector<int64_t> index(d, 0);
    uint8_t* out = target.data();
    for (;;) {
        int64_t offset = 0;
        for (int32_t i = 0; i < d - 1; ++i) offset += index[i] * stride[i];
        std::memcpy(out, source + offset * size, size_t(run));
        out += run;
        // The index moves like an odometer from dimension d - 2 upwards, the last dimension being
        // covered by the run. When i falls below 0 every dimension has wrapped and the block is
        // complete; with d = 1 that is after the first run.
        int32_t i = d - 2;
        while (i >= 0 && ++index[i] == int64_t(count[i])) index[i--] = 0;
        if (i < 0) break;
    }
}

// count elements from start at stride stay below length: (count - 1) x stride + start < length,
// tested without overflow.
bool count_fits(size_t count, size_t start, ptrdiff_t stride, size_t length) {
    // With length 10, start 1 and stride 3, (10 - 1 - 1) / 3 is 2, so counts of 1 to 3 pass
    // (elements 1, 4 and 7). The start test must come before the subtraction, which would
    // otherwise wrap, and the caller must already have refused strides below 1.
    return count != 0 && start < length && count - 1 <= (length - 1 - start) / size_t(stride);
}

// Without strides the library's contiguous-block calls do the same work faster.
bool unit_strides(const std::vector<ptrdiff_t>& stride, int d) {
    // The vectors are one element longer than the rank, so only the first d count. For a scalar
    // variable d is 0, the answer is true and the contiguous call is used.
    return std::all_of(stride.begin(), stride.begin() + d, [](ptrdiff_t t) { return t == 1; });
}

}  // namespace

void sf_ncdf_vardef(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_NCDF_VARDEF");
    const int32_t ncid = ncid_arg(arg);
    int32_t n = 0;
    std::vector<int> dims;
    // Without a third argument n stays 0 and the variable is defined as a scalar.
    if (arg.n_args == 3) {
        c_data& list = arg_at(arg, 2);
        require_defined(list, 3);
        // Tested before the count is narrowed to 32 bits, and the same bound lets the inquiring
        // routines use arrays of NC_MAX_VAR_DIMS ids.
        if (list.n_elements() > NC_MAX_VAR_DIMS) raise_error_arg(E_DIMMANY, 3);
        n = int32_t(list.n_elements());
        dims.resize(size_t(n));
        convert_elements(n, list.type(), list.address(), LONG, dims.data());
        reverse_dims32(n, dims.data());
    }
    const int32_t type_keyword = ncdf_type_keyword(arg, vardef_type_slots);
    const int type = type_keyword < 0 ? NC_FLOAT : ncdf_type_keywords[type_keyword].nc_type;

    bool deflate = false;
    int level = 0, shuffle = 0;
    std::vector<size_t> chunks;
    // With CONTIGUOUS set, GZIP, SHUFFLE and CHUNK_DIMENSIONS are neither used nor checked:
    // compression and chunk sizes both need chunked storage.
    if (arg.keywords && !flag(arg, KW_DEF_CONTIGUOUS)) {
        if (c_data* gzip = keyword(arg, KW_DEF_GZIP); is_defined(gzip)) {
            level = to_i4_strict(*gzip, kw_position(KW_DEF_GZIP));
            if (level < 0 || level > 9) raise_error_arg(E_RANGE, kw_position(KW_DEF_GZIP));
            deflate = true;
        }
        shuffle = flag(arg, KW_DEF_SHUFFLE) ? 1 : 0;
        if (c_data* sizes = keyword(arg, KW_DEF_CHUNK_DIMENSIONS); is_defined(sizes)) {
            chunks.resize(size_t(n));
            keyword_list(*sizes, n, kw_position(KW_DEF_CHUNK_DIMENSIONS), chunks);
        }
    }

    // This is the last argument to be checked. Errors in arguments are therefore raised before
    // nc_def_var changes the file, and what fails from here on is a library status that only
    // warns.
    const char* name = string_arg(arg_at(arg, 1), 2)->text();
    int varid = -1;
    // A failed step is a warning; the variable exists once its definition succeeded.
    auto warn_status = [&arg](int status) {
        if (status != 0 && arg.session) session_warn(*arg.session, nc_strerror(status));
        return status == 0;
    };
    if (!warn_status(nc_def_var(ncid, name, type, n, dims.data(), &varid))) varid = -1;
    if (deflate) warn_status(nc_def_var_deflate(ncid, varid, shuffle, 1, level));
    // Chunks is empty when CHUNK_DIMENSIONS was not given. After the reversal chunks[0] is the
    // last size the caller listed, and a 0 there leaves the layout to the library.
    if (!chunks.empty() && chunks[0] != 0) warn_status(nc_def_var_chunking(ncid, varid, NC_CHUNKED, chunks.data()));
    // The result is -1 when the definition itself failed; a failed deflate or chunking step still
    // returns the id of the new variable.
    arg.result->set_long(varid);
}

void sf_ncdf_varid(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_NCDF_VARID");
    const int32_t ncid = ncid_arg(arg);
    // A number in place of the name is accepted too and comes back without a look at the file.
    arg.result->set_long(ncdf_var_id_arg(ncid, arg_at(arg, 1), 2));
}

void sf_ncdf_varinq(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_NCDF_VARINQ");
    const int32_t ncid = ncid_arg(arg);
    const int32_t varid = ncdf_var_id_arg(ncid, arg_at(arg, 1), 2);
    // NC_MAX_NAME does not count the terminator, hence the extra byte.
    char name[NC_MAX_NAME + 1] = {};
    nc_type type = NC_NAT;
    int ndims = 0, natts = 0;
    int dims[NC_MAX_VAR_DIMS];
    ncdf_check(nc_inq_var(ncid, varid, name, &type, &ndims, dims, &natts));
    s_scoped_cell values[5];
    values[0].cell.set_string_cstr(name);
    values[1].cell.set_string_cstr(ncdf_varinq_type_text(type));
    values[2].cell.set_long(ndims);
    values[3].cell.set_long(natts);
    if (ndims > 0) {
        // The ids go back in the order NCDF_VARDEF takes them: {2, 0} from the library is shown as
        // {0, 2}.
        reverse_dims32(ndims, dims);
        values[4].cell.make_vector(LONG, ndims, true);
        std::memcpy(values[4].cell.address(), dims, size_t(ndims) * sizeof(int));
    } else {
        // A scalar variable has no ids to list and gets a scalar 0, which is also a valid
        // dimension id; the count in values[2] tells the two cases apart.
        values[4].cell.set_long(0);
    }
    // The numbers pick names from ncdf_tag_names, and the fields follow the order of this list.
    ncdf_make_struct(*arg.result, {{6, &values[0].cell},
                                   {7, &values[1].cell},
                                   {8, &values[2].cell},
                                   {9, &values[3].cell},
                                   {10, &values[4].cell}});
}

void sp_ncdf_varrename(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_NCDF_VARRENAME");
    const int32_t ncid = ncid_arg(arg);
    const int32_t varid = ncdf_var_id_arg(ncid, arg_at(arg, 1), 2);
    const char* name = string_arg(arg_at(arg, 2), 3)->text();
    // In a classic file outside define mode the library accepts only a name no longer than the old
    // one; its refusal is raised here.
    ncdf_check(nc_rename_var(ncid, varid, name));
}

void sf_ncdf_varidsinq(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_NCDF_VARIDSINQ");
    const int32_t ncid = ncid_arg(arg);
    // ncdf_id_list calls this once with a null list for the count and, if there are variables,
    // again with the storage to fill.
    ncdf_id_list(*arg.result, [ncid](int* n, int* list) { return nc_inq_varids(ncid, n, list); });
}

void sp_ncdf_varput(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_NCDF_VARPUT");
    c_data& value = arg_at(arg, 2);
    require_defined(value, 3);
    const int32_t ncid = ncid_arg(arg);
    const int32_t varid = ncdf_var_id_arg(ncid, arg_at(arg, 1), 2);
    // A classic file takes no data while in define mode. NC_ENOTINDEFINE only says that the file
    // was in data mode already, so it is no error. The file is left in data mode afterwards.
    if (const int status = nc_enddef(ncid); status != 0 && status != NC_ENOTINDEFINE) throw_ncdf_error(status);

    nc_type x = NC_NAT;
    int d = 0;
    ncdf_check(nc_inq_vartype(ncid, varid, &x));
    ncdf_check(nc_inq_varndims(ncid, varid, &d));
    // All in library order: L holds the lengths of the variable's dimensions, E the extents of the
    // value, C the counts to write, S the starts and T the strides. The extra element keeps data()
    // a usable pointer when the variable is a scalar and d is 0.
    std::vector<size_t> L(size_t(d) + 1, 0), E(size_t(d) + 1, 1), C(size_t(d) + 1, 1), S(size_t(d) + 1, 0);
    std::vector<ptrdiff_t> T(size_t(d) + 1, 1);
    bool record = false;
    if (d > 0) {
        std::vector<int> ids(static_cast<size_t>(d));
        ncdf_check(nc_inq_vardimid(ncid, varid, ids.data()));
        int unlimited = -1;
        ncdf_check(nc_inq_unlimdim(ncid, &unlimited));
        for (int i = 0; i < d; ++i) ncdf_check(nc_inq_dim(ncid, ids[size_t(i)], nullptr, &L[size_t(i)]));
        // Only the first dimension is treated as one that can grow. Without an unlimited dimension
        // the library reports -1, which equals no dimension id, so record stays false.
        record = ids[0] == unlimited;
    }

    // ---- the data, in the variable's memory type ----
    const int32_t t = ncdf_type_to_engine(x);
    // These holders own the memory that source.data may point into, so they have to live until the
    // put call at the end.
    s_scoped_cell converted;
    s_byte_scratch scratch;
    std::vector<const char*> texts;
    s_put_source source;
    bool scalar_text = false;
    if (x == NC_STRING) {
        c_data* strings = &value;
        if (value.type() != STRING) {
            convert_to_type(value, STRING, converted.cell);
            strings = &converted.cell;
        }
        source.take_shape(*strings);
        texts.resize(size_t(source.count));
        const auto* objects = static_cast<const c_string<32>*>(strings->address());
        // Only the pointers are gathered, not the characters, so the cell with the strings must
        // stay unchanged until they are written.
        for (int64_t i = 0; i < source.count; ++i) texts[size_t(i)] = objects[i].text();
        source.data = texts.data();
        source.element_size = sizeof(const char*);
    } else if (value.type() == STRING && (x == NC_CHAR || x == NC_BYTE)) {
        if (value.is_scalar()) {
            scalar_text = true;
            const c_string<32>* text = value.string_object();
            source.data = text->text();  // terminated, so a scalar variable finds its one byte
            source.count = text->length();
            source.n_extents = 1;
            source.extents.assign(1, text->length());
        } else {
            string_to_bytes(value, converted.cell);
            source.take_shape(converted.cell);
            source.data = converted.cell.address();
        }
    } else if (value.type() == STRING) {
        convert_to_type(value, t, converted.cell);
        source.take_shape(converted.cell);
        source.data = converted.cell.address();
        source.element_size = type_size(t);
    } else {
        source.take_shape(value);
        source.data = data_as_type(value, t, scratch.buffer, 0);
        source.element_size = type_size(t);
    }

    // ---- the hyperslab ----
    const size_t first = record ? 1 : 0;
    if (scalar_text) {
        // One text fills a scalar or 1-D variable, or a single row of a 2-D one. The row dimension
        // must then be the record dimension or have length 1, as a longer one would leave open
        // which row is meant.
        if (d > 2 || (d == 2 && !record && L[0] != 1)) raise_error_arg(E_INVDIM, 3);
        if (d == 2) {
            // The text lies along the last dimension of the one row.
            E[0] = 1;
            E[1] = size_t(source.count);
        } else if (d == 1) {
            E[0] = size_t(source.count);
        }
    } else {
        if (int32_t(source.n_extents) > d) raise_error_arg(E_DIMMANY, 3);
        for (int i = 0; i < d; ++i) {
            // Dimensions the value lacks count as 1 and are the slowest ones. For a 2-D variable a
            // value of extents {5} gives E = {1, 5}, and one of {4, 3} gives E = {3, 4}.
            const int engine_dim = d - 1 - i;
            E[size_t(i)] = engine_dim < int(source.n_extents) ? size_t(source.extents[size_t(engine_dim)]) : 1;
        }
    }
    // A value larger than the variable is cut to it: E = {3, 20} against L = {3, 10} gives counts
    // {3, 10}. The record dimension is not cut, because writing past its present length adds
    // records.
    for (size_t i = first; i < size_t(d); ++i) C[i] = std::min(E[i], L[i]);
    if (record) C[0] = E[0];

    if (d > 0) {
        c_data* offset = keyword(arg, KW_OFFSET);
        c_data* stride = keyword(arg, KW_STRIDE);
        c_data* count = keyword(arg, KW_COUNT);
        if (offset) {
            keyword_list(*offset, d, kw_position(KW_OFFSET), S);
            // The record dimension is not tested, so an offset at or past its present length can
            // append.
            for (size_t i = first; i < size_t(d); ++i)
                if (S[i] >= L[i]) raise_ncdf_error("invalid offset");
        }
        if (stride) {
            keyword_list(*stride, d, kw_position(KW_STRIDE), T);
            for (int i = 0; i < d; ++i)
                if (T[size_t(i)] < 1) raise_ncdf_error("invalid stride");
        }
        if (count) {
            keyword_list(*count, d, kw_position(KW_COUNT), C);
            for (size_t i = 0; i < size_t(d); ++i)
                if (!count_fits(C[i], S[i], T[i], L[i])) raise_ncdf_error("invalid count");
        }
        if (offset || stride) {
            if (record) C[0] = E[0];
            // The number of elements within reach from S at step T, cut to the extent of the
            // value: L = 10, S = 2 and T = 3 give (10 - 1 - 2) / 3 + 1 = 3, the elements 2, 5 and
            // 8.
            for (size_t i = first; i < size_t(d); ++i)
                C[i] = std::min(E[i], (L[i] - 1 - S[i]) / size_t(T[i]) + 1);
        }
    }

    // Never more elements than the value holds.
    int64_t total = 1;
    // The library reads as many elements from memory as the counts ask for and knows nothing of
    // the value's size, so this test keeps it within the source. Using fewer elements than the
    // value holds is allowed.
    for (size_t i = 0; i < size_t(d); ++i) total *= int64_t(C[i]);
    if (total > source.count) raise_ncdf_error("invalid count");

    // A value of the variable's rank larger than the counts off its last dimension: its leading
    // sub-block, each element at its own index.
    std::vector<uint8_t> block;
    const void* data = source.data;
    if (!scalar_text && d >= 2 && int32_t(source.n_extents) == d) {
        bool fits = true, smaller = false;
        for (size_t i = 0; i < size_t(d); ++i) {
            if (C[i] > E[i]) fits = false;
            // Fewer rows alone need no copy, since the wanted elements are still a leading run of
            // the value. For E = {3, 4}, counts {2, 4} are its first 8 elements, but {2, 3} leave
            // a gap after each row and have to be packed.
            if (i > 0 && C[i] < E[i]) smaller = true;
        }
        if (fits && smaller) {
            std::vector<int64_t> extents(E.begin(), E.begin() + d);
            gather_sub_block(static_cast<const uint8_t*>(source.data), source.element_size, d, C.data(),
                             extents.data(), block);
            data = block.data();
        }
    }
    if (unit_strides(T, d))
        ncdf_check(nc_put_vara(ncid, varid, S.data(), C.data(), data));
    else
        ncdf_check(nc_put_vars(ncid, varid, S.data(), C.data(), T.data(), data));
}

void sp_ncdf_varget(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_NCDF_VARGET");
    const int32_t ncid = ncid_arg(arg);
    const int32_t varid = ncdf_var_id_arg(ncid, arg_at(arg, 1), 2);
    nc_type x = NC_NAT;
    int d = 0;
    int ids[NC_MAX_VAR_DIMS];
    ncdf_check(nc_inq_var(ncid, varid, nullptr, &x, &d, ids, nullptr));
    std::vector<size_t> L(size_t(d) + 1, 0), S(size_t(d) + 1, 0), C(size_t(d) + 1, 1);
    std::vector<ptrdiff_t> T(size_t(d) + 1, 1);
    for (int i = 0; i < d; ++i) {
        ncdf_check(nc_inq_dim(ncid, ids[i], nullptr, &L[size_t(i)]));
        C[size_t(i)] = L[size_t(i)];
    }
    // The order matters. OFFSET cuts the counts to what remains, STRIDE recomputes them from that
    // start, and COUNT replaces them once it has been tested against both. With length 10, offset
    // 4 gives 6 elements, and stride 2 then gives (10 - 1 - 4) / 2 + 1 = 3: elements 4, 6 and 8.
    if (d > 0) {
        if (c_data* offset = keyword(arg, KW_OFFSET)) {
            keyword_list(*offset, d, kw_position(KW_OFFSET), S);
            for (size_t i = 0; i < size_t(d); ++i) {
                if (S[i] >= L[i]) raise_error_arg(E_RANGE, kw_position(KW_OFFSET));
                C[i] = L[i] - S[i];
            }
        }
        if (c_data* stride = keyword(arg, KW_STRIDE)) {
            keyword_list(*stride, d, kw_position(KW_STRIDE), T);
            for (size_t i = 0; i < size_t(d); ++i) {
                if (T[i] < 1) raise_error_arg(E_RANGE, kw_position(KW_STRIDE));
                C[i] = (L[i] - 1 - S[i]) / size_t(T[i]) + 1;
            }
        }
        if (c_data* count = keyword(arg, KW_COUNT)) {
            keyword_list(*count, d, kw_position(KW_COUNT), C);
            for (size_t i = 0; i < size_t(d); ++i)
                if (!count_fits(C[i], S[i], T[i], L[i])) raise_error_arg(E_RANGE, kw_position(KW_COUNT));
        }
    }
    int64_t n = 1;
    for (size_t i = 0; i < size_t(d); ++i) n *= int64_t(C[i]);
    std::vector<int64_t> extents(C.begin(), C.begin() + d);
    // The counts stay in library order for the read; only this copy is turned round to shape the
    // result.
    reverse_dims64(d, extents.data());
    c_data& out = arg_at(arg, 2);
    // The value is made apart from the output variable, which a refused read leaves as it was.
    s_scoped_cell value;
    // NC_CHAR takes the cell that NC_BYTE would get. The get calls below write raw elements of the
    // variable's own type, so the cell must have elements of the same size.
    ncdf_make_var_result(value.cell, x == NC_CHAR ? NC_BYTE : x, n, uint32_t(d), extents.data());
    // The cell is a scalar zero then, so the output becomes a scalar and not an empty array.
    if (n == 0) {
        out.move(value.cell);  // an empty record dimension: nothing to read
        return;
    }
    if (x == NC_STRING) {
        std::vector<char*> texts(size_t(n), nullptr);
        ncdf_check(nc_get_vars_string(ncid, varid, S.data(), C.data(), T.data(), texts.data()));
        // The library allocated these texts and they must go back to it on either way out, so a
        // failure while copying frees them before the error travels on.
        try {
            // One value has a scalar cell and several have an array of string objects, hence the
            // two ways of copying.
            if (n == 1) {
                value.cell.set_string_cstr(texts[0] ? texts[0] : "");
            } else {
                auto* objects = static_cast<c_string<32>*>(value.cell.address());
                for (int64_t i = 0; i < n; ++i) objects[i].assign_cstr(texts[size_t(i)] ? texts[size_t(i)] : "");
            }
        } catch (...) {
            nc_free_string(size_t(n), texts.data());
            throw;
        }
        nc_free_string(size_t(n), texts.data());
        out.move(value.cell);
        return;
    }
    ncdf_require_data_in_file(ncid, varid, S.data(), C.data(), T.data());
    if (unit_strides(T, d))
        ncdf_check(nc_get_vara(ncid, varid, S.data(), C.data(), value.cell.address()));
    else
        ncdf_check(nc_get_vars(ncid, varid, S.data(), C.data(), T.data(), value.cell.address()));
    out.move(value.cell);
}

void sp_ncdf_varget1(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_NCDF_VARGET1");
    const int32_t ncid = ncid_arg(arg);
    const int32_t varid = ncdf_var_id_arg(ncid, arg_at(arg, 1), 2);
    nc_type x = NC_NAT;
    int d = 0;
    int ids[NC_MAX_VAR_DIMS];
    ncdf_check(nc_inq_var(ncid, varid, nullptr, &x, &d, ids, nullptr));
    std::vector<size_t> L(size_t(d) + 1, 0), index(size_t(d) + 1, 0);
    for (int i = 0; i < d; ++i) ncdf_check(nc_inq_dim(ncid, ids[i], nullptr, &L[size_t(i)]));
    // Without a defined OFFSET the index stays all zero and the first element is read; for a
    // scalar variable the keyword is ignored.
    if (c_data* offset = keyword(arg, 0); d > 0 && is_defined(offset)) {
        keyword_list(*offset, d, kw_position(0), index);
        for (size_t i = 0; i < size_t(d); ++i)
            if (index[i] >= L[i]) raise_error_arg(E_RANGE, kw_position(0));
    }
    c_data& out = arg_at(arg, 2);
    // As NCDF_VARGET: the output variable changes only once the value has been read.
    s_scoped_cell value;
    // With n = 1 a scalar is made and the null extents are not looked at.
    ncdf_make_var_result(value.cell, x, 1, 0, nullptr);
    if (x == NC_STRING) {
        char* text = nullptr;
        // The text belongs to the library's allocation and is freed on both paths below, as in
        // NCDF_VARGET.
        ncdf_check(nc_get_var1(ncid, varid, index.data(), &text));
        try {
            value.cell.set_string_cstr(text ? text : "");
        } catch (...) {
            nc_free_string(1, &text);
            throw;
        }
        nc_free_string(1, &text);
        out.move(value.cell);
        return;
    }
    // The single element described as a hyperslab with a count of 1 in each dimension, for the
    // check below. Like index it has one entry more than the rank, so a scalar variable also gets
    // a usable pointer.
    const std::vector<size_t> one(index.size(), 1);
    ncdf_require_data_in_file(ncid, varid, index.data(), one.data(), nullptr);
    ncdf_check(nc_get_var1(ncid, varid, index.data(), value.cell.address()));
    out.move(value.cell);
}

}  // namespace tl
