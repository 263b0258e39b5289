// FLOAT kernels of EXP and ALOG through the C library's vector functions: each element
// is computed in DOUBLE four (AVX2) or two at a time and rounded once to FLOAT. The vector
// functions may be a few units in the last DOUBLE place off the scalar ones, so an element whose
// DOUBLE value lies that close to a FLOAT rounding boundary (or is not a normal FLOAT at all) is
// computed again by the scalar function: every result is the one the scalar kernel gives, and the
// floating-point conditions are the scalar elements' own.
#pragma once

#include <cstdint>

#include "core/kernel_args.h"

namespace tl {

enum e_vector_math_fn : int { vm_exp, vm_log };

// Input at word 2, output at word 3 (which may be the input), as the unary kernels.
void vector_math_f4(e_vector_math_fn fn, const kernel_args* k, bool avx2);

// Whether the rounding to FLOAT of y may differ from that of a value a few DOUBLE units away.
bool float_rounding_is_close(double y);

}  // namespace tl
