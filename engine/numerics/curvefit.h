// CURVEFIT (a gradient-expansion fit of a user procedure or a built-in model), COMFIT (named
// model families through CURVEFIT) and GAUSSFIT (a Gaussian with an optional background).
#pragma once

namespace tl {

class c_arg;

// CHISQ, DOUBLE, FITA, FUNCTION_NAME, ITER, ITMAX, NODERIVATIVE, STATUS, TOL, YERROR.
extern const char* const kw_curvefit[];
// CHISQ, DOUBLE, EXPONENTIAL, GEOMETRIC, GOMPERTZ, HYPERBOLIC, ITER, ITMAX, LOGISTIC, LOGSQUARE,
// SIGMA, STATUS, TOL, WEIGHTS, YERROR, YFIT.
extern const char* const kw_comfit[];
// CHISQ, ESTIMATES, MEASURE_ERRORS, NTERMS, SIGMA, YERROR.
extern const char* const kw_gaussfit[];

void sf_curvefit(c_arg& arg);
void sf_comfit(c_arg& arg);
void sf_gaussfit(c_arg& arg);

}  // namespace tl
