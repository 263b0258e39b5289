// The complex error functions and the Voigt profile of libcerf, reached through one C file
// because its interface uses C99 complex numbers.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// z = re + im i; the result parts are written to out_re and out_im.
void tl_cerf(double re, double im, double* out_re, double* out_im);
void tl_cerfc(double re, double im, double* out_re, double* out_im);
void tl_cerfcx(double re, double im, double* out_re, double* out_im);
double tl_erfcx(double x);
double tl_voigt(double x, double sigma, double gamma);

#ifdef __cplusplus
}
#endif
