// The special-function routines BESELI, BESELJ, BESELK, BESELY, BETA, IGAMMA, IBETA, EXPINT,
// VOIGT, LEGENDRE, LAGUERRE and FACTORIAL.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_bessel[];
extern const char* const kw_double_only[];
extern const char* const kw_expint[];
extern const char* const kw_laguerre[];
extern const char* const kw_factorial[];

void sf_beseli(c_arg& arg);
void sf_beselj(c_arg& arg);
void sf_beselk(c_arg& arg);
void sf_besely(c_arg& arg);
void sf_beta(c_arg& arg);
void sf_igamma(c_arg& arg);
void sf_ibeta(c_arg& arg);
void sf_expint(c_arg& arg);
void sf_voigt(c_arg& arg);
void sf_legendre(c_arg& arg);
void sf_laguerre(c_arg& arg);
void sf_factorial(c_arg& arg);

}  // namespace tl
