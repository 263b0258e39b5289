// VALUE_LOCATE: for each value, the subscript of the interval of a monotonic vector that holds
// it (-1 below the whole vector), by bisection; long searches split over the worker pool.
#pragma once

#include "convert/elem_types.h"
#include "core/kernel_args.h"

#include <array>
#include <cstdint>

namespace tl {

class c_arg;

extern const char* const kw_value_locate[];

void sf_value_locate(c_arg& arg);

// The record every search kernel reads through word 10 of its kernel_args; word 0 holds the
// part's value count, word 1 its first value.
struct value_locate_params {
    uint32_t value_type;
    uint32_t vector_type;
    uint32_t result_type;  // LONG: 32-bit results, else 64-bit
    const void* vector;
    int64_t n;
    int64_t value_size;
    const void* values;
    void* results;
};

// The subscript for x in V[0 .. n - 1]: V[0] <= V[n - 1] counts as non-decreasing (V[i] <= x <
// V[i + 1]), else non-increasing (V[i] > x >= V[i + 1]).
template <class T>
int64_t value_locate(const typename T::value* v, int64_t n, typename T::value x);

// Search kernels by the vector's type code (numeric types and STRING).
using type_kernel_table = std::array<element_kernel, 16>;
extern const type_kernel_table value_locate_kernels;

}  // namespace tl
