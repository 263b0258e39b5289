// LU factorisation, solution, refinement, determinant and inverse over LAPACK's ?GETRF family.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_la_ludc[];
extern const char* const kw_la_lusol[];
extern const char* const kw_la_lumprove[];
extern const char* const kw_la_linear_equation[];
extern const char* const kw_la_determ[];
extern const char* const kw_la_invert[];
extern const char* const kw_invert[];

void sp_la_ludc(c_arg& arg);
void sf_la_lusol(c_arg& arg);
void sf_la_lumprove(c_arg& arg);
void sf_la_linear_equation(c_arg& arg);
void sf_la_determ(c_arg& arg);
// Frame: the matrix; keyword slot 0 DOUBLE, slot 1 STATUS. On a singular matrix with STATUS the
// result cell is left as it was.
void sf_la_invert(c_arg& arg);
void sf_invert(c_arg& arg);

}  // namespace tl
