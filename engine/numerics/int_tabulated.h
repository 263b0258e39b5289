// INT_TABULATED: the integral of tabulated points, through a cubic spline sampled on an even grid
// and summed by the five-point Newton-Cotes (Boole) rule.
#pragma once

namespace tl {

class c_arg;

// DOUBLE, SORT.
extern const char* const kw_int_tabulated[];

void sf_int_tabulated(c_arg& arg);

}  // namespace tl
