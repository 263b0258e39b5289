// Reading and writing the cells of the fitting, minimising and gridding routines: values as
// doubles, and FLOAT or DOUBLE outputs made from double results.
#pragma once

#include <cstdint>
#include <vector>

namespace tl {

class c_data;

// E_UNDEF when undefined, E_POD unless integer or real (at position p).
void require_real(c_data& cell, int32_t p);
// The same, and E_ARRAY for a scalar.
void require_real_array(c_data& cell, int32_t p);

// Every element converted to double.
std::vector<double> doubles_of(c_data& cell);
std::vector<float> floats_of(c_data& cell);

// A FLOAT or DOUBLE scalar; nothing when cell is null.
void put_real_scalar(c_data* cell, int32_t type, double v);
// A FLOAT or DOUBLE vector of first elements, or a first x second array when second > 0.
void put_real_array(c_data* cell, int32_t type, const std::vector<double>& v, int64_t first, int64_t second = 0);

}  // namespace tl
