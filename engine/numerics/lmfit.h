// LMFIT: a Levenberg-Marquardt fit of a user function that returns model values and their
// derivatives, over the bounded least-squares core.
#pragma once

namespace tl {

class c_arg;

// ALPHA, CHISQ, CONVERGENCE, COVAR, DOUBLE, FITA, FUNCTION_NAME, ITER, ITMAX, ITMIN,
// MEASURE_ERRORS, SIGMA, TOL.
extern const char* const kw_lmfit[];
void sf_lmfit(c_arg& arg);

}  // namespace tl
