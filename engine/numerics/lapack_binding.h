// The LAPACK routines of OpenBLAS, bound from the library the matrix product loads on first
// use. Fortran convention: every argument by address, 32-bit integers, and one trailing size_t
// length (always 1) per character option, as lapack.h declares them.
#pragma once

#include <complex>
#include <cstddef>
#include <type_traits>

#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <lapack.h>

namespace tl {

static_assert(sizeof(lapack_int) == 4, "LAPACK integers are 32-bit");

struct s_lapack {
#define TL_LAPACK(rs, cs, sfx)                \
    decltype(&LAPACK_s##rs##sfx) s##rs;       \
    decltype(&LAPACK_d##rs##sfx) d##rs;       \
    decltype(&LAPACK_c##cs##sfx) c##cs;       \
    decltype(&LAPACK_z##cs##sfx) z##cs;
#include "numerics/lapack_routines.def"
#undef TL_LAPACK
};

// The bound routines; the first call loads OpenBLAS (E_SHLIB when it or a routine is missing).
const s_lapack& lapack();

// la::getrf<T>() and so on: the routine of a row for the work element type T (float, double,
// std::complex<float>, std::complex<double>), named by the row's real stem.
namespace la {
#define TL_LAPACK(rs, cs, sfx)                                                  \
    template <typename T>                                                       \
    auto rs() {                                                                 \
        const s_lapack& l = lapack();                                           \
        if constexpr (std::is_same_v<T, float>) return l.s##rs;                 \
        else if constexpr (std::is_same_v<T, double>) return l.d##rs;           \
        else if constexpr (std::is_same_v<T, std::complex<float>>) return l.c##cs; \
        else return l.z##cs;                                                    \
    }
#include "numerics/lapack_routines.def"
#undef TL_LAPACK
}  // namespace la

}  // namespace tl
