// Numeric array arguments of the graphics routines, checked in one order (E_UNDEF, E_ARRAY, then
// a numeric type) and copied as DOUBLE.
#pragma once

#include <cstdint>
#include <vector>

namespace tl {

class c_data;

// As a cell with the argument's own dimensions.
void double_array_copy(c_data& v, int32_t position, c_data& out);
// As the values alone.
std::vector<double> double_array_values(c_data& v, int32_t position);

}  // namespace tl
