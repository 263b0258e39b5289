// Tridiagonal systems: the classic solver without pivoting, and LU factorisation, solution and
// refinement with partial pivoting over LAPACK's ?GTTRF family.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_trisol[];
extern const char* const kw_la_tridc[];
extern const char* const kw_la_trimprove[];

void sf_trisol(c_arg& arg);
void sp_la_tridc(c_arg& arg);
void sf_la_trisol(c_arg& arg);
void sf_la_trimprove(c_arg& arg);

}  // namespace tl
