// Least-squares problems beyond the plain solvers: the general Gauss-Markov linear model, the
// equality-constrained problem, and back-substitution from a given singular value decomposition.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_la_gm_linear_model[];
extern const char* const kw_la_least_square_equality[];
extern const char* const kw_svsol[];

void sf_la_gm_linear_model(c_arg& arg);
void sf_la_least_square_equality(c_arg& arg);
void sf_svsol(c_arg& arg);

}  // namespace tl
