// Minimisers of a user function of n variables: POWELL (direction sets), DFPMIN (quasi-Newton
// with a user gradient) and AMOEBA (downhill simplex).
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_powell[];  // DOUBLE, ITER, ITMAX
extern const char* const kw_dfpmin[];  // DOUBLE, EPS, ITER, ITMAX, STEPMAX, TOLX
extern const char* const kw_amoeba[];  // FUNCTION_NAME, FUNCTION_VALUE, NCALLS, NMAX, P0, SCALE, SIMPLEX

void sp_powell(c_arg& arg);
void sp_dfpmin(c_arg& arg);
void sf_amoeba(c_arg& arg);

}  // namespace tl
