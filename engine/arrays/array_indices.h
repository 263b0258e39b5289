// ARRAY_INDICES: flat element indices turned into per-dimension subscripts of an array or of a
// shape given by its extents.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;

extern const char* const kw_array_indices[];

void sf_array_indices(c_arg& arg);

// The k subscripts of flat index v, from the strides of the shape.
template <typename I>
void unravel_index(I* target, uint32_t k, int64_t v, const int64_t* strides) {
    for (uint32_t d = k; d-- > 0;) {
        const int64_t i = v / strides[d];
        target[d] = I(i);
        v -= i * strides[d];
    }
}

}  // namespace tl
