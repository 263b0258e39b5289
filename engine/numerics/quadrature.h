// QSIMP, QROMB and QROMO: Romberg integration of a user function of one variable, element by
// element over scalar or array limits.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_qsimp[];  // DOUBLE, EPS, JMAX
extern const char* const kw_qromb[];  // DOUBLE, EPS, JMAX, K
extern const char* const kw_qromo[];  // DOUBLE, EPS, JMAX, K, MIDEXP, MIDINF, MIDPNT, MIDSQL, MIDSQU

void sf_qsimp(c_arg& arg);
void sf_qromb(c_arg& arg);
void sf_qromo(c_arg& arg);

}  // namespace tl
