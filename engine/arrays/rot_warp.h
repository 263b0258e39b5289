// ROT's first-degree warp: the checks of its arguments and the coefficient arrays P and Q in
// the warp routine's layout (constant, row y, column x, x * y) for a rotation by the negated
// angle about (x0, y0), magnified by mag, landing on the image centre or, with /PIVOT, on
// (x0, y0) itself.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;

struct s_rot_warp {
    double p[4];
    double q[4];
    int32_t interpolate;  // INTERP set
};

// ROT's keyword slots.
enum : int32_t { ROT_KW_CUBIC = 0, ROT_KW_INTERP = 1, ROT_KW_MISSING = 2, ROT_KW_PIVOT = 3 };

s_rot_warp rot_warp(c_arg& arg);

extern const char* const kw_rot[];

// ROT: the warp handed to POLY_2D, writing into ROT's own result cell.
void sf_rot(c_arg& arg);

}  // namespace tl
