// The element-wise math routines ABS to TANH: one table row each, giving the operator entry that
// runs the element loop, the FLOAT, DOUBLE, COMPLEX and DCOMPLEX element functions the routine
// stores into the function slots first, the keywords, the largest argument count and the
// operator id. The implementations and the routine-table rows both come from this list.
#pragma once

#include "ops/op_ids.h"

namespace tl {

class c_arg;

// Forms: FIXED runs an entry with its own fixed kernels; SLOTS stores the four one-argument
// functions and runs una_float_fn; ROUNDING stores a FLOAT and a DOUBLE rounding function and
// runs una_round_long (una_round_long64 with /L64); ATAN and ALOG2 have bodies of their own.
//
// X(routine, upper-case name, form, entry, FLOAT fn, DOUBLE fn, COMPLEX fn, DCOMPLEX fn,
//   keywords, most arguments, operator id)
#define TL_MATH_ROUTINES(X)                                                                        \
    X(abs, ABS, FIXED, abs, -, -, -, -, nullptr, 1, OPID_ABS)                                        \
    X(acos, ACOS, SLOTS, float_fn, acos_f4, acos_f8, acos_c4, acos_c8, nullptr, 1, OPID_NONE)       \
    X(alog, ALOG, FIXED, alog, -, -, -, -, nullptr, 1, OPID_ALOG)                                    \
    X(alog10, ALOG10, FIXED, alog10, -, -, -, -, nullptr, 1, OPID_ALOG10)                            \
    X(alog2, ALOG2, ALOG2, alog, -, -, -, -, nullptr, 1, OPID_NONE)                                  \
    X(asin, ASIN, SLOTS, float_fn, asin_f4, asin_f8, asin_c4, asin_c8, nullptr, 1, OPID_NONE)       \
    X(atan, ATAN, ATAN, float_fn, atan_f4, atan_f8, atan_c4, atan_c8, kw_atan, 2, OPID_NONE)        \
    X(ceil, CEIL, ROUNDING, round_long, ceil_f4, ceil_f8, -, -, kw_rounding, 1, OPID_NONE)          \
    X(conj, CONJ, FIXED, conj, -, -, -, -, nullptr, 1, OPID_NONE)                                    \
    X(cos, COS, FIXED, cos, -, -, -, -, nullptr, 1, OPID_COS)                                        \
    X(cosh, COSH, SLOTS, float_fn, cosh_f4, cosh_f8, cosh_c4, cosh_c8, nullptr, 1, OPID_NONE)       \
    X(erf, ERF, SLOTS, float_fn, erf_f4, erf_f8, erf_c4, erf_c8, nullptr, 1, OPID_NONE)             \
    X(erfc, ERFC, SLOTS, float_fn, erfc_f4, erfc_f8, erfc_c4, erfc_c8, nullptr, 1, OPID_NONE)       \
    X(erfcx, ERFCX, SLOTS, float_fn, erfcx_f4, erfcx_f8, erfcx_c4, erfcx_c8, nullptr, 1, OPID_NONE) \
    X(exp, EXP, FIXED, exp, -, -, -, -, nullptr, 1, OPID_EXP)                                        \
    X(floor, FLOOR, ROUNDING, round_long, floor_f4, floor_f8, -, -, kw_rounding, 1, OPID_NONE)      \
    X(gamma, GAMMA, SLOTS, float_fn, gamma_f4, gamma_f8, gamma_c4, gamma_c8, nullptr, 1, OPID_NONE) \
    X(imaginary, IMAGINARY, FIXED, imaginary, -, -, -, -, nullptr, 1, OPID_NONE)                     \
    X(lngamma, LNGAMMA, SLOTS, float_fn, lngamma_f4, lngamma_f8, lngamma_c4, lngamma_c8, nullptr, 1,  \
      OPID_NONE)                                                                                     \
    X(real_part, REAL_PART, FIXED, real_part, -, -, -, -, nullptr, 1, OPID_NONE)                     \
    X(round, ROUND, ROUNDING, round_long, round_f4, round_f8, -, -, kw_rounding, 1, OPID_NONE)      \
    X(signum, SIGNUM, FIXED, signum, -, -, -, -, nullptr, 1, OPID_NONE)                              \
    X(sin, SIN, FIXED, sin, -, -, -, -, nullptr, 1, OPID_SIN)                                        \
    X(sinh, SINH, SLOTS, float_fn, sinh_f4, sinh_f8, sinh_c4, sinh_c8, nullptr, 1, OPID_NONE)       \
    X(sqrt, SQRT, FIXED, sqrt, -, -, -, -, nullptr, 1, OPID_SQRT)                                    \
    X(tan, TAN, FIXED, tan, -, -, -, -, nullptr, 1, OPID_TAN)                                        \
    X(tanh, TANH, SLOTS, float_fn, tanh_f4, tanh_f8, tanh_c4, tanh_c8, nullptr, 1, OPID_NONE)

// ATAN: PHASE; CEIL, FLOOR, ROUND: L64.
extern const char* const kw_atan[];
extern const char* const kw_rounding[];

#define TL_MATH_DECLARE(routine, upper, form, entry, f4, f8, c4, c8, keywords, most, op) \
    void sf_##routine(c_arg& arg);
TL_MATH_ROUTINES(TL_MATH_DECLARE)
#undef TL_MATH_DECLARE

}  // namespace tl
