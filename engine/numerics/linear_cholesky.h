// Cholesky factorisation, solution and refinement over LAPACK's ?POTRF family, and the classic
// pair that keeps the factor's diagonal apart.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_la_choldc[];
extern const char* const kw_la_cholsol[];
extern const char* const kw_la_cholmprove[];
extern const char* const kw_choldc[];

void sp_la_choldc(c_arg& arg);
void sf_la_cholsol(c_arg& arg);
void sf_la_cholmprove(c_arg& arg);
void sp_choldc(c_arg& arg);
void sf_cholsol(c_arg& arg);

}  // namespace tl
