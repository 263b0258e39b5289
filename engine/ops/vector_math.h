// FLOAT kernels of the C library's vector functions (EXP, ALOG, ALOG10, TAN, the arc and
// hyperbolic functions, the error functions): each element is computed in DOUBLE four (AVX2) or
// two at a time and rounded once to FLOAT. The vector functions may be a few units in the last
// DOUBLE place off the scalar ones, so an element whose DOUBLE value lies that close to a FLOAT
// rounding boundary (or is not a normal FLOAT at all) is computed again by the scalar element
// function: every result is the one the scalar kernel gives, and the floating-point conditions
// are the scalar elements' own.
#pragma once

#include <cstdint>

#include "core/kernel_args.h"

namespace tl {

// X(id, scalar DOUBLE function, libmvec name)
#define TL_VECTOR_MATH_FNS(X) \
    X(exp, std::exp, exp)       \
    X(log, std::log, log)       \
    X(log10, std::log10, log10) \
    X(tan, std::tan, tan)       \
    X(acos, std::acos, acos)    \
    X(asin, std::asin, asin)    \
    X(atan, std::atan, atan)    \
    X(cosh, std::cosh, cosh)    \
    X(sinh, std::sinh, sinh)    \
    X(tanh, std::tanh, tanh)    \
    X(erf, std::erf, erf)       \
    X(erfc, std::erfc, erfc)

enum e_vector_math_fn : int {
#define TL_VECTOR_MATH_ID(id, scalar, name) vm_##id,
    TL_VECTOR_MATH_FNS(TL_VECTOR_MATH_ID)
#undef TL_VECTOR_MATH_ID
    vm_count,
    vm_none = -1
};

using vector_element_fn = float (*)(float);

// Input at word 2, output at word 3 (which may be the input), as the unary kernels. An element
// near a rounding boundary is element(x) when given, else the DOUBLE function of x rounded.
void vector_math_f4(e_vector_math_fn fn, const kernel_args* k, bool avx2,
                    vector_element_fn element = nullptr);

// The FLOAT element functions of the routines above whose values are the vector functions'
// rounded (away from the FLOAT cut-offs they keep themselves): filled by those routines.
struct s_vector_element {
    vector_element_fn element;
    e_vector_math_fn fn;
};
extern const s_vector_element* vector_elements;
extern int32_t vector_element_count;

// The vector function an element function may run through, or vm_none.
e_vector_math_fn vector_math_of(vector_element_fn element);

// Whether the rounding to FLOAT of y may differ from that of a value a few DOUBLE units away.
bool float_rounding_is_close(double y);

}  // namespace tl
