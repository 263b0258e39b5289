// T3D, SCALE3, SCALE3D and SURFR, which build the 3-D matrix !P.T, and CONVERT_COORD, which
// carries points between data, normal and device coordinates.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_t3d[];
extern const char* const kw_scale3[];
extern const char* const kw_surfr[];
extern const char* const kw_convert_coord[];

void sp_t3d(c_arg& arg);
void sp_scale3(c_arg& arg);
void sp_scale3d(c_arg& arg);
void sp_surfr(c_arg& arg);
void sf_convert_coord(c_arg& arg);

}  // namespace tl
