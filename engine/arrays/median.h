// MEDIAN: the median of a whole array, medians along one dimension, and one- and two-dimensional
// median filters, all through median_select<T>, an in-place selection bounded by sentinels.
#pragma once

#include "convert/elem_types.h"
#include "core/kernel_args.h"

#include <array>
#include <cstdint>

namespace tl {

class c_arg;

extern const char* const kw_median[];

void sf_median(c_arg& arg);

// The median of the k values at buffer[1 .. k] (buffer[0] the lowest value of the type,
// buffer[k + 1] the highest), reordering them in place. *hint is a pivot hint on entry (zero
// means none) and the median on exit: the value of rank k / 2 + 1, or with `even` and an even k
// the mean of the two middle values. T is u1, i1, f4 or f8.
template <class T>
void median_select(int64_t k, typename T::value* buffer, typename T::value* hint, int32_t even);

// The argument record of the MEDIAN kernels (word 10 of their kernel_args).
struct s_median_args {
    int32_t width;
    int32_t even;
    int32_t nan;
    int64_t extent1;  // DIMENSION form: the stride of the dimension; 2-D filter: columns
    int64_t extent2;  // DIMENSION form: the extent of the dimension; 2-D filter: rows
    int64_t count;    // DIMENSION form: the lines' outer count
};

// Kernels by working type code (BYTE, SBYTE, FLOAT, DOUBLE; other entries null): word 0 the
// element count, word 2 the working data, word 3 the result's elements, word 10 the record.
using type_kernel_table = std::array<element_kernel, 16>;
extern const type_kernel_table median_all_kernels;
extern const type_kernel_table median_dim_kernels;
extern const type_kernel_table median_filter1_kernels;
extern const type_kernel_table median_filter2_kernels;

}  // namespace tl
