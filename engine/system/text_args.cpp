/*
 * Gives routines a typed view of their arguments, using the argument's own data when the type
 * already fits and a converted copy when not.
 */
#include "system/text_args.h"

#include "convert/cell_access.h"
#include "convert/value_conversions.h"
#include "core/char_tables.h"

namespace tl {

void read_text_arg(c_data& value, int32_t p, s_text_arg& out) {
    check_num_or_string(value, p);
    if (value.type() == STRING) {
        out.cell = &value;
    } else {
        convert_to_string(value, out.converted.cell);
        // This points into `out` itself, so a copy of the struct would still refer to the
        // original's cell.
        out.cell = &out.converted.cell;
    }
    out.at = texts_of(*out.cell);
    out.n = out.cell->n_elements();
}

void make_like(c_data& out, int32_t type, const c_data& shape) {
    if (shape.is_array() && shape.dims) out.make_array(type, *shape.dims, false);
    else out.set_scalar_zero(type);
}

bool is_blank_char(char c) { return char_has_class(static_cast<unsigned char>(c), CHAR_BLANK); }

const int32_t* longs_of(c_data& value, c_data& converted) {
    // The result points into value here and into converted below, so both must outlive it.
    if (value.type() == LONG) return static_cast<const int32_t*>(value.address());
    convert_to_type(value, LONG, converted);
    return static_cast<const int32_t*>(converted.address());
}

}  // namespace tl
