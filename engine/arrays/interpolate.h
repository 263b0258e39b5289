// INTERPOLATE: a numeric array sampled at real positions along its last one, two or three
// dimensions (linear or cubic convolution, bilinear or two-dimensional cubic, trilinear); the
// leading dimensions are carried along with the same weights.
#pragma once

#include "core/kernel_args.h"

#include <array>
#include <cstdint>

namespace tl {

class c_arg;

extern const char* const kw_interpolate[];

void sf_interpolate(c_arg& arg);

struct s_interp_params {
    const void* source;
    void* result;
    int64_t extent_x, extent_y, extent_z;
    int64_t stride_x, stride_y, stride_z;
    int64_t count_x, count_y;
    const double* x;
    const double* y;
    const double* z;
    const void* missing;  // the MISSING value as an element of the array's type, or null
    double cubic;         // 0: linear
    int32_t grid;
};

// By type code; each reads words 0 (work items), 1 (first item) and 10 (the s_interp_params).
// Items are points, or with GRID rows (two coordinates) or planes (three).
extern const std::array<element_kernel, 16> interp_1d_table;
extern const std::array<element_kernel, 16> interp_2d_table;
extern const std::array<element_kernel, 16> interp_3d_table;

// The cubic convolution weight at distance d >= 0 for parameter a.
double cubic_weight(double d, double a);

}  // namespace tl
