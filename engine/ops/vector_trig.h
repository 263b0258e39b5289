// FLOAT kernels of SIN and COS computed four elements at a time: the argument is reduced by a
// multiple of pi/2 in DOUBLE and the result comes from one fixed polynomial, with no branch per
// element (the AVX2 build fuses its multiplications and additions). The DOUBLE value is rounded once to FLOAT only when every DOUBLE within a relative
// 2^-40 of it rounds to the same FLOAT; that margin is far wider than the error of this kernel and
// of the C library's scalar function together, so the FLOAT is the one the scalar kernel gives.
// Every other element (near a rounding boundary, a tiny result, a large, infinite or NaN argument)
// is computed by the scalar function, which also raises its own floating-point conditions; the
// vector part raises none but inexact.
#pragma once

#include <cstdint>

#include "core/kernel_args.h"

namespace tl {

// Input at word 2, output at word 3 (which may be the input), as the unary kernels.
void vector_sin_f4(const kernel_args* k, bool avx2);
void vector_cos_f4(const kernel_args* k, bool avx2);

// Arguments below this magnitude go through the vector part; larger ones through the scalar one.
inline constexpr float vector_trig_limit = 0x1p20f;

}  // namespace tl
