// SORT: the subscripts that order an array, by an introspective sort of a subscript vector with
// a guarded final insertion sort, so that it ends inside the vector whatever the comparison
// answers. NaN keys come last.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;

extern const char* const kw_sort[];

void sf_sort(c_arg& arg);

// Orders the n subscripts at index so that before(index[a], index[b]) never holds for a > b when
// `before` is a strict weak order; with any other predicate it stays within the n elements and ends.
template <class I, class Before>
void sort_indices(I* index, int64_t n, Before before);

}  // namespace tl

#include "arrays/sort_impl.h"
