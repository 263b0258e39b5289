/*
 * Both functions check the argument before touching any output, then convert all elements in one
 * call.
 */
#include "graphics/array_args.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/type_table.h"

namespace tl {

void double_array_copy(c_data& v, int32_t position, c_data& out) {
    check_array(v, position);
    check_numeric(v, position);
    // out must not be v itself, since it is emptied before v's dimensions and values are read.
    out.undef();
    out.make_array(DOUBLE, *v.dims, true);
    convert_elements(v.n_elements(), v.type(), v.address(), DOUBLE, out.address());
}

std::vector<double> double_array_values(c_data& v, int32_t position) {
    check_array(v, position);
    check_numeric(v, position);
    std::vector<double> out(static_cast<size_t>(v.n_elements()));
    convert_elements(v.n_elements(), v.type(), v.address(), DOUBLE, out.data());
    return out;
}

}  // namespace tl
