// POLY_2D: a two-dimensional array warped through a pair of polynomials in the output
// coordinates, sampled by nearest neighbour, bilinear or cubic convolution interpolation. ROT and
// CONGRID call its entry directly.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;

extern const char* const kw_poly_2d[];
enum : int32_t { POLY_2D_KW_CUBIC = 0, POLY_2D_KW_MISSING = 1 };

// The block handed to the warping worker.
struct poly_2d_params {
    const void* input;
    void* output;
    const double* p;  // doubles, or pairs of doubles for DCOMPLEX coefficients
    const double* q;
    int64_t nx_in;
    int64_t ny_in;
    int64_t nx;
    int64_t ny;
    int64_t n;
    const void* missing;  // the MISSING element in the array's type, null when absent
    double cubic;
    int32_t interp;
};

void sf_poly_2d(c_arg& arg);

}  // namespace tl
