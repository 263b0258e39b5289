// Element functions of the element-wise math routines that the operator layer's fixed kernels do
// not already have: the arc and hyperbolic functions (real and complex), the two-argument arc
// tangent, the roundings and the phase. They keep no state, so any number of pool threads may run
// them at once.
#pragma once

#include <cmath>
#include <complex>

#include "convert/elem_types.h"

namespace tl::math_elements {

// ---- real functions: DOUBLE directly, FLOAT through DOUBLE and rounded once ----

#define TL_REAL_THROUGH_DOUBLE(name, fn)                                                \
    inline double name##_f8(double x) { return fn(x); }                                 \
    inline float name##_f4(float x) { return static_cast<float>(fn(static_cast<double>(x))); }
TL_REAL_THROUGH_DOUBLE(acos, std::acos)
TL_REAL_THROUGH_DOUBLE(asin, std::asin)
TL_REAL_THROUGH_DOUBLE(atan, std::atan)
TL_REAL_THROUGH_DOUBLE(cosh, std::cosh)
TL_REAL_THROUGH_DOUBLE(sinh, std::sinh)
TL_REAL_THROUGH_DOUBLE(tanh, std::tanh)
#undef TL_REAL_THROUGH_DOUBLE

// atan2(y, x): the first operand is y.
inline double atan2_f8(double y, double x) { return std::atan2(y, x); }
inline float atan2_f4(float y, float x) {
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

// ---- roundings: the C library's in the operand's own precision ----

inline float round_f4(float x) { return std::round(x); }
inline double round_f8(double x) { return std::round(x); }
inline float ceil_f4(float x) { return std::ceil(x); }
inline double ceil_f8(double x) { return std::ceil(x); }
inline float floor_f4(float x) { return std::floor(x); }
inline double floor_f8(double x) { return std::floor(x); }

// ---- the phase: atan2(imaginary, real), COMPLEX through DOUBLE ----

inline float phase_f4(s_complex z) {
    return static_cast<float>(std::atan2(static_cast<double>(z.im), static_cast<double>(z.re)));
}
inline double phase_f8(const s_dcomplex* z) { return std::atan2(z->im, z->re); }

// ---- complex functions ----

inline std::complex<double> widen(s_complex z) { return {z.re, z.im}; }
inline std::complex<double> widen(s_dcomplex z) { return {z.re, z.im}; }
inline s_complex narrow_c4(std::complex<double> z) {
    return {static_cast<float>(z.real()), static_cast<float>(z.imag())};
}
inline s_dcomplex narrow_c8(std::complex<double> z) { return {z.real(), z.imag()}; }

// Arc cosine and arc sine of a + b i share r - s and g (computed in DOUBLE):
// r = |z + 1| / 2, s = |z - 1| / 2, g = log(r + s + sqrt((r + s)^2 - 1)).
struct s_arc_parts {
    double r_minus_s;
    double g;
};
inline s_arc_parts arc_parts(std::complex<double> z) {
    const double a = z.real(), b = z.imag();
    const double r = std::sqrt((a + 1) * (a + 1) + b * b) / 2;
    const double s = std::sqrt((a - 1) * (a - 1) + b * b) / 2;
    const double t = r + s;
    return {r - s, std::log(t + std::sqrt(t * t - 1))};
}
inline std::complex<double> complex_acos(std::complex<double> z) {
    const s_arc_parts p = arc_parts(z);
    return {std::acos(p.r_minus_s), z.imag() >= 0 ? -p.g : p.g};
}
inline std::complex<double> complex_asin(std::complex<double> z) {
    const s_arc_parts p = arc_parts(z);
    return {std::asin(p.r_minus_s), z.imag() >= 0 ? p.g : -p.g};
}
inline std::complex<double> complex_atan(std::complex<double> z) {
    const double a = z.real(), b = z.imag();
    return {0.5 * std::atan2(2 * a, 1 - a * a - b * b),
            0.25 * std::log(((b + 1) * (b + 1) + a * a) / ((b - 1) * (b - 1) + a * a))};
}

// COMPLEX through the DOUBLE formula, rounded; DCOMPLEX directly.
#define TL_COMPLEX_THROUGH_DOUBLE(name, fn)                                           \
    inline s_complex name##_c4(s_complex z) { return narrow_c4(fn(widen(z))); }       \
    inline s_dcomplex name##_c8(s_dcomplex z) { return narrow_c8(fn(widen(z))); }
TL_COMPLEX_THROUGH_DOUBLE(acos, complex_acos)
TL_COMPLEX_THROUGH_DOUBLE(asin, complex_asin)
TL_COMPLEX_THROUGH_DOUBLE(atan, complex_atan)
#undef TL_COMPLEX_THROUGH_DOUBLE

// The C library's complex hyperbolic functions in the operand's own precision.
#define TL_COMPLEX_OWN_PRECISION(name, fn)                                                  \
    inline s_complex name##_c4(s_complex z) {                                               \
        const std::complex<float> w = fn(std::complex<float>(z.re, z.im));                  \
        return {w.real(), w.imag()};                                                        \
    }                                                                                       \
    inline s_dcomplex name##_c8(s_dcomplex z) {                                             \
        const std::complex<double> w = fn(std::complex<double>(z.re, z.im));                 \
        return {w.real(), w.imag()};                                                        \
    }
TL_COMPLEX_OWN_PRECISION(cosh, std::cosh)
TL_COMPLEX_OWN_PRECISION(sinh, std::sinh)
TL_COMPLEX_OWN_PRECISION(tanh, std::tanh)
#undef TL_COMPLEX_OWN_PRECISION

// Two-argument arc tangent of complex y and x: -i log((x + i y) / sqrt(y y + x x)), every step in
// the operands' precision.
template <class V>
inline std::complex<V> complex_atan2(std::complex<V> y, std::complex<V> x) {
    const std::complex<V> i(0, 1);
    return -i * std::log((x + i * y) / std::sqrt(y * y + x * x));
}
inline s_complex atan2_c4(s_complex y, s_complex x) {
    const std::complex<float> w = complex_atan2<float>({y.re, y.im}, {x.re, x.im});
    return {w.real(), w.imag()};
}
inline s_dcomplex atan2_c8(s_dcomplex y, s_dcomplex x) {
    const std::complex<double> w = complex_atan2<double>({y.re, y.im}, {x.re, x.im});
    return {w.real(), w.imag()};
}

}  // namespace tl::math_elements
