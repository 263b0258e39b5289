// RK4 (one classical Runge-Kutta step) and LSODE (an adaptive BDF integration over CVODE) of
// dy/dx = f(x, y) from X to X + H, f a user function of (X, Y).
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_rk4[];    // DOUBLE
extern const char* const kw_lsode[];  // ATOL, QUIET, RTOL

void sf_rk4(c_arg& arg);
void sf_lsode(c_arg& arg);

}  // namespace tl
