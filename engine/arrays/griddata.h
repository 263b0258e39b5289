// GRIDDATA: scattered points (x, y, f) interpolated onto a regular grid or a list of points.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_griddata[];

void sf_griddata(c_arg& arg);

}  // namespace tl
