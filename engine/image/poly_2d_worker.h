// The warping workers of POLY_2D, one per array type and coefficient kind, as element kernels of
// the worker pool: count rows from row `first`, the extra word the poly_2d_params.
#pragma once

#include "core/kernel_args.h"

#include <array>

namespace tl {

// By the array's type code; entries 12 to 15 are empty. The complex types hold the same worker
// in both tables, reached only with DCOMPLEX coefficients.
extern const std::array<element_kernel, 16> poly_2d_double_workers;
extern const std::array<element_kernel, 16> poly_2d_dcomplex_workers;

}  // namespace tl
