// The run time's complex product and quotient, shared by the kernels and the drivers' scalar paths
// so that both give the same bits. They are the compiler's standard complex arithmetic: the plain
// formulas, with infinities recovered where both parts come out NaN, and a quotient scaled against
// intermediate overflow.
#pragma once

#include <complex>

#include "convert/elem_types.h"

namespace tl {

inline s_complex complex_mul_f4(s_complex a, s_complex b) {
    std::complex<float> r = std::complex<float>(a.re, a.im) * std::complex<float>(b.re, b.im);
    return {r.real(), r.imag()};
}
inline s_dcomplex complex_mul_f8(const s_dcomplex& a, const s_dcomplex& b) {
    std::complex<double> r = std::complex<double>(a.re, a.im) * std::complex<double>(b.re, b.im);
    return {r.real(), r.imag()};
}
inline s_complex complex_div_f4(s_complex a, s_complex b) {
    std::complex<float> r = std::complex<float>(a.re, a.im) / std::complex<float>(b.re, b.im);
    return {r.real(), r.imag()};
}
inline s_dcomplex complex_div_f8(const s_dcomplex& a, const s_dcomplex& b) {
    std::complex<double> r = std::complex<double>(a.re, a.im) / std::complex<double>(b.re, b.im);
    return {r.real(), r.imag()};
}

// The same by tag, for templates over the element type.
inline s_complex complex_mul(s_complex a, s_complex b) { return complex_mul_f4(a, b); }
inline s_dcomplex complex_mul(const s_dcomplex& a, const s_dcomplex& b) { return complex_mul_f8(a, b); }
inline s_complex complex_div(s_complex a, s_complex b) { return complex_div_f4(a, b); }
inline s_dcomplex complex_div(const s_dcomplex& a, const s_dcomplex& b) { return complex_div_f8(a, b); }

}  // namespace tl
