// Complex unary functions, the integer power and shift functions, and ^ on mixed and complex pairs.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <complex>
#include <numbers>

#include "ops/complex_power_kernels.h"
#include "ops/complex_unary_kernels.h"
#include "ops/float_fn_slots.h"
#include "ops/float_fn_tables.h"
#include "ops/int_pow_shift.h"
#include "ops/op_tables.h"
#include "ops_test_util.h"

namespace tl::test {
namespace {

using cf = s_complex;
using cd = s_dcomplex;

// On the negative real axis the sign of a zero imaginary part picks the side of the branch cut, so
// -4+0i has the root 2i and -4-0i has the root -2i.
TEST(ComplexUnaryKernels, TranscendentalEdges) {
    check_una_rows<c4, c4>(una_table_sqrt, COMPLEX, {{{-4, 0}, {0, 2}}, {{-4, -0.0f}, {0, -2}}});
    check_una_rows<c4, c4>(una_table_alog, COMPLEX, {{{0, 0}, {-inf_f, 0}}, {{1, 0}, {0, 0}}});
    check_una_rows<c4, c4>(una_table_exp, COMPLEX, {{{0, 0}, {1, 0}}});
    // Computed at run time: the compiler would fold a constant call exactly, the library rounds.
    volatile float re = 0.5f, im = -1.25f;
    // The operand is read from the volatile variables here, so the sin, cos and tan calls below
    // can't be evaluated at compile time. The rows repeat the same two numbers and must change
    // together with them.
    const std::complex<float> z(re, im);
    const auto as_cf = [](std::complex<float> v) { return cf{v.real(), v.imag()}; };
    check_una_rows<c4, c4>(una_table_cos, COMPLEX, {{{0.5f, -1.25f}, as_cf(std::cos(z))}});
    check_una_rows<c4, c4>(una_table_sin, COMPLEX, {{{0.5f, -1.25f}, as_cf(std::sin(z))}});
    check_una_rows<c4, c4>(una_table_tan, COMPLEX, {{{0.5f, -1.25f}, as_cf(std::tan(z))}});
}

TEST(ComplexUnaryKernels, AbsConjSignum) {
    // The squares of 3e38 and 1e38 overflow a float, yet the absolute value, about 3.16e38, still
    // fits. The expected value is therefore formed in double and narrowed. With 3e38 in both parts
    // the result is about 4.24e38, beyond the largest float, and becomes infinity.
    check_una_rows<c4, f4>(una_table_abs, COMPLEX,
                           {{{3, 4}, 5}, {{3e38f, 1e38f}, float(std::hypot(double(3e38f), double(1e38f)))}, {{3e38f, 3e38f}, inf_f}});
    EXPECT_NEAR(complex_abs_f4({3e38f, 1e38f}), 3.1623e38f, 1e34f);
    // The square of 1e200 overflows a double as well, while the result, about 1.41e200, is finite.
    // Squaring and adding without scaling would give infinity.
    check_una_rows<c8, f8>(una_table_abs, DCOMPLEX, {{{3, 4}, 5}, {{1e200, 1e200}, std::hypot(1e200, 1e200)}});
    // Conjugation flips the sign of the imaginary part even when it is zero, so (1, +0) becomes
    // (1, -0).
    check_una_rows<c4, c4>(una_table_conj, COMPLEX, {{{1, 0}, {1, -0.0f}}, {{1, -2}, {1, 2}}});
    // The result is the value divided by its absolute value: 3+4i over 5 is 0.6+0.8i. Zero has no
    // direction, and 0/0 leaves NaN in both parts.
    check_una_rows<c4, c4>(una_table_signum, COMPLEX, {{{3, 4}, {0.6f, 0.8f}}, {{0, 0}, {nan_f, nan_f}}});
    check_una_rows<c8, c8>(una_table_signum, DCOMPLEX, {{{3, 4}, {0.6, 0.8}}, {{0, 0}, {nan_d, nan_d}}});
}

// The angle is computed in double and rounded to float once, which makes it agree with float(pi)
// on the negative real axis. This function takes its operand by value and the double one takes a
// pointer, as the two slots they are stored in require.
float phase_by_atan2_f4(s_complex z) { return float(std::atan2(double(z.im), double(z.re))); }
double phase_by_atan2_f8(const s_dcomplex* z) { return std::atan2(z->im, z->re); }

TEST(ComplexUnaryKernels, PhaseThroughItsSlots) {
    // The slots must be filled before the table is used, because the phase kernels call through
    // them. They are shared state and keep these functions after the test ends, so a test that
    // needs others has to store its own.
    float_fn_slots.phase_f4 = phase_by_atan2_f4;
    float_fn_slots.phase_f8 = phase_by_atan2_f8;
    const float pi = float(std::numbers::pi);
    // atan2 honours the sign of a zero imaginary part: (-1, +0) gives pi and (-1, -0) gives -pi.
    check_una_rows<c4, f4>(una_table_phase, COMPLEX, {{{-1, 0}, pi}, {{-1, -0.0f}, -pi}, {{0, 1}, pi / 2}});
    check_una_rows<c8, f8>(una_table_phase, DCOMPLEX, {{{-1, 0}, std::numbers::pi}, {{0, -1}, -std::numbers::pi / 2}});
    EXPECT_EQ(una_table_phase.at(DOUBLE).result_type, not_allowed);
}

TEST(ComplexUnaryKernels, DoublePrecisionAndLog10Cells) {
    // Computed at run time, as above; the table cells must agree with the library's functions.
    volatile double re = 0.75, im = -2.5;
    const std::complex<double> z(re, im);
    const auto as_cd = [](std::complex<double> v) { return cd{v.real(), v.imag()}; };
    // This is the same number as z, in the tables' own complex type. x feeds the kernels and z
    // feeds the library, so the two must stay equal.
    const cd x{0.75, -2.5};
    check_una_rows<c8, c8>(una_table_alog, DCOMPLEX, {{x, as_cd(std::log(z))}, {{0, 0}, {-inf_d, 0}}});
    check_una_rows<c8, c8>(una_table_cos, DCOMPLEX, {{x, as_cd(std::cos(z))}});
    check_una_rows<c8, c8>(una_table_exp, DCOMPLEX, {{x, as_cd(std::exp(z))}, {{0, 0}, {1, 0}}});
    check_una_rows<c8, c8>(una_table_sin, DCOMPLEX, {{x, as_cd(std::sin(z))}});
    check_una_rows<c8, c8>(una_table_sqrt, DCOMPLEX, {{{-4, 0}, {0, 2}}, {{-4, -0.0}, {0, -2}}, {x, as_cd(std::sqrt(z))}});
    check_una_rows<c8, c8>(una_table_tan, DCOMPLEX, {{x, as_cd(std::tan(z))}});
    // ALOG10: both parts of the natural logarithm over ln 10.
    check_una_rows<c8, c8>(una_table_alog10, DCOMPLEX, {{{100, 0}, {2, 0}}, {{1, 0}, {0, 0}}});
    // The logarithm of zero is (-inf, 0), and dividing each part by ln 10 leaves it unchanged.
    check_una_rows<c4, c4>(una_table_alog10, COMPLEX, {{{1, 0}, {0, 0}}, {{0, 0}, {-inf_f, 0}}});
    const std::complex<double> l = std::log(z);
    // The expected value is built with two divisions by ln 10, the way the cell is defined,
    // because std::log10 could round differently in the last bit.
    const cd want10{l.real() / 2.302585092994046, l.imag() / 2.302585092994046};
    check_una_rows<c8, c8>(una_table_alog10, DCOMPLEX, {{x, want10}});
    // A unary kernel reads its operand through a and writes its result through b. The result
    // pointer, which binary kernels use, stays null here.
    kernel_args k{};
    cf in{-10, 0}, out{};
    k.count = 1;
    k.a = &in;
    k.b = &out;
    una_table_alog10.at(COMPLEX).kernel()(&k);
    EXPECT_NEAR(out.re, 1.0f, 1e-6f);
    // ln(-10) is ln 10 + i*pi, so after the division the real part is 1 and the imaginary part is
    // pi / ln 10, about 1.364. Float rounding makes a tolerance necessary.
    EXPECT_NEAR(out.im, float(std::numbers::pi / 2.302585092994046), 1e-6f);
}

TEST(IntegerPower, Table) {
    // Integer powers wrap in the base type: 16^2 is 256, which is 0 in a byte. The extra
    // parentheses around each call keep the macro from splitting its arguments at the comma in the
    // template list.
    EXPECT_EQ((ipow<u1, i4>(16, 2)), 0);
    // 300^2 is 90000, and 90000 - 65536 = 24464.
    EXPECT_EQ((ipow<i2, i4>(300, 2)), 24464);
    EXPECT_EQ((ipow<i4, i4>(2, 31)), INT32_MIN);
    // 3^40 is above the largest signed 64-bit value but still fits an unsigned one, so nothing
    // wraps here.
    EXPECT_EQ((ipow<u8, i4>(3, 40)), uint64_t(12157665459056928801ull));
    // x^0 is 1 for every base, a zero one too, in every base type and exponent type.
    EXPECT_EQ((ipow<i4, i4>(0, 0)), 1);
    EXPECT_EQ((ipow<u1, u4>(0, 0)), 1);
    EXPECT_EQ((ipow<i1, i8>(0, 0)), 1);
    EXPECT_EQ((ipow<u2, i4>(0, 0)), 1);
    EXPECT_EQ((ipow<i2, u8>(0, 0)), 1);
    EXPECT_EQ((ipow<i8, i8>(0, 0)), 1);
    EXPECT_EQ((ipow<i4, i4>(5, 0)), 1);
    EXPECT_EQ((ipow<i1, i4>(-128, 0)), 1);
    // Negative exponents: only powers of 1, 0 and -1 survive, after wrapping.
    const int32_t bases[] = {2, -1, 1, 0};
    // The reciprocal is truncated to an integer: 1/2 gives 0, and -1 gives -1 or 1 by the parity
    // of the exponent. A zero base gives 0 instead of being divided by.
    const int32_t by_minus_one[] = {0, -1, 1, 0}, by_minus_two[] = {0, 1, 1, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ((ipow<i4, i4>(bases[i], -1)), by_minus_one[i]) << bases[i];
        EXPECT_EQ((ipow<i4, i8>(bases[i], -2)), by_minus_two[i]) << bases[i];
    }
    EXPECT_EQ((ipow<i4, i4>(-1, -3)), -1);
    // The power wraps first and the reciprocal is taken afterwards: 127^2 = 16129 = 63 * 256 + 1,
    // which wraps to 1, and 1/1 is 1. In the next row 255^2 = 65025 = 254 * 256 + 1 also wraps to
    // 1.
    EXPECT_EQ((ipow<i1, i4>(127, -2)), 1);
    EXPECT_EQ((ipow<u1, i4>(255, -2)), 1);
    EXPECT_EQ((ipow<u1, i4>(2, -1)), 0);
    // The bits are those of -1, but the base is unsigned, so this is 1/4294967295, which truncates
    // to 0.
    EXPECT_EQ((ipow<u4, i4>(4294967295u, -1)), 0u);
    // The magnitude is 2^30, and 3 raised to 2^30 is 1 modulo 2^32, so the reciprocal is 1.
    EXPECT_EQ((ipow<i4, i4>(3, -1073741824)), 1);
    // The most negative exponent has the magnitude 2^31.
    EXPECT_EQ((ipow<i4, i4>(2, INT32_MIN)), 0);
    EXPECT_EQ((ipow<i4, i4>(3, INT32_MIN)), 1);
    EXPECT_EQ((ipow<i4, i4>(-1, INT32_MIN)), 1);
    EXPECT_EQ((ipow<f4, i4>(0.5f, INT32_MIN)), inf_f);
    EXPECT_EQ((ipow<f8, i4>(1.0, INT32_MIN)), 1.0);
    EXPECT_EQ((ipow<f8, i8>(2.0, INT64_MIN)), 0.0);
    EXPECT_EQ((ipow<u8, u8>(1, UINT64_MAX)), 1u);
    // Floating bases do divide: 1 over a zero is infinite. An odd exponent keeps the sign of the
    // zero, and an even one loses it.
    EXPECT_EQ((ipow<f4, i4>(0.0f, -1)), inf_f);
    EXPECT_EQ((ipow<f4, i4>(-0.0f, -1)), -inf_f);
    EXPECT_EQ((ipow<f4, i4>(-0.0f, -2)), inf_f);
    EXPECT_EQ((ipow<f4, i4>(2.0f, -1)), 0.5f);
    // 10^400 is beyond the range of a double, and its reciprocal comes out as 0.
    EXPECT_EQ((ipow<f8, i4>(10.0, -400)), 0.0);
    EXPECT_TRUE(same_value((ipow<f4, i4>(-0.0f, 0)), 1.0f));
    EXPECT_TRUE(same_value((ipow<f8, u4>(-0.0, 0)), 1.0));
    EXPECT_EQ((ipow<u8, u4>(0, 0)), 1u);
    EXPECT_TRUE(same_value((ipow<f8, i8>(0.0, 0)), 1.0));
    EXPECT_TRUE(same_value((ipow<f4, u8>(0.0f, 0)), 1.0f));
    // An exponent of 0 wins over the base, even when the base is NaN or infinite.
    EXPECT_EQ((ipow<f4, u4>(nan_f, 0)), 1.0f);
    EXPECT_EQ((ipow<f8, i8>(inf_d, 0)), 1.0);
    EXPECT_EQ((ipow<f8, i4>(-2.5, 0)), 1.0);
    EXPECT_TRUE(same_value((ipow<c4, i4>({0, 0}, 0)), cf{1, 0}));
    EXPECT_TRUE(same_value((ipow<c8, u8>({-0.0, 0}, 0)), cd{1, 0}));
    EXPECT_TRUE(same_value((ipow<c8, i8>({0, -0.0}, 0)), cd{1, 0}));
    EXPECT_TRUE(same_value((ipow<c4, i4>({0, nan_f}, 0)), cf{1, 0}));
    EXPECT_TRUE(same_value((ipow<c4, u4>({nan_f, 0}, 0)), cf{1, 0}));
    EXPECT_TRUE(same_value((ipow<c8, i4>({0, 2}, 0)), cd{1, 0}));
    // A zero base under a positive or negative exponent: 0, and for integers no division.
    EXPECT_EQ((ipow<i2, i4>(0, -2)), 0);
    EXPECT_EQ((ipow<u4, i8>(0, -1)), 0u);
    EXPECT_EQ((ipow<i8, u8>(0, 7)), 0);
    // An odd power keeps the sign of a negative zero. A plain == can't tell -0.0 from +0.0, so
    // EXPECT_EQ would not do here.
    EXPECT_TRUE(same_value((ipow<f8, i4>(-0.0, 3)), -0.0));
    EXPECT_TRUE(same_value((ipow<c8, i4>({0, 0}, 5)), cd{0, 0}));
    EXPECT_TRUE(same_value((ipow<c8, i4>({0, 1}, 2)), cd{-1, 0}));
    EXPECT_TRUE(same_value((ipow<c8, i4>({0, 1}, -1)), cd{0, -1}));
    // Only the real part is checked; the imaginary part of 1 over a complex zero is left open.
    EXPECT_TRUE(std::isinf((ipow<c4, i4>({0, 0}, -1)).re));
    // x^5 is x * (x^2)^2, x^7 is (x * x^2) * (x^2)^2.
    const float x = 1.1f;
    // Float products depend on the order of multiplication, so the expected values repeat the
    // order of the squaring loop. Exponent 7 has the bits 1, 2 and 4, and the factors are taken
    // from the lowest bit up.
    const float x2 = x * x, x4 = x2 * x2;
    EXPECT_EQ((ipow<f4, i4>(x, 5)), x * x4);
    EXPECT_EQ((ipow<f4, i4>(x, 7)), (x * x2) * x4);
}

TEST(IntegerShift, CountsModuloTheWidth) {
    // A positive count shifts left and drops the bits that leave the type: 200 * 2 = 400, and 400
    // - 256 = 144.
    EXPECT_EQ(ishft<u1>(200, 1), 144);
    // A negative count shifts right. An unsigned value is filled with zeros and gives 1; the
    // signed -128 in the next row is filled with its sign bit and gives -1.
    EXPECT_EQ(ishft<u1>(128, -7), 1);
    EXPECT_EQ(ishft<i1>(-128, -7), -1);
    EXPECT_EQ(ishft<u2>(1, 15), 32768);
    EXPECT_EQ(ishft<i4>(-8, -1), -4);
    EXPECT_EQ(ishft<u4>(4294967288u, -1), 2147483644u);
    // The magnitude 2^31 is a multiple of 64, so the count is 0 modulo the width and the value
    // comes back unchanged.
    EXPECT_EQ(ishft<i8>(5, INT32_MIN), 5);
    EXPECT_EQ(ishft<u8>(5, 0), 5u);
}

TEST(MixedPowerKernels, RealBaseRealExponent) {
    // Rows hold base, exponent and result. Base 1 under a NaN or infinite exponent gives NaN,
    // where std::pow gives 1, and a zero base under a NaN exponent gives 0. A negative base needs
    // a whole exponent: -8 to the 3rd is -512, while -8 to 1/3 is NaN.
    check_bin_rows<f4, f4, f4>(bin_table_pow, FLOAT, FLOAT,
                               {{0, 0.5f, 0},          {-0.0f, 0.5f, -0.0f},  {0, -0.5f, inf_f}, {0, 0, 1},
                                {-0.0f, -0.5f, inf_f}, {0, -inf_f, inf_f},    {0, nan_f, 0},     {-0.0f, -0.0f, 1},
                                {0, inf_f, 0},         {-0.0f, -1.5f, inf_f}, {0, 3, 0},         {5, 0, 1},
                                {0, -1, inf_f},        {-0.0f, -1, -inf_f},
                                {0, -2, inf_f},        {-8, 3, -512},         {-8, 1.0f / 3, nan_f},
                                {1, nan_f, nan_f},     {1, inf_f, nan_f},     {nan_f, 0.5f, nan_f},
                                {nan_f, 0, 1},         {2, -inf_f, 0},        {2, inf_f, inf_f},
                                {2, 1e20f, inf_f},     {2, 3, 8},             {4, 0.5f, 2}});
    // The template arguments name the types that reach the kernel, and the codes name the operand
    // types before conversion. LONG64 and STRING therefore both arrive as FLOAT.
    check_bin_rows<f4, f4, f4>(bin_table_pow, LONG64, STRING, {{2, -1, 0.5f}});
    check_bin_rows<f8, f8, f8>(bin_table_pow, DOUBLE, DOUBLE,
                               {{0, 0.5, 0}, {0, -2, inf_d}, {-8, 3, -512}, {-8, 1.0 / 3, nan_d}, {-0.0, 0.25, -0.0},
                                {0, -0.5, inf_d}, {-0.0, -1e-300, inf_d}, {0, 0, 1}, {-0.0, 0, 1}, {0, -1, inf_d},
                                {0, -inf_d, inf_d}, {nan_d, 0, 1}});
    // The exponent is exactly -2^63, a whole number, so the negative base does not lead to NaN and
    // the result underflows to 0.
    check_bin_rows<f8, f8, f8>(bin_table_pow, INT, DOUBLE, {{-2, -9.2233720368547758e18, 0}, {0, 0, 1}, {0, -0.5, inf_d}});
    check_bin_rows<f4, f4, f4>(bin_table_pow, LONG, FLOAT, {{0, 0, 1}, {0, -0.5f, inf_f}, {0, 2.5f, 0}});
    check_bin_rows<f8, f8, f8>(bin_table_pow, DOUBLE, FLOAT, {{9, 2, 81}, {0.5, -2, 4}});
}

// A zero base under a negative exponent, whole or not, is +Inf (-Inf for -0.0 to an odd whole one)
// from a real division at run time, so the division-by-zero condition is raised; a positive
// non-integral exponent returns the base and raises nothing.
TEST(MixedPowerKernels, ZeroBaseUnderANegativeExponentRaisesDivisionByZero) {
    struct row {
        int base_type, exponent_type;
        double base, exponent, want;
        // Tells whether FE_DIVBYZERO must be set once the kernel returns.
        bool raised;
    };
    const row rows[] = {{FLOAT, FLOAT, 0.0, -0.5, inf_d, true},   {FLOAT, FLOAT, -0.0, -0.25, inf_d, true},
                        {DOUBLE, DOUBLE, 0.0, -0.5, inf_d, true}, {DOUBLE, DOUBLE, -0.0, -1.5, inf_d, true},
                        {FLOAT, FLOAT, 0.0, 0.0, 1.0, false},     {DOUBLE, DOUBLE, 0.0, -inf_d, inf_d, true},
                        {FLOAT, FLOAT, -0.0, 0.5, -0.0, false},   {DOUBLE, DOUBLE, -0.0, -1.0, -inf_d, true},
                        {FLOAT, FLOAT, 0.0, -1.0, inf_d, true},   {DOUBLE, DOUBLE, -0.0, -2.0, inf_d, true},
                        {FLOAT, FLOAT, 4.0, -0.5, 0.5, false},    {DOUBLE, DOUBLE, 0.0, 0.5, 0.0, false}};
    for (const row& r : rows)
        for (int s = 0; s < operand_shape_count; ++s) {
            // The buffers are rebuilt for each shape because in-place shapes overwrite an operand.
            // Both elements are equal, so a shape that reads one operand as a scalar computes the
            // same result.
            double a[2] = {r.base, r.base}, b[2] = {r.exponent, r.exponent}, res[2] = {};
            float fa[2] = {float(r.base), float(r.base)}, fb[2] = {float(r.exponent), float(r.exponent)}, fres[2] = {};
            const bool single = r.base_type == FLOAT;
            kernel_args k{};
            k.count = 2;
            k.a = single ? static_cast<void*>(fa) : static_cast<void*>(a);
            k.b = single ? static_cast<void*>(fb) : static_cast<void*>(b);
            k.result = single ? static_cast<void*>(fres) : static_cast<void*>(res);
            // The exception flags are sticky, so they are cleared directly before the kernel call
            // and read directly after it. Other floating-point work in between would blur the
            // result.
            std::feclearexcept(FE_ALL_EXCEPT);
            bin_table_pow.at(r.base_type, r.exponent_type).kernels[s](&k);
            const bool raised = std::fetestexcept(FE_DIVBYZERO) != 0;
            EXPECT_EQ(raised, r.raised) << r.base << "^" << r.exponent << " " << operand_shape_names[s];
            // The shape decides where the result went: over the left operand, over the right one,
            // or into the separate result buffer. The second element is checked, which shows that
            // the kernel went beyond the first.
            const e_shape_target t = shape_target(static_cast<operand_shape>(s));
            const double got = single ? double(t == target_a ? fa[1] : t == target_b ? fb[1] : fres[1])
                                      : (t == target_a ? a[1] : t == target_b ? b[1] : res[1]);
            EXPECT_TRUE(same_value(got, r.want)) << r.base << "^" << r.exponent << " " << operand_shape_names[s]
                                                 << " gives " << show(got);
        }
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(pow_f8(0.0, -0.5), inf_d);
    EXPECT_EQ(pow_f4(-0.0f, -0.5f), inf_f);
    // The flag stays set once raised, so this test covers the two calls above together.
    EXPECT_NE(std::fetestexcept(FE_DIVBYZERO), 0);
    std::feclearexcept(FE_ALL_EXCEPT);
    // The zero base itself is returned with its sign, where std::pow would give +0.
    EXPECT_TRUE(same_value(pow_f4(-0.0f, 0.5f), -0.0f));
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0);
}

TEST(MixedPowerKernels, ComplexPairs) {
    // A whole exponent takes the integer power, zero bases included (so 0^0 is 1); otherwise a zero
    // complex base gives a true zero (0, 0), a zero real base itself with a +0 imaginary part.
    check_bin_rows<f4, c4, c4>(bin_table_pow, FLOAT, COMPLEX,
                               {{4, {2, 0}, {16, 0}}, {-4, {0.5f, 0}, {nan_f, nan_f}}, {0, {0, 0}, {1, 0}},
                                {0, {2, -0.0f}, {0, 0}}, {0, {-1, 0}, {inf_f, 0}}, {3, {0, 0}, {1, 0}}});
    // An imaginary part of -0 still counts as a whole real exponent, so (-2)^3 is computed by
    // multiplication and gives exactly -8.
    check_bin_rows<f4, c4, c4>(bin_table_pow, INT, COMPLEX, {{-2, {3, -0.0f}, {-8, 0}}, {0, {0, 0}, {1, 0}}});
    // A DOUBLE beside a COMPLEX is computed in DCOMPLEX. Zero to the power -0.5 gives 0 here, not
    // the infinity that a real exponent gives.
    check_bin_rows<f8, c8, c8>(bin_table_pow, DOUBLE, COMPLEX,
                               {{4, {2, 0}, {16, 0}}, {0, {0.5, 1}, {0, 0}}, {-0.0, {0.5, 1}, {-0.0, 0}},
                                {0, {-0.5, 0}, {0, 0}}, {0, {0, 0}, {1, 0}}});
    check_bin_rows<f8, c8, c8>(bin_table_pow, LONG, DCOMPLEX, {{0, {-0.5, 2}, {0, 0}}, {0, {0, -0.0}, {1, 0}}});
    // A complex zero base loses the signs of its zeros: (-0, -0) to 0.5 is (+0, +0). The exponent
    // 0 gives 1 even when the base holds a NaN.
    check_bin_rows<c4, c4, c4>(bin_table_pow, COMPLEX, COMPLEX,
                               {{{0, 0}, {0.5f, 0}, {0, 0}}, {{0, 1}, {2, 0}, {-1, 0}}, {{0, 0}, {0, 0}, {1, 0}},
                                {{-0.0f, -0.0f}, {0.5f, 0}, {0, 0}}, {{0, 0}, {-0.5f, 1}, {0, 0}},
                                {{0, 0}, {0, -0.0f}, {1, 0}}, {{0, nan_f}, {0, 0}, {1, 0}}});
    check_bin_rows<c4, f4, c4>(bin_table_pow, COMPLEX, FLOAT,
                               {{{0, 1}, 2, {-1, 0}}, {{0, -0.0f}, 0.5f, {0, 0}}, {{0, 0}, -0.5f, {0, 0}},
                                {{0, 0}, 0, {1, 0}}, {{3, 4}, 0, {1, 0}}});
    check_bin_rows<c8, c8, c8>(bin_table_pow, COMPLEX, DCOMPLEX, {{{0, 1}, {2, 0}, {-1, 0}}, {{0, 0}, {0.5, 0}, {0, 0}}});
    check_bin_rows<c8, c8, c8>(bin_table_pow, DCOMPLEX, DCOMPLEX,
                               {{{-0.0, 0}, {-1.5, 0.5}, {0, 0}}, {{0, 0}, {0, 0}, {1, 0}}});
    check_bin_rows<c8, f8, c8>(bin_table_pow, COMPLEX, DOUBLE, {{{0, 1}, 2, {-1, 0}}});
    check_bin_rows<c8, f8, c8>(bin_table_pow, DCOMPLEX, STRING, {{{0, 0}, 0.5, {0, 0}}});
    // The exponent -2.5 is not whole and gives a true zero, while -3 is whole, takes the integer
    // power and divides by the complex zero, which gives (inf, NaN).
    check_bin_rows<c8, f8, c8>(bin_table_pow, DCOMPLEX, DOUBLE,
                               {{{-0.0, 0}, -2.5, {0, 0}}, {{0, 0}, 0, {1, 0}}, {{0, 0}, -3, {inf_d, nan_d}}});

    // Fractional powers of nonzero bases are rounded along the way, so these direct calls are
    // compared with a tolerance. The square root of i, for one, is (0.7071, 0.7071).
    const cf half = real_pow_complex_f4(4, {0.5f, 0});
    EXPECT_NEAR(half.re, 2.0f, 1e-6);
    EXPECT_NEAR(half.im, 0.0f, 1e-6);
    const cf root = complex_pow_real_f4({0, 1}, 0.5f);
    EXPECT_NEAR(root.re, 0.7071068f, 1e-6);
    EXPECT_NEAR(root.im, 0.7071068f, 1e-6);
    const cd droot = complex_pow_f8({0, 1}, {0.5, 0});
    EXPECT_NEAR(droot.re, std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(droot.im, std::sqrt(0.5), 1e-15);
}

// A zero real base under a non-integral COMPLEX or DCOMPLEX exponent is the base with a +0 imaginary
// part, taken before any logarithm: no division by zero is raised, whatever the sign of the zero or
// of the exponent.
TEST(MixedPowerKernels, ZeroRealBaseUnderANonIntegralComplexExponent) {
    struct row {
        float x;
        cf w;
    };
    const row rows[] = {{0, {0.5f, 1}},    {-0.0f, {0.5f, 0}}, {0, {2.5f, -0.0f}}, {0, {-0.5f, 0}},
                        {0, {-0.5f, 1}}, {-0.0f, {0.5f, 1}}, {-0.0f, {-0.5f, -2}}};
    const bin_op_record& single = bin_table_pow.at(FLOAT, COMPLEX);
    const bin_op_record& dbl = bin_table_pow.at(DOUBLE, DCOMPLEX);
    for (const row& r : rows)
        for (int s = 0; s < operand_shape_count; ++s) {
            float a[2] = {r.x, r.x};
            cf b[2] = {r.w, r.w}, out[2] = {};
            kernel_args k{};
            k.count = 2;
            k.a = a;
            k.b = b;
            k.result = out;
            std::feclearexcept(FE_ALL_EXCEPT);
            single.kernels[s](&k);
            // Rounding may raise the inexact flag, so it is masked out; no other exception may be
            // set.
            EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT & ~FE_INEXACT), 0) << operand_shape_names[s];
            // The complex result is twice the size of the real base and can't replace it in place.
            // Only the exponent array can be overwritten, and otherwise the result is in out.
            const cf got = shape_target(static_cast<operand_shape>(s)) == target_b ? b[1] : out[1];
            EXPECT_TRUE(same_value(got, cf{r.x, 0})) << operand_shape_names[s] << " gives " << show(got);

            double da[2] = {r.x, r.x};
            // The exponent is widened part by part. The parts used in the rows are exact in float,
            // so both precisions test the same numbers.
            cd db[2] = {{r.w.re, r.w.im}, {r.w.re, r.w.im}}, dout[2] = {};
            k.a = da;
            k.b = db;
            k.result = dout;
            std::feclearexcept(FE_ALL_EXCEPT);
            dbl.kernels[s](&k);
            EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT & ~FE_INEXACT), 0) << operand_shape_names[s];
            const cd dgot = shape_target(static_cast<operand_shape>(s)) == target_b ? db[1] : dout[1];
            EXPECT_TRUE(same_value(dgot, cd{r.x, 0})) << operand_shape_names[s] << " gives " << show(dgot);
        }
    std::feclearexcept(FE_ALL_EXCEPT);
}

// With an array exponent every element takes the integer power itself: 0^0 is 1 here, as for two
// scalars and in the block kernels of an array base with a scalar exponent.
template <class L, class R, class Res>
void check_array_exponent(int l, int r, val_t<L> x, val_t<R> e, val_t<Res> want) {
    const bin_op_record& cell = bin_table_pow.at(l, r);
    // The buffers below are read as the result type, so a cell with another type ends the check
    // here.
    ASSERT_EQ(cell.result_type, Res::code);
    // The loop relies on the order of the shape enumeration: scalar_array and the shapes after it
    // are the ones with an array exponent.
    for (int s = scalar_array; s < operand_shape_count; ++s) {
        std::vector<val_t<L>> a(5, x);
        std::vector<val_t<R>> b(5, e);
        std::vector<val_t<Res>> out(5);
        kernel_args k{};
        k.count = 5;
        k.a = a.data();
        k.b = b.data();
        k.result = out.data();
        ASSERT_NE(cell.kernels[s], nullptr);
        cell.kernels[s](&k);
        const e_shape_target t = shape_target(static_cast<operand_shape>(s));
        // The exponent array can take the result only when both have the same type. The base needs
        // no such test, because its type equals the result type in each call below.
        const bool into_a = t == target_a, into_b = t == target_b && R::code == Res::code;
        for (int i = 0; i < 5; ++i) {
            val_t<Res> got;
            // All branches are compiled for each type combination, and an integer exponent can't
            // be assigned to a complex result. Copying bytes compiles for them all, and it runs
            // only where the types agree.
            if (into_a) std::memcpy(&got, &a[i], sizeof got);
            else if (into_b) std::memcpy(&got, &b[i], sizeof got);
            else got = out[i];
            EXPECT_TRUE(same_value(got, want)) << operand_shape_names[s] << " gives " << show(got);
        }
    }
}

TEST(MixedPowerKernels, ArrayExponents) {
    // 2^9 is 512, which wraps to 0 in a byte.
    check_array_exponent<u1, i4, u1>(BYTE, INT, 2, 9, 0);
    check_array_exponent<i4, i4, i4>(LONG, LONG, 2, -1, 0);
    check_array_exponent<i4, i4, i4>(LONG, LONG, -1, -3, -1);
    check_array_exponent<i4, i4, i4>(LONG, LONG, 0, 0, 1);
    check_array_exponent<i4, i4, i4>(LONG, LONG, 0, -2, 0);
    check_array_exponent<u1, u4, u1>(BYTE, BYTE, 0, 0, 1);
    check_array_exponent<i8, u8, i8>(LONG64, ULONG64, 0, 0, 1);
    check_array_exponent<i4, i4, i4>(LONG, LONG, 7, 0, 1);
    check_array_exponent<f8, i4, f8>(DOUBLE, LONG, 0, 0, 1);
    check_array_exponent<f8, i4, f8>(DOUBLE, LONG, -0.0, 0, 1);
    // The same zero base under a negative exponent gives 0 for integers but infinity for floating
    // types.
    check_array_exponent<f4, i8, f4>(FLOAT, LONG64, 0, -1, inf_f);
    check_array_exponent<c8, i4, c8>(DCOMPLEX, LONG, {0, 0}, 0, {1, 0});
    check_array_exponent<c4, u4, c4>(COMPLEX, ULONG, {-0.0f, 0}, 0, {1, 0});
    check_array_exponent<f8, i4, f8>(DOUBLE, LONG, nan_d, 0, 1);
    // The exponent arrives widened to an unsigned 32-bit value, while the result keeps the 16-bit
    // type of the base.
    check_array_exponent<u2, u4, u2>(UINT, BYTE, 3, 3, 27);
    check_array_exponent<f4, i8, f4>(STRING, LONG64, 2, 10, 1024);
    check_array_exponent<c4, u8, c4>(COMPLEX, ULONG64, {0, 1}, 2, {-1, 0});
}

}  // namespace
}  // namespace tl::test
