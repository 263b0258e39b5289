// WHERE: the subscripts of the nonzero elements of an array, and of its zero elements. Short
// arrays are scanned once; long ones are packed into a bit array and turned back into
// subscripts in two passes that the worker pool can split.
#pragma once

#include "core/kernel_args.h"

#include <array>
#include <cstdint>

namespace tl {

class c_arg;

extern const char* const kw_where[];

void sf_where(c_arg& arg);

// What one part of the first pass leaves for the join and the second pass: the part's first
// element, and its nonzero and zero counts (after the join: those of all earlier parts).
struct alignas(64) s_where_part {
    int64_t start;
    int64_t nonzero;
    int64_t zero;
};
static_assert(sizeof(s_where_part) == 64);

// Arrays of up to this many elements are scanned once, without the bit array.
inline constexpr int64_t where_single_pass_limit = 59999;

// By type code: the pack kernel, the LONG emitter and the LONG64 emitter. Kernels read word 0
// (the part's count), 1 (its first element's index), 10 (the s_where_part records) and 11 (the
// worker, whose index selects the record; null means record 0). The pack kernels read the part's
// elements at word 2 and the bit array's base at word 3; the emitters read the bit array at word
// 2 and write subscripts from word 3 (nonzero) and word 4 (zero), either null to skip it.
using where_kernel_row = std::array<element_kernel, 3>;
extern const std::array<where_kernel_row, 17> where_kernels;

template <class T>
void where_pack(const kernel_args* k);
void where_emit_long(const kernel_args* k);
void where_emit_long64(const kernel_args* k);

// The nonzero test of COMPLEX and DCOMPLEX elements: either part unequal to 0 (NaN counts).
bool complex_is_nonzero(const void* element);
bool dcomplex_is_nonzero(const void* element);

}  // namespace tl
