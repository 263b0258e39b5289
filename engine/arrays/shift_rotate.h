// SHIFT: circular moves along every dimension, or along the array taken as one vector. ROTATE:
// the eight quarter-turns and mirrorings of a one- or two-dimensional array.
#pragma once

#include "core/kernel_args.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tl {

class c_arg;
class c_struct_desc;

void sf_shift(c_arg& arg);
void sf_rotate(c_arg& arg);

// One two-dimensional shift; the shifts are reduced to 0 <= s < extent by the caller.
struct shift_plane_params {
    const void* source;
    void* target;
    int64_t row_length;
    int64_t row_count;
    uint64_t elem_size;
    int32_t shift_along_rows;
    int32_t shift_of_rows;
    c_struct_desc* desc;
};

// By type code, for the plain types; reads words 0 (rows), 1 (first row) and 2 (the record).
// Target element (x, y) = source element ((x - s0) mod d0, (y - s1) mod d1) for the rows given.
extern const std::array<element_kernel, 16> shift_kernel_table;

template <size_t S>
void shift_plane(const kernel_args* k);

}  // namespace tl
