// TOTAL and PRODUCT: sums and products of a numeric array, over the whole array (split over the
// worker pool when long), along one dimension, or as running results. The per-type kernels of
// the whole-array form and the running-result kernels live here too.
#pragma once

#include "convert/elem_types.h"
#include "core/kernel_args.h"

#include <array>
#include <cstdint>

namespace tl {

class c_arg;

extern const char* const kw_total[];

void sf_total(c_arg& arg);
void sf_product(c_arg& arg);

// What one whole-array run folds into: a DOUBLE (real part) or a 64-bit integer, the imaginary
// part of complex data, and the elements used (counted only with the NaN flag).
struct s_reduce_acc {
    union {
        double f8;
        uint64_t u8;
    } value;
    double imaginary;
    int64_t count;
};
static_assert(sizeof(s_reduce_acc) == 24);

// Whole-array kernels by type code: word 0 count, word 2 the first element, word 3 the
// s_reduce_acc, word 4 the address of the 32-bit NaN flag. Floating tables fold in DOUBLE
// (DCOMPLEX for complex data), integer tables in 64-bit integers modulo 2^64.
using type_kernel_table = std::array<element_kernel, 16>;
extern const type_kernel_table total_kernels;
extern const type_kernel_table total_int_kernels;
extern const type_kernel_table product_kernels;
extern const type_kernel_table product_int_kernels;

template <class T>
void total_kernel(const kernel_args* k);
template <class T>
void total_int_kernel(const kernel_args* k);
template <class T>
void product_kernel(const kernel_args* k);
template <class T>
void product_int_kernel(const kernel_args* k);

// Running sums and products of n elements of S into n elements of the accumulation type A (its
// own arithmetic); count receives n, or with the NaN flag and a floating source the finite ones.
// A is f4, f8, i8, u8, c4 or c8.
template <class S, class A>
void cumulative_total(int64_t n, const void* source, void* target, int32_t nan, int64_t* count);
template <class S, class A>
void cumulative_product(int64_t n, const void* source, void* target, int32_t nan, int64_t* count);

}  // namespace tl
