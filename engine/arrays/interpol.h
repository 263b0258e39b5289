// INTERPOL: values of a tabulated vector at new abscissae, linear, quadratic through three
// points, least-squares quadratic over four, or a cubic spline through four.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;

extern const char* const kw_interpol[];

void sf_interpol(c_arg& arg);

// The interval of u in the increasing x[0 .. n - 1]: 0 below x[0], n - 1 at or above x[n - 1],
// else lo with x[lo] <= u < x[lo + 1]; a NaN u ends at n - 2.
int64_t interpol_locate(int64_t n, const double* x, double u);

}  // namespace tl
