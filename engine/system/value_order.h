// Ordering the elements of the plain sortable types (the integers, FLOAT and DOUBLE) in place:
// NaN of either sign orders as the largest value, so the comparison stays a strict order and the
// sort never reads outside its range.
#pragma once

#include <cstdint>

namespace tl {

class c_data;

bool is_plain_sortable(int32_t type);

// The first k elements of the array sorted ascending (descending with reverse); the rest keep
// their places.
void sort_plain_prefix(c_data& array, int64_t k, bool reverse);

// out becomes a vector of the first element of each run of equal neighbours, in order (NaN
// equals nothing, so every NaN stays).
void distinct_values(c_data& array, c_data& out);

}  // namespace tl
