// Least-squares fits of linear models: POLY_FIT (normal equations), LINFIT (a straight line
// through POLY_FIT) and REGRESS (multiple linear regression through the correlation matrix).
#pragma once

namespace tl {

class c_arg;

// CHISQ, COVAR, DOUBLE, MEASURE_ERRORS, SIGMA, STATUS, YBAND, YERROR, YFIT.
extern const char* const kw_poly_fit[];
// CHISQR, COVAR, DOUBLE, MEASURE_ERRORS, PROB, SDEV, SIG_AB, SIGMA, YFIT.
extern const char* const kw_linfit[];
// CHISQ, CONST, CORRELATION, DOUBLE, FTEST, MCORRELATION, MEASURE_ERRORS, RELATIVE_WEIGHT,
// SIGMA, STATUS, YFIT.
extern const char* const kw_regress[];

void sf_poly_fit(c_arg& arg);
void sf_linfit(c_arg& arg);
void sf_regress(c_arg& arg);

}  // namespace tl
