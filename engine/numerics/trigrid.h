// TRIGRID: values at scattered points interpolated linearly over a triangulation onto a
// rectangular grid of nodes.
#pragma once

namespace tl {

class c_arg;

// MAX_VALUE, MIN_VALUE, MISSING, NX, NY, QUINTIC, XGRID, XOUT, YGRID, YOUT.
extern const char* const kw_trigrid[];
void sf_trigrid(c_arg& arg);

}  // namespace tl
