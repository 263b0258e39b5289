// SPL_INIT and SPL_INTERP: the natural or clamped cubic spline through tabulated points, its
// second derivatives and its values; the double-precision cores serve INTERPOL too.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;

extern const char* const kw_spl_init[];
extern const char* const kw_spl_interp[];

void sf_spl_init(c_arg& arg);
void sf_spl_interp(c_arg& arg);

// The second derivatives y2 of the spline through n points; a null end derivative means a
// natural end (second derivative 0).
void spline_second_derivatives(int64_t n, const double* x, const double* y, double* y2, const double* first_slope,
                               const double* last_slope);
// The spline's values at the m abscissae at, into out; ends extrapolate the end cubics. A
// bracket of zero width raises E_INTERN.
void spline_evaluate(int64_t n, const double* x, const double* y, const double* y2, int64_t m, const double* at,
                     double* out);

}  // namespace tl
