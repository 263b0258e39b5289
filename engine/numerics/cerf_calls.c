#include "numerics/cerf_calls.h"

#include <cerf.h>
#include <complex.h>
#include <string.h>

/* A complex number from its parts as they are (no arithmetic, so Inf and NaN parts survive);
   the C library's CMPLX is missing under some compilers. */
static double complex make_complex(double re, double im) {
    double parts[2] = {re, im};
    double complex z;
    memcpy(&z, parts, sizeof z);
    return z;
}

static void split(double _Complex w, double* out_re, double* out_im) {
    *out_re = creal(w);
    *out_im = cimag(w);
}

void tl_cerf(double re, double im, double* out_re, double* out_im) {
    split(cerf(make_complex(re, im)), out_re, out_im);
}

void tl_cerfc(double re, double im, double* out_re, double* out_im) {
    split(cerfc(make_complex(re, im)), out_re, out_im);
}

void tl_cerfcx(double re, double im, double* out_re, double* out_im) {
    split(cerfcx(make_complex(re, im)), out_re, out_im);
}

double tl_erfcx(double x) { return erfcx(x); }

double tl_voigt(double x, double sigma, double gamma) { return voigt(x, sigma, gamma); }
