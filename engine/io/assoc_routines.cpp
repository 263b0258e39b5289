/*
 * Checks the arguments of ASSOC and turns the result cell into a description of records in a file,
 * with no I/O of its own. sf_assoc validates template, unit and offset, so build_assoc_cell can
 * store them without checks. The cell then holds the record shape, type bits, unit, offset and,
 * for structures, a counted descriptor.
 */
#include "io/assoc_routines.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "io/io_routine_support.h"

namespace tl {

const char* const kw_assoc[] = {"packed", nullptr};

namespace {

constexpr int32_t first_assoc_lun = 1;
constexpr int32_t last_assoc_lun = 128;

// The associated cell over the template's shape; the result's storage bits are kept.
void build_assoc_cell(c_data& cell, const c_data& templ, int32_t lun, int64_t offset) {
    // The shape is copied before the cell is touched, so a failure here leaves the result as it
    // was.
    c_dims* record = c_dims::create();
    try {
        if (templ.is_array())
            record->assign(*templ.dims);
        else
            record->set_1d(1);
    } catch (...) {
        c_dims::destroy(record);
        throw;
    }
    // Taken before the cell is released: it may be the template itself.
    c_struct_desc* desc = templ.type() == STRUCT ? templ.desc() : nullptr;
    const uint32_t type_bits = templ.flags & (c_data::TYPE_MASK | c_data::SUBKIND_MASK);
    if (desc) desc->add_ref();
    cell.release();
    cell.flags = (cell.flags & c_data::PLACE_MASK) | type_bits | c_data::ASSOC | c_data::DTOR | c_data::TEMPLATE;
    // The sign carries the PACKED keyword: unit 5 is stored as 5, or packed as the bits of -5, so
    // aux must be read back as signed.
    cell.aux = uint32_t(lun);
    cell.dims = record;
    cell.value.words[0] = uint64_t(offset);
    cell.value.block.desc = desc;
}

}  // namespace

void sf_assoc(c_arg& arg) {
    c_routine_name_scope name("SF_ASSOC");
    c_data& templ = *arg.args[1];
    require_defined_arg(templ, 2);
    const int32_t lun = to_i4_strict(*arg.args[0], 1);
    if (lun < first_assoc_lun || lun > last_assoc_lun) raise_error_arg(E_INVLUN, 1);
    if (templ.type() == STRUCT) {
        if (!templ.desc() || !(templ.desc()->flags & STRUCT_PLAIN)) raise_error_arg(E_NUM, 2);
    } else {
        // Only structures may be scalar; they become records of one element.
        if (!templ.is_array()) raise_error_arg(E_ARRAY, 2);
        if (!type_has(templ.type(), TYPE_NUMERIC)) raise_error_arg(E_NUM, 2);
    }
    int64_t offset = 0;
    if (arg.n_args > 2) {
        offset = to_i8_strict(*arg.args[2], 3);
        if (offset < 0) raise_error_arg(E_NONNEG, 3);
    }
    int32_t packed = 0;
    keyword_flag(arg.keywords ? arg.keywords[0] : nullptr, packed);
    build_assoc_cell(*arg.result, templ, packed ? -lun : lun, offset);
}

}  // namespace tl
