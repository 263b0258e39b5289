/*
 * Argument checks that raise an error on a bad value and otherwise simply let the routine
 * continue.
 */
#include "formats/format_args.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"

namespace tl {

void require_defined(c_data& value, int32_t position) {
    if (!value.is_defined()) raise_error_arg(E_UNDEF, position);
}

void require_variable(c_data& cell) {
    if (!storage_is_var(cell.flags)) raise_error(E_NAMED);
}

c_string<32>* require_name(c_data& value, int32_t position) {
    c_string<32>* name = string_arg(value, position);
    // string_arg comes first, so the emptiness test has a string to look at.
    if (name->empty()) raise_error_arg(E_EMPTY, position);
    return name;
}

}  // namespace tl
