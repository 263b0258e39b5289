// REFORM: the same elements under new dimensions. REVERSE: the elements of one dimension in the
// opposite order, copied from a named variable's plain elements or exchanged in place.
#pragma once

#include "core/kernel_args.h"

#include <array>
#include <cstdint>

namespace tl {

class c_arg;

extern const char* const kw_reform[];
extern const char* const kw_reverse[];

void sf_reform(c_arg& arg);
void sf_reverse(c_arg& arg);

// The shape a REVERSE kernel sees: `extent` blocks of `inner` elements, `outer` times over.
struct s_reverse_geometry {
    int64_t inner;
    int64_t extent;
    int64_t outer;
    int64_t elem_size;
};

// By type code. Kernels read words 0 (items), 1 (first item), 2 (source), 3 (destination, or the
// swap buffer for the in-place ones) and 4 (the geometry). An item is one slab of extent x inner
// elements when outer > 1; otherwise one block (copying) or one pair of blocks (in place).
// Rows 12 to 15 of the copying table are null: those types are always reversed in place.
extern const std::array<element_kernel, 16> reverse_copy_kernels;
extern const std::array<element_kernel, 16> reverse_inplace_kernels;

void reverse_inplace_struct(const kernel_args* k);

}  // namespace tl
