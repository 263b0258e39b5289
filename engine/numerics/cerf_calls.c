#include "numerics/cerf_calls.h"

#include <cerf.h>
#include <complex.h>

static void split(double _Complex w, double* out_re, double* out_im) {
    *out_re = creal(w);
    *out_im = cimag(w);
}

void tl_cerf(double re, double im, double* out_re, double* out_im) {
    split(cerf(CMPLX(re, im)), out_re, out_im);
}

void tl_cerfc(double re, double im, double* out_re, double* out_im) {
    split(cerfc(CMPLX(re, im)), out_re, out_im);
}

void tl_cerfcx(double re, double im, double* out_re, double* out_im) {
    split(cerfcx(CMPLX(re, im)), out_re, out_im);
}

double tl_erfcx(double x) { return erfcx(x); }

double tl_voigt(double x, double sigma, double gamma) { return voigt(x, sigma, gamma); }
