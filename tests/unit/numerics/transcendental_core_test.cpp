/*
 * Checks the gamma, error and beta function kernels at their cut-offs, poles and NaN inputs, and
 * elsewhere against the C library or known identities. Real kernels answer overflow and poles with
 * large finite values, whereas the complex ones return infinity, so the two families have separate
 * expectations. Exact constants are used where a kernel switches to a fixed answer, and tolerances
 * where it computes.
 */
#include "numerics/transcendental_core.h"

#include <gtest/gtest.h>

#include <bit>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>

namespace tl::math_elements {
namespace {

constexpr double nan8 = std::numeric_limits<double>::quiet_NaN();
constexpr double inf8 = std::numeric_limits<double>::infinity();

// lgamma_r returns the sign through its argument instead of the global signgam. The sign is
// dropped because the callers pass positive x, where gamma is positive.
double lgamma_of(double x) {
    int sign = 0;
    return lgamma_r(x, &sign);
}

TEST(SpecialCore, LargeFloatValuesKeepTheirBitPatterns) {
    struct s_case {
        const char* name;
        float value;
        uint32_t bits;
    };
    // Two different large values occur, one shared by gamma and erfcx and one for lngamma. Both
    // are finite and slightly below the largest float, so comparing bits tells them apart from
    // each other and from infinity. For lngamma a NaN argument also ends in its large value.
    const s_case cases[] = {
        {"gamma past 35.04", gamma_f4(35.5f), 0x7F7FC99Eu},
        {"gamma at a pole", gamma_f4(-3.0f), 0x7F7FC99Eu},
        {"gamma below the smallest", gamma_f4(1e-39f), 0x7F7FC99Eu},
        {"erfcx below -9.382", erfcx_f4(-9.5f), 0x7F7FC99Eu},
        {"lngamma of 0", lngamma_f4(0.0f), 0x7F7FDCE1u},
        {"lngamma of NaN", lngamma_f4(std::nanf("")), 0x7F7FDCE1u},
        {"lngamma past 4.08e36", lngamma_f4(5e36f), 0x7F7FDCE1u},
    };
    for (const s_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::bit_cast<uint32_t>(c.value), c.bits);
    }
}

TEST(SpecialCore, RealKernelsAtTheirCutOffs) {
    struct s_case {
        const char* name;
        double value;
        double expected;
    };
    // For large x, erfcx approaches 1 / (x sqrt(pi)), which explains the constant
    // 0.5641895835477563. Near zero, gamma is about 1 / x and its logarithm -log(x); at 1e-309
    // that reciprocal would overflow, hence huge_f8. At -200.5 the reflection divides by a gamma
    // value capped at huge_f8, leaving a tiny negative number instead of zero.
    const s_case cases[] = {
        {"erf 0.5", erf_f8(0.5), 0.5204998778130465},
        {"erfc beyond 26.543", erfc_f8(26.6), 0.0},
        {"erfc below -26.543", erfc_f8(-26.6), 2.0},
        {"erf beyond", erf_f8(-27.0), -1.0},
        {"erfcx huge", erfcx_f8(1e8), 0.5641895835477563 / 1e8},
        {"erfcx past the largest", erfcx_f8(3e307), 0.0},
        {"erfcx below -26.628", erfcx_f8(-26.7), huge_f8},
        {"erfc FLOAT beyond 9.194", double(erfc_f4(9.2f)), 0.0},
        {"gamma 5", gamma_f8(5), 24},
        {"gamma pole", gamma_f8(-1), huge_f8},
        {"gamma pole at 0", gamma_f8(0), huge_f8},
        {"gamma past 171.624", gamma_f8(171.7), huge_f8},
        {"gamma tiny", gamma_f8(1e-300), 1e300},
        {"gamma below 2.23e-308", gamma_f8(1e-309), huge_f8},
        {"gamma reflected past the overflow", gamma_f8(-200.5), -3.141592653589793 / huge_f8},
        {"lngamma negative", lngamma_f8(-2.5), huge_f8},
        {"lngamma NaN", lngamma_f8(nan8), huge_f8},
        {"lngamma huge", lngamma_f8(3e305), huge_f8},
        {"lngamma tiny", lngamma_f8(1e-20), -std::log(1e-20)},
        {"trunc", trunc_f8(-2.5), -2},
        {"trunc positive", trunc_f8(2.5), 2},
    };
    for (const s_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.value, c.expected);
    }
    // NaN never compares equal, so these results cannot be rows of the table. Unlike these
    // functions, lngamma_f8 turns NaN into huge_f8.
    EXPECT_TRUE(std::isnan(gamma_f8(nan8)));
    EXPECT_TRUE(std::isnan(erf_f8(nan8)));
    EXPECT_TRUE(std::isnan(erfcx_f4(std::nanf(""))));
}

TEST(SpecialCore, ComplexGammaAgreesWithTheRealOneOnTheRealAxis) {
    // Negative arguments are kept off the integers, where gamma has its poles.
    for (double x : {0.3, 1.5, 5.0, 17.9, 18.5, 30.0, -0.5, -2.5, -17.5, -18.5, -25.25}) {
        SCOPED_TRACE(x);
        const s_dcomplex g = gamma_c8({x, 0});
        // The tolerance is relative because the values range from tiny ones at -25.25 to about
        // 8.8e30 at 30.
        EXPECT_NEAR(g.re, std::tgamma(x), 1e-12 * std::fabs(std::tgamma(x)));
        EXPECT_NEAR(g.im, 0, 1e-12 * std::fabs(std::tgamma(x)));
        // Negative x is left out because the log of a negative gamma value has an imaginary part
        // that is not zero.
        if (x > 0) {
            const s_dcomplex l = lngamma_c8({x, 0});
            // The floor of 1 keeps the tolerance usable where the logarithm itself is close to
            // zero, as it is near x = 1 and x = 2.
            EXPECT_NEAR(l.re, lgamma_of(x), 1e-12 * std::max(1.0, std::fabs(lgamma_of(x))));
            EXPECT_NEAR(l.im, 0, 1e-12);
        }
    }
    // Gamma(z) Gamma(1 - z) = pi / sin(pi z) off the axis.
    const std::complex<double> z(0.3, 1.7);
    const s_dcomplex a = gamma_c8({z.real(), z.imag()});
    const s_dcomplex b = gamma_c8({1 - z.real(), -z.imag()});
    const std::complex<double> product = std::complex<double>(a.re, a.im) * std::complex<double>(b.re, b.im);
    const std::complex<double> expected = 3.141592653589793 / std::sin(3.141592653589793 * z);
    // Both parts are measured against the modulus, so a small real or imaginary part does not
    // demand more accuracy than the product has.
    EXPECT_NEAR(product.real(), expected.real(), 1e-12 * std::abs(expected));
    EXPECT_NEAR(product.imag(), expected.imag(), 1e-12 * std::abs(expected));
}

TEST(SpecialCore, ComplexPolesAndNaN) {
    const s_dcomplex poles[] = {gamma_c8({0, 0}), gamma_c8({-3, 0}), gamma_c8({-20, 0}), lngamma_c8({-4, 0})};
    for (const s_dcomplex& p : poles) {
        EXPECT_EQ(p.re, inf8);
        EXPECT_EQ(p.im, 0);
    }
    // The log of a negative gamma value has an imaginary part that is a multiple of pi.
    const s_dcomplex l = lngamma_c8({-2.5, 0});
    EXPECT_NEAR(l.re, std::log(std::fabs(std::tgamma(-2.5))), 1e-12);
    // The remainder is taken to the nearest multiple of pi, so the check does not depend on which
    // branch the logarithm picks.
    EXPECT_NEAR(std::remainder(l.im, 3.141592653589793), 0, 1e-12);
    // A NaN in either part of the argument must spread to both parts of the result.
    for (const s_dcomplex& r : {gamma_c8({nan8, 1}), gamma_c8({1, nan8}), lngamma_c8({nan8, 0})}) {
        EXPECT_TRUE(std::isnan(r.re));
        EXPECT_TRUE(std::isnan(r.im));
    }
}

TEST(SpecialCore, IncompleteFunctionsAndBeta) {
    // For a = 1 the lower function has the closed form 1 - exp(-x), about 0.632 at x = 1.
    EXPECT_NEAR(igamma_p(1, 1), 1 - std::exp(-1.0), 1e-15);
    EXPECT_EQ(igamma_p(0, 1), 0);
    EXPECT_EQ(igamma_p(2, 0), 0);
    EXPECT_EQ(igamma_q(2, 0), 1);
    // The grid puts x both below and above a, and the lower and upper functions must still add up
    // to 1.
    for (double a : {0.5, 3.0, 12.0})
        for (double x : {0.2, 2.0, 15.0}) EXPECT_NEAR(igamma_p(a, x) + igamma_q(a, x), 1, 1e-14);
    // With both parameters 1 the distribution is uniform, so the function returns x itself.
    EXPECT_NEAR(ibeta_f8(1, 1, 0.3), 0.3, 1e-12);
    EXPECT_EQ(ibeta_f8(2, 3, 0), 0);
    EXPECT_NEAR(ibeta_f8(2, 3, 1), 1, 1e-15);
    // I_x(a, b) = 1 - I_(1-x)(b, a): both sides of the swap.
    EXPECT_NEAR(ibeta_f8(2.5, 4, 0.7), 1 - ibeta_f8(4, 2.5, 0.3), 1e-10);
    EXPECT_TRUE(std::isnan(ibeta_f8(nan8, 1, 0.5)));
    EXPECT_TRUE(std::isnan(ibeta_f8(1, 1, nan8)));
    // B(2, 3) = 1! 2! / 4! = 1 / 12. For a second argument of 1 the beta function is 1 / a, so
    // -0.5 gives -2, which needs gamma at a negative argument.
    EXPECT_NEAR(beta_f8(2, 3), 1.0 / 12, 1e-15);
    EXPECT_NEAR(beta_f8(-0.5, 1), -2, 1e-13);
    const s_dcomplex b = beta_c8({2, 0}, {3, 0});
    EXPECT_NEAR(b.re, 1.0 / 12, 1e-14);
    EXPECT_NEAR(b.im, 0, 1e-14);
}

}  // namespace
}  // namespace tl::math_elements
