// Scalar kernels of the special functions: the error functions, gamma and log-gamma (real and
// complex), the incomplete gamma and beta functions and beta. They keep no state, so any number of
// pool threads may run them at once. FLOAT forms compute in DOUBLE and round once.
#pragma once

#include "convert/elem_types.h"
#include "numerics/transcendental_tables.h"

namespace tl::math_elements {

// Pole and overflow results.
using transcendental_tables::huge_f8;
extern const float huge_f4;      // 3.4e38, bits 0x7F7FC99E
extern const float huge_ln_f4;   // 3.401e38, bits 0x7F7FDCE1

// floor(x) for x > 0, otherwise -floor(-x).
double trunc_f8(double x);
float trunc_f4(float x);

enum : int32_t { ERF_KIND = 0, ERFC_KIND = 1, ERFCX_KIND = 2 };
double calerf_f8(double x, int32_t kind);
float calerf_f4(float x, int32_t kind);

double erf_f8(double x);
double erfc_f8(double x);
double erfcx_f8(double x);
float erf_f4(float x);
float erfc_f4(float x);
float erfcx_f4(float x);

double gamma_f8(double x);
float gamma_f4(float x);
double lngamma_f8(double x);
float lngamma_f4(float x);

s_dcomplex gamma_c8(s_dcomplex z);
s_complex gamma_c4(s_complex z);
s_dcomplex lngamma_c8(s_dcomplex z);
s_complex lngamma_c4(s_complex z);

// The complex error functions: erf, erfc and exp(z^2) erfc(z) = w(i z).
s_dcomplex erf_c8(s_dcomplex z);
s_complex erf_c4(s_complex z);
s_dcomplex erfc_c8(s_dcomplex z);
s_complex erfc_c4(s_complex z);
s_dcomplex erfcx_c8(s_dcomplex z);
s_complex erfcx_c4(s_complex z);

// Regularized incomplete gamma functions P(a, x) and Q(a, x).
double igamma_p(double a, double x);
double igamma_q(double a, double x);
float igamma_f4(float a, float x);

// Regularized incomplete beta I_x(a, b).
double ibeta_f8(double a, double b, double x);

double beta_f8(double a, double b);
float beta_f4(float a, float b);
s_dcomplex beta_c8(s_dcomplex a, s_dcomplex b);
s_complex beta_c4(s_complex a, s_complex b);

}  // namespace tl::math_elements
