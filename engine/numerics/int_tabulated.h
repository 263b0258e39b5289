// INT_TABULATED: the integral of tabulated points, through a cubic spline sampled on an even grid
// and summed by the five-point Newton-Cotes (Boole) rule.
#pragma once

#include <cstdint>
#include <vector>

namespace tl {

class c_arg;

// DOUBLE, SORT.
extern const char* const kw_int_tabulated[];

void sf_int_tabulated(c_arg& arg);

// The order of the points by ascending X, NaN after every number; two equal neighbours raise
// E_INTERN.
std::vector<int64_t> tabulated_order(const float* x, int64_t n);
std::vector<int64_t> tabulated_order(const double* x, int64_t n);

}  // namespace tl
