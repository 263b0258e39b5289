/*
 * Evaluates the error, gamma, log-gamma, incomplete gamma and beta functions on scalars, mixing C
 * library calls with series and continued fractions. The real error functions share one template
 * that applies cut-offs before it calls a library, while the complex ones pass straight to the
 * cerf calls. Real log-gamma supplies the normalizing factors of the incomplete functions and of
 * beta for non-negative arguments; complex log-gamma covers negative real arguments and complex
 * beta. The two incomplete gamma functions hand work to each other, so their range tests must be
 * changed together. At poles the real gamma kernels return the huge constants, whereas the complex
 * ones return an infinite real part.
 */
#include "numerics/transcendental_core.h"

#include "numerics/cerf_calls.h"

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>

namespace tl::math_elements {

namespace {

using cplx = std::complex<double>;

constexpr double pi = 3.141592653589793;
constexpr double euler_gamma = 0.5772156649015329;

inline cplx widen_c(s_dcomplex z) { return {z.re, z.im}; }
inline s_dcomplex pack_c8(cplx z) { return {z.real(), z.imag()}; }
inline s_complex pack_c4(cplx z) { return {static_cast<float>(z.real()), static_cast<float>(z.imag())}; }
inline s_dcomplex widen_c4(s_complex z) { return {z.re, z.im}; }

// Cut-offs of the error functions, in each precision.
template <class V>
struct s_erf_limits;
// The cut-offs follow the precision of V, not of the computation: erfc(10) is exactly 0 in FLOAT,
// since 10 >= 9.194, but DOUBLE still calls std::erfc because 10 < 26.543.
template <>
struct s_erf_limits<double> {
    static constexpr double xbig = 26.543, xhuge = 6.71e7, xmax = 2.53e307, xneg = -26.628;
    // A function rather than a constexpr member, because the FLOAT counterpart reads huge_f4,
    // which is only declared at this point and cannot initialize a constexpr member.
    static double xinf() { return huge_f8; }
};
template <>
struct s_erf_limits<float> {
    static constexpr float xbig = 9.194f, xhuge = 2.9e3f, xmax = 4.79e37f, xneg = -9.382f;
    static float xinf() { return huge_f4; }
};

constexpr double one_over_sqrt_pi = 0.5641895835477563;

// The cut-offs and special values of the error functions over the C library's smooth values
// (libcerf's for the scaled form); FLOAT tests its own cut-offs and rounds the DOUBLE value.
template <class V>
V calerf(V x, int32_t kind) {
    using lim = s_erf_limits<V>;
    if (std::isnan(x)) return x;
    const V y = std::fabs(x);
    const double xd = static_cast<double>(x);
    // Past xbig the results are at their limits: erf gives -1 or 1, erfc gives 2 or 0. The scaled
    // form is excluded because it decays only like 1/x and still has a useful value there.
    if (y > V(4) && kind != ERFCX_KIND && y >= lim::xbig) return kind == ERF_KIND ? (x < 0 ? V(-1) : V(1)) : (x < 0 ? V(2) : V(0));
    if (kind == ERF_KIND) return static_cast<V>(std::erf(xd));
    if (kind == ERFC_KIND) return static_cast<V>(std::erfc(xd));
    // From here on only the scaled form remains. For negative x it grows like 2 exp(x^2), so below
    // xneg the overflow value is returned without calling the library.
    if (x < 0 && x < lim::xneg) return lim::xinf();
    if (x > 0 && y > V(4)) {
        if (y >= lim::xmax) return V(0);
        // For large positive x the scaled function equals 1 / (x sqrt(pi)) to working precision;
        // beyond xmax, tested first, the result is taken as 0.
        if (y >= lim::xhuge) return static_cast<V>(one_over_sqrt_pi / static_cast<double>(y));
    }
    return static_cast<V>(tl_erfcx(xd));
}

// Stirling's series for Gamma(w), Re w >= 18.
cplx stirling_gamma(cplx w) {
    static constexpr double c[7] = {0.08333333333333333,    0.003472222222222222, -0.0026813271604938273,
                                    -2.2947209362139917e-4, 7.840392217200666e-4, 6.972813758365857e-5,
                                    -5.921664373536939e-4};
    const cplx v = 1.0 / w;
    // Horner evaluation in v = 1/w. The loop leaves c[0] + c[1] v + ..., and the extra
    // multiplication by v makes the correction start at c[0] / w, so that it vanishes for large w.
    cplx s = c[6];
    for (int i = 5; i >= 0; --i) s = c[i] + v * s;
    s *= v;
    return 2.5066282746310007 * std::exp(-w) * std::pow(w, w - 0.5) * (1.0 + s);
}

const cplx nan_c{std::nan(""), std::nan("")};
const cplx pole_c{HUGE_VAL, 0.0};

cplx complex_gamma(cplx z) {
    const double a = z.real(), b = z.imag();
    if (std::isnan(a) || std::isnan(b)) return nan_c;
    if (std::fabs(a) > 18) {
        if (a > 0) return stirling_gamma(z);
        const double fa = std::floor(a);
        if (a == fa && b == 0) return pole_c;
        // Reflection needs sin(pi z), but reducing the real part by its floor first keeps the sine
        // accurate for large |a|. Each unit removed flips the sign: a = -20.25 has floor -21, so
        // sin(0.75 pi) is negated, giving the -0.707 of sin(-20.25 pi).
        const cplx s = std::sin(cplx(pi * (a - fa), pi * b)) * (std::fmod(fa, 2.0) == 0 ? 1.0 : -1.0);
        return pi / (s * stirling_gamma(1.0 - z));
    }
    // Upward recurrence: g collects z (z + 1) ... (z + k - 1) until Re w reaches 18, where the
    // series is accurate, and Gamma(z) = Gamma(w) / g. For z = 0.5 that takes 18 factors and ends
    // at w = 18.5. With |Re z| <= 18 on entry, at most 36 factors are needed.
    cplx g = 1.0;
    for (int k = 0;; ++k) {
        const cplx w = z + double(k);
        if (w.real() >= 18) return stirling_gamma(w) / g;
        if (std::fabs(w.real()) < 1e-9) {
            // A non-positive integer lands exactly on zero, as z = -3 does at k = 3, and must
            // return before the zero is multiplied into g.
            if (w == cplx(0.0, 0.0)) return pole_c;
            return 1.0 / (g * w * (1.0 + euler_gamma * w));
        }
        g *= w;
    }
}

cplx complex_lngamma(cplx z) {
    static constexpr double a[10] = {0.08333333333333333,   -0.002777777777777778, 7.936507936507937e-4,
                                     -5.952380952380952e-4, 8.417508417508418e-4,  -0.001917526917526918,
                                     0.00641025641025641,   -0.02955065359477124,  0.1796443723688307,
                                     -1.3924322169059};
    double x = z.real(), y = z.imag();
    if (std::isnan(x) || std::isnan(y)) return nan_c;
    if (y == 0 && x == std::floor(x) && x <= 0) return pole_c;
    // Kept because x and y are about to be replaced by those of -z, and the last step needs the
    // original sign.
    const double given_x = x;
    if (x < 0) {
        x = -x;
        y = -y;
    }
    double x0 = x;
    int32_t na = 0;
    if (x <= 7) {
        // Shifts the real part into 6 to 7 so that the asymptotic series is usable: x = 2.5 gives
        // na = 4 and x0 = 6.5.
        na = static_cast<int32_t>(7 - x);
        x0 = x + na;
    }
    double z1 = std::hypot(x0, y);
    const double th = std::atan(y / x0);
    double gr = (x0 - 0.5) * std::log(z1) - th * y - x0 + 0.9189385332046727;
    double gi = th * (x0 - 0.5) + y * std::log(z1) - y;
    // Adds the real and imaginary parts of a[k - 1] / w^(2k - 1), where w = x0 + i y has modulus
    // z1 and angle th. Only odd powers occur.
    for (int k = 1; k <= 10; ++k) {
        const double t = std::pow(z1, double(1 - 2 * k));
        gr += a[k - 1] * t * std::cos((2 * k - 1) * th);
        gi -= a[k - 1] * t * std::sin((2 * k - 1) * th);
    }
    if (x <= 7) {
        // Undoes the shift by subtracting log(z + j) for each unit added, split into log-modulus
        // and angle.
        for (int32_t j = 0; j < na; ++j) {
            gr -= 0.5 * std::log((x + j) * (x + j) + y * y);
            gi -= std::atan(y / (x + j));
        }
    }
    if (given_x <= 0) {
        z1 = std::hypot(x, y);
        const double th1 = std::atan(y / x);
        // sr + i si is -sin(pi z) for the negated point z, as used in Gamma(z) Gamma(-z) = -pi /
        // (z sin(pi z)). Taking logarithms turns the product into the sums of gr and gi below.
        const double sr = -std::sin(pi * x) * std::cosh(pi * y);
        const double si = -std::cos(pi * x) * std::sinh(pi * y);
        const double z2 = std::hypot(sr, si);
        const double th2 = std::atan2(si, sr);
        gr = std::log(pi / (z1 * z2)) - gr;
        gi = -th1 - th2 - gi;
    }
    return {gr, gi};
}

constexpr double machep = 1.1102230246251565e-16;
constexpr double maxlog = 709.782712893384;
// big and biginv are 2^52 and 2^-52, exact reciprocals, so rescaling by biginv adds no rounding
// error to normal values.
constexpr double big = 4503599627370496.0;
constexpr double biginv = 2.22044604925031308085e-16;

}  // namespace

// Both values are finite and just below the largest FLOAT. They differ, so gamma_f4 and lngamma_f4
// do not return the same number at a pole.
const float huge_f4 = std::bit_cast<float>(transcendental_tables::huge_f4_bits);
const float huge_ln_f4 = std::bit_cast<float>(transcendental_tables::huge_ln_f4_bits);

double trunc_f8(double x) { return x > 0 ? std::floor(x) : -std::floor(-x); }
float trunc_f4(float x) { return x > 0 ? std::floor(x) : -std::floor(-x); }

double calerf_f8(double x, int32_t kind) { return calerf<double>(x, kind); }
float calerf_f4(float x, int32_t kind) { return calerf<float>(x, kind); }

double erf_f8(double x) { return calerf<double>(x, ERF_KIND); }
double erfc_f8(double x) { return calerf<double>(x, ERFC_KIND); }
double erfcx_f8(double x) { return calerf<double>(x, ERFCX_KIND); }
float erf_f4(float x) { return calerf<float>(x, ERF_KIND); }
float erfc_f4(float x) { return calerf<float>(x, ERFC_KIND); }
float erfcx_f4(float x) { return calerf<float>(x, ERFCX_KIND); }

// Non-positive integers and overflow give the large value; a negative argument goes through the
// reflection, so its magnitude past the overflow point is fact / large value, not zero.
double gamma_f8(double x) {
    if (std::isnan(x)) return x;
    if (x <= 0) {
        const double y = -x;
        const double res = y - trunc_f8(y);
        if (res == 0) return huge_f8;
        if (1 - x > 171.624) {
            const bool odd = std::fmod(trunc_f8(y), 2.0) != 0;
            // Worked case x = -171.5: res is 0.5 and 171 is odd, so fact = -pi is divided by
            // -huge_f8. The result is tiny and positive, the sign Gamma has between -172 and -171.
            const double fact = -pi / std::sin(pi * res);
            return fact / (odd ? -huge_f8 : huge_f8);
        }
        return std::tgamma(x);
    }
    // Near zero Gamma(x) is 1/x to working precision. Below the normal range the reciprocal could
    // overflow, so the large value is returned instead.
    if (x < 2.22e-16) return x >= 2.23e-308 ? 1 / x : huge_f8;
    if (x > 171.624) return huge_f8;
    return std::tgamma(x);
}

float gamma_f4(float x) {
    if (std::isnan(x)) return x;
    if (x <= 0) {
        const float y = -x;
        const float res = y - trunc_f4(y);
        if (res == 0) return huge_f4;
        if (1 - x > 35.04f) {
            const bool odd = std::fmod(trunc_f4(y), 2.0f) != 0;
            const float fact = static_cast<float>(-pi / std::sin(pi * double(res)));
            return fact / (odd ? -huge_f4 : huge_f4);
        }
        return static_cast<float>(std::tgamma(double(x)));
    }
    if (x < 1.19e-7f) return x >= 1.18e-38f ? 1 / x : huge_f4;
    if (x > 35.04f) return huge_f4;
    return static_cast<float>(std::tgamma(double(x)));
}

// No reflection for real arguments: x <= 0, huge x and NaN give the large value. lgamma_r, since
// plain lgamma writes a global from every pool thread.
double lngamma_f8(double x) {
    if (std::isnan(x) || x <= 0 || x > 2.55e305) return huge_f8;
    int sign = 0;
    return lgamma_r(x, &sign);
}

float lngamma_f4(float x) {
    if (std::isnan(x) || x <= 0 || x > 4.08e36f) return huge_ln_f4;
    int sign = 0;
    return static_cast<float>(lgamma_r(double(x), &sign));
}

s_dcomplex gamma_c8(s_dcomplex z) { return pack_c8(complex_gamma(widen_c(z))); }
s_complex gamma_c4(s_complex z) { return pack_c4(complex_gamma(widen_c(widen_c4(z)))); }
s_dcomplex lngamma_c8(s_dcomplex z) { return pack_c8(complex_lngamma(widen_c(z))); }
s_complex lngamma_c4(s_complex z) { return pack_c4(complex_lngamma(widen_c(widen_c4(z)))); }

// Defines both precisions of one complex function. The callee writes the two parts through
// pointers, and the _c4 form reuses the _c8 form.
#define TL_CERF_KERNELS(name, call)                                 \
    s_dcomplex name##_c8(s_dcomplex z) {                            \
        s_dcomplex w;                                               \
        call(z.re, z.im, &w.re, &w.im);                             \
        return w;                                                   \
    }                                                               \
    s_complex name##_c4(s_complex z) {                              \
        const s_dcomplex w = name##_c8(widen_c4(z));                \
        return {static_cast<float>(w.re), static_cast<float>(w.im)}; \
    }
TL_CERF_KERNELS(erf, tl_cerf)
TL_CERF_KERNELS(erfc, tl_cerfc)
TL_CERF_KERNELS(erfcx, tl_cerfcx)
#undef TL_CERF_KERNELS

// NaN operands give NaN without passing through the comparisons (which would flag them).
double igamma_p(double a, double x) {
    if (std::isnan(a) || std::isnan(x)) return a + x;
    if (x <= 0 || a <= 0) return 0;
    // Above this line the complement converges better. The test is the strict opposite of the one
    // in igamma_q, so a call is handed over at most once and the two cannot recurse endlessly.
    if (x > 1 && x > a) return 1 - igamma_q(a, x);
    // Logarithm of x^a exp(-x) / Gamma(a), formed as a sum so that large powers do not overflow
    // before they cancel. Below -maxlog the factor would underflow, hence the early 0.
    const double ax = a * std::log(x) - x - lngamma_f8(a);
    if (ax < -maxlog) return 0;
    double r = a, c = 1, sum = 1;
    // Sums 1 + x/(a+1) + x^2/((a+1)(a+2)) + ... until the newest term no longer matters at DOUBLE
    // precision.
    do {
        r += 1;
        c *= x / r;
        sum += c;
    } while (c / sum > machep);
    return std::exp(ax) * sum / a;
}

double igamma_q(double a, double x) {
    if (std::isnan(a) || std::isnan(x)) return a + x;
    if (x <= 0 || a <= 0) return 1;
    if (x < 1 || x < a) return 1 - igamma_p(a, x);
    const double ax = a * std::log(x) - x - lngamma_f8(a);
    if (ax < -maxlog) return 0;
    double y = 1 - a, z = x + y + 1, c = 0;
    double pkm2 = 1, qkm2 = x, pkm1 = x + 1, qkm1 = z * x;
    double ans = pkm1 / qkm1, t;
    // Each pass forms the next convergent pk / qk of the continued fraction from the two before
    // it. For a = 1, x = 2 the start is 3/6 and the first pass gives 14/28, so t is 0 and the
    // result is 0.5 * 2 exp(-2) = exp(-2).
    do {
        c += 1;
        y += 1;
        z += 2;
        const double yc = y * c;
        const double pk = pkm1 * z - pkm2 * yc;
        const double qk = qkm1 * z - qkm2 * yc;
        if (qk != 0) {
            const double r = pk / qk;
            t = std::fabs((ans - r) / r);
            ans = r;
        } else {
            t = 1;
        }
        pkm2 = pkm1;
        pkm1 = pk;
        qkm2 = qkm1;
        qkm1 = qk;
        // Numerators and denominators grow with every pass. Scaling all four by the same factor
        // leaves their ratios unchanged and keeps them from overflowing.
        if (std::fabs(pk) > big) {
            pkm2 *= biginv;
            pkm1 *= biginv;
            qkm2 *= biginv;
            qkm1 *= biginv;
        }
    } while (t > machep);
    return ans * std::exp(ax);
}

float igamma_f4(float a, float x) { return static_cast<float>(igamma_p(double(a), double(x))); }

// The continued fraction stops at a NaN value or after a million passes (NaN), never loops on.
double ibeta_f8(double a, double b, double x) {
    constexpr int64_t max_passes = 1000000;
    if (std::isnan(a) || std::isnan(b) || std::isnan(x)) return a + b + x;
    bool swapped = false;
    // Uses I_x(a, b) = 1 - I_(1-x)(b, a) to stay where the fraction converges quickly. swapped
    // records that the result must be complemented on return.
    if (x > (a + 1) / (a + b + 1)) {
        std::swap(a, b);
        x = 1 - x;
        swapped = true;
    }
    const double front =
        x > 0 ? std::exp(a * std::log(x) + b * std::log(1 - x) - (lngamma_f8(a) + lngamma_f8(b) - lngamma_f8(a + b))) / a
              : 0.0;
    // f is the current convergent; g and h are the previous numerator and denominator divided by
    // the current denominator, so nothing grows. For a = b = 1, x = 0.5, front is 0.25, the first
    // pass gives 2, the second repeats it, and the result is 0.5.
    double f = 1, g = 0, h = 1;
    for (int64_t m = 1; m <= max_passes; ++m) {
        double d;
        if (m & 1) {
            const double k = double((m - 1) / 2);
            d = -(a + k) * (a + b + k) * x / ((a + 2 * k) * (a + 2 * k + 1));
        } else {
            const double k = double(m / 2);
            d = k * (b - k) * x / ((a + 2 * k - 1) * (a + 2 * k));
        }
        const double o = d * h + 1;
        double r = f;
        if (o != 0) {
            r = (d * g + f) / o;
            g = f / o;
            h = 1 / o;
        }
        if (std::isnan(r)) return r;
        if (std::fabs(r - f) < 1e-10) return swapped ? 1 - front * r : front * r;
        f = r;
    }
    return std::nan("");
}

double beta_f8(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return a + b;
    if (a >= 0 && b >= 0) return std::exp(lngamma_f8(a) + lngamma_f8(b) - lngamma_f8(a + b));
    // Gamma can be negative here, and a real logarithm would lose the sign. The complex one
    // carries it as an imaginary part of pi: beta(-0.5, 2) comes out as -4.
    const cplx l = complex_lngamma({a, 0}) + complex_lngamma({b, 0}) - complex_lngamma({a + b, 0});
    return std::exp(l).real();
}
float beta_f4(float a, float b) { return static_cast<float>(beta_f8(double(a), double(b))); }

s_dcomplex beta_c8(s_dcomplex a, s_dcomplex b) {
    const cplx ca = widen_c(a), cb = widen_c(b);
    return pack_c8(std::exp(complex_lngamma(ca) + complex_lngamma(cb) - complex_lngamma(ca + cb)));
}
s_complex beta_c4(s_complex a, s_complex b) {
    const s_dcomplex w = beta_c8(widen_c4(a), widen_c4(b));
    return {static_cast<float>(w.re), static_cast<float>(w.im)};
}

}  // namespace tl::math_elements
