// The element functions the math routines store into the function slots: the complex arc
// functions' formulas, FLOAT through DOUBLE with one rounding, roundings and the phase.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "numerics/math_elements.h"

namespace tl {
namespace {

namespace me = math_elements;

struct s_complex_case {
    const char* name;
    s_dcomplex (*fn)(s_dcomplex);
    s_dcomplex z, expected;
};

TEST(MathElements, ComplexArcFunctionsFollowTheirFormulas) {
    const double g2 = std::log(2 + std::sqrt(3.0));  // 1.3169578969248166
    // Real arguments beyond 1 lie on the branch cut of acos, where the sign of the imaginary part
    // picks the side: 2 + 0i gives -g2, while an imaginary part of -1e-300 flips it to +g2. The
    // size is acosh(2) = log(2 + sqrt(3)).
    const s_complex_case cases[] = {
        {"acos 2", me::acos_c8, {2, 0}, {0, -g2}},
        {"acos 2 - 0i below", me::acos_c8, {2, -1e-300}, {0, g2}},
        {"asin 2", me::asin_c8, {2, 0}, {M_PI / 2, g2}},
        {"asin -2", me::asin_c8, {-2, 0}, {-M_PI / 2, g2}},
        {"acos 0.5", me::acos_c8, {0.5, 0}, {std::acos(0.5), 0}},
        {"atan 2", me::atan_c8, {2, 0}, {std::atan(2.0), 0}},
        {"atan i/2", me::atan_c8, {0, 0.5}, {0, std::atanh(0.5)}},
        {"cosh 1", me::cosh_c8, {1, 0}, {std::cosh(1.0), 0}},
        {"tanh i", me::tanh_c8, {0, 1}, {0, std::tan(1.0)}},
    };
    for (const auto& c : cases) {
        const s_dcomplex r = c.fn(c.z);
        EXPECT_NEAR(r.re, c.expected.re, 1e-15) << c.name;
        EXPECT_NEAR(r.im, c.expected.im, 1e-15) << c.name;
    }
}

// atan2 of complex y and x reduces to the real atan2 for real parts of either sign of x.
TEST(MathElements, ComplexTwoArgumentArcTangent) {
    // Each pair is y first and x second, the argument order of std::atan2.
    const double pairs[][2] = {{1, 1}, {1, 2}, {-3, 0.5}, {2, 3}};
    for (const auto& p : pairs) {
        const s_dcomplex r = me::atan2_c8({p[0], 0}, {p[1], 0});
        EXPECT_NEAR(r.re, std::atan2(p[0], p[1]), 1e-15) << p[0] << " " << p[1];
        EXPECT_NEAR(r.im, 0, 1e-15);
        const s_complex f = me::atan2_c4({float(p[0]), 0}, {float(p[1]), 0});
        // The FLOAT result is compared with the DOUBLE one, so the tolerance allows a few units of
        // single precision.
        EXPECT_NEAR(f.re, std::atan2(p[0], p[1]), 1e-6);
    }
}

// FLOAT members widen, call the DOUBLE function and round once.
TEST(MathElements, FloatMembersRoundTheDoubleResultOnce) {
    using pair = std::pair<float (*)(float), double (*)(double)>;
    const pair fns[] = {{me::acos_f4, me::acos_f8}, {me::asin_f4, me::asin_f8}, {me::atan_f4, me::atan_f8},
                        {me::cosh_f4, me::cosh_f8}, {me::sinh_f4, me::sinh_f8}, {me::tanh_f4, me::tanh_f8}};
    // The range stays inside (-1, 1), the real domain of acos and asin. Exact equality is the
    // point here: a calculation done in single precision throughout could differ in the last bit.
    for (const auto& [f4, f8] : fns)
        for (float x = -0.999f; x < 1.0f; x += 0.0137f) EXPECT_EQ(f4(x), float(f8(double(x)))) << x;
    EXPECT_EQ(me::atan2_f4(1.0f, -1.0f), float(std::atan2(1.0, -1.0)));
    const s_complex z = me::acos_c4({2, 0});
    EXPECT_EQ(z.im, float(-std::log(2 + std::sqrt(3.0))));
}

TEST(MathElements, RoundingsAndPhase) {
    struct {
        // Halves round away from zero, 2.5 to 3 and -2.5 to -3. The last row is the largest double
        // below 0.5: adding 0.5 and taking the floor would give 1, since the sum itself rounds up
        // to 1.
        double x, round, ceil, floor;
    } rows[] = {{2.5, 3, 3, 2}, {-2.5, -3, -2, -3}, {-0.5, -1, -0.0, -1}, {0.49999999999999994, 0, 1, 0}};
    for (const auto& r : rows) {
        EXPECT_EQ(me::round_f8(r.x), r.round) << r.x;
        EXPECT_EQ(me::ceil_f8(r.x), r.ceil) << r.x;
        EXPECT_EQ(me::floor_f8(r.x), r.floor) << r.x;
        // The expected value is computed from the narrowed argument, because 0.49999999999999994
        // becomes 0.5f, which rounds to 1 and not to the 0 of its row.
        EXPECT_EQ(me::round_f4(float(r.x)), float(std::round(float(r.x)))) << r.x;
    }
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign of the zero needs its own check.
    EXPECT_TRUE(std::signbit(me::ceil_f4(-0.5f)));
    const s_dcomplex minus_one{-1, 0};
    // The imaginary part is a positive zero, which puts -1 on the upper side of the cut and gives
    // +pi.
    EXPECT_EQ(me::phase_f8(&minus_one), M_PI);
    EXPECT_EQ(me::phase_f4({0, 1}), float(M_PI / 2));
    EXPECT_TRUE(std::isnan(me::phase_f4({std::numeric_limits<float>::quiet_NaN(), 1})));
}

}  // namespace
}  // namespace tl
