// ^ of an array base and a scalar integer exponent: small exponents, block squaring, the
// reciprocal rule of negative exponents, block boundaries.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <vector>

#include "ops/int_pow_shift.h"
#include "ops/op_tables.h"
#include "ops_test_util.h"

namespace tl::test {
namespace {

// Runs cell [base type][exponent type] in shape array_scalar, and in place, on xs.
template <class T, class E>
std::vector<val_t<T>> power(int base_code, int exp_code, std::vector<val_t<T>> xs, val_t<E> e) {
    const bin_op_record& cell = bin_table_pow.at(base_code, exp_code);
    EXPECT_EQ(kernel_type(exp_code, cell.right_conv), E::code);
    std::vector<val_t<T>> out(xs.size());
    kernel_args k{};
    k.count = static_cast<int64_t>(xs.size());
    k.a = xs.data();
    k.b = &e;
    k.result = out.data();
    cell.kernels[array_scalar](&k);
    std::vector<val_t<T>> in_place = xs;
    k.a = in_place.data();
    k.result = nullptr;
    cell.kernels[array_scalar_into_a](&k);
    for (size_t i = 0; i < xs.size(); ++i)
        EXPECT_TRUE(same_value(out[i], in_place[i])) << "element " << i << ": " << show(out[i]) << " vs " << show(in_place[i]);
    return out;
}

template <class V>
void expect_values(const std::vector<V>& got, const std::vector<V>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(same_value(got[i], want[i])) << "element " << i << ": " << show(got[i]) << " expected " << show(want[i]);
}

TEST(PowerKernels, SmallExponents) {
    // Exponent 0: 1 for every base, zero, NaN and infinity included.
    expect_values(power<i2, i4>(INT, INT, {0, -3}, 0), {1, 1});
    expect_values(power<u1, u4>(BYTE, BYTE, {0, 255, 0}, 0), {1, 1, 1});
    expect_values(power<i8, u8>(LONG64, ULONG64, {5, 0}, 0), {1, 1});
    expect_values(power<u4, i8>(ULONG, LONG64, {0}, 0), {1});
    expect_values(power<f4, i4>(FLOAT, LONG, {0.0f, nan_f, inf_f, -0.0f}, 0), {1.0f, 1.0f, 1.0f, 1.0f});
    expect_values(power<f8, u4>(DOUBLE, ULONG, {-0.0, 2.5, 0.0}, 0), {1.0, 1.0, 1.0});
    expect_values(power<c4, i8>(COMPLEX, LONG64, {{0, 0}, {nan_f, 2}, {-0.0f, -0.0f}, {0, nan_f}}, 0),
                  {{1, 0}, {1, 0}, {1, 0}, {1, 0}});
    expect_values(power<c8, i4>(DCOMPLEX, INT, {{0, -0.0}, {0, 1}}, 0), {{1, 0}, {1, 0}});
    // Zero bases under the other exponents keep to the integer power too.
    expect_values(power<i4, i4>(LONG, LONG, {0, 0}, 5), {0, 0});
    expect_values(power<f8, i4>(DOUBLE, LONG, {-0.0, 0.0}, 3), {-0.0, 0.0});
    expect_values(power<f8, i4>(DOUBLE, LONG, {-0.0, 0.0}, -2), {inf_d, inf_d});
    expect_values(power<u2, i4>(UINT, INT, {0}, -7), {0});
    expect_values(power<i4, u4>(LONG, BYTE, {7, -9}, 1), {7, -9});
    expect_values(power<u1, u4>(BYTE, BYTE, {16, 3}, 2), {0, 9});
    expect_values(power<i2, i4>(INT, LONG, {300}, 2), {24464});
    expect_values(power<i4, i8>(LONG, LONG64, {-3, 1291}, 3), {-27, -2143282125});
}

TEST(PowerKernels, NegativeExponentsOfIntegers) {
    expect_values(power<i4, i4>(LONG, LONG, {2, -1, 1, 0}, -1), {0, -1, 1, 0});
    expect_values(power<i4, i4>(LONG, LONG, {2, -1, 1, 0}, -2), {0, 1, 1, 0});
    expect_values(power<i4, i4>(LONG, LONG, {2, -1, 1, 0}, -3), {0, -1, 1, 0});
    expect_values(power<i1, i4>(SBYTE, LONG, {127}, -2), {1});
    expect_values(power<u1, i4>(BYTE, LONG, {255, 2}, -2), {1, 0});
    expect_values(power<i1, i4>(SBYTE, INT, {3}, -64), {1});
    expect_values(power<u1, i4>(BYTE, INT, {2}, -1), {0});
    expect_values(power<u8, i8>(ULONG64, LONG64, {1, 2, 0}, -3), {1, 0, 0});
}

TEST(PowerKernels, MostNegativeExponents) {
    expect_values(power<i4, i4>(LONG, LONG, {2, 3, -4, -7, 0}, INT32_MIN), {0, 1, 0, 1, 0});
    expect_values(power<i8, i8>(LONG64, LONG64, {2, 3, -5, 10}, INT64_MIN), {0, 1, 1, 0});
    // 2^64 - 1 as ULONG64 is a huge positive exponent, never negative: 3 ^ odd exponent, wrapped.
    const std::vector<uint64_t> got = power<u8, u8>(ULONG64, ULONG64, {1, 2, 3}, UINT64_MAX);
    uint64_t want3 = 1, b = 3;
    for (uint64_t m = UINT64_MAX; m; m >>= 1, b *= b)
        if (m & 1) want3 *= b;
    expect_values(got, {1, 0, want3});
}

TEST(PowerKernels, FloatingProductOrderAndReciprocal) {
    expect_values(power<f4, i4>(FLOAT, LONG, {0.0f, -0.0f, 2.0f, 4.0f}, -1), {inf_f, -inf_f, 0.5f, 0.25f});
    expect_values(power<f8, i4>(DOUBLE, LONG, {10.0}, -400), {0.0});
    const double x = 1.1;
    const double x2 = x * x, x4 = x2 * x2;
    expect_values(power<f8, i4>(DOUBLE, LONG, {x, x, x, x}, 4), {1 * x4, 1 * x4, 1 * x4, 1 * x4});
    expect_values(power<f8, i4>(DOUBLE, LONG, {x}, 5), {x * x4});
    expect_values(power<f8, i4>(DOUBLE, LONG, {x}, 6), {(1 * x2) * x4});
    expect_values(power<f8, i4>(DOUBLE, LONG, {x}, 7), {(x * x2) * x4});
    expect_values(power<f4, i4>(FLOAT, LONG, {1.5f}, 3), {(1.5f * 1.5f) * 1.5f});
    // A STRING base becomes FLOAT and uses the FLOAT kernels.
    EXPECT_EQ(bin_table_pow.at(STRING, LONG).kernels[0], bin_table_pow.at(FLOAT, LONG).kernels[0]);
}

TEST(PowerKernels, Complex) {
    expect_values(power<c8, i4>(DCOMPLEX, LONG, {{0, 1}}, 2), {{-1, 0}});
    expect_values(power<c8, i4>(DCOMPLEX, LONG, {{0, 1}}, 3), {{-0.0, -1}});
    expect_values(power<c8, i4>(DCOMPLEX, LONG, {{0, 1}}, 4), {{1, 0}});
    expect_values(power<c8, i4>(DCOMPLEX, LONG, {{0, 2}}, -1), {{0, -0.5}});
    expect_values(power<c4, u4>(COMPLEX, ULONG, {{1, 1}}, 5), {{-4, -4}});
}

// Zero bases under small, large and negative exponents: the block kernels give the value of the
// integer power that an array exponent uses, to the bit for real bases. Complex results are compared
// by value: the two product orders (1 * x^4 here, x^2 * x^2 there) and reciprocal forms may differ
// in the sign of a zero part, and under a negative exponent in the sign of the infinite real part.
TEST(PowerKernels, ZeroBasesAgreeWithTheIntegerPower) {
    const auto same_complex_value = [](s_complex a, s_complex b) {
        const auto part = [](float x, float y) { return (std::isnan(x) && std::isnan(y)) || x == y; };
        return part(a.re, b.re) && part(a.im, b.im);
    };
    for (int32_t e = -6; e <= 6; ++e) {
        const std::vector<double> d = {0.0, -0.0};
        const std::vector<double> gd = power<f8, i4>(DOUBLE, LONG, d, e);
        for (size_t i = 0; i < d.size(); ++i)
            EXPECT_TRUE(same_value(gd[i], (ipow<f8, i4>(d[i], e)))) << show(d[i]) << "^" << e << " gives " << show(gd[i]);
        const std::vector<float> f = {0.0f, -0.0f};
        const std::vector<float> gf = power<f4, i8>(FLOAT, LONG64, f, e);
        for (size_t i = 0; i < f.size(); ++i)
            EXPECT_TRUE(same_value(gf[i], (ipow<f4, i8>(f[i], e)))) << show(f[i]) << "^" << e << " gives " << show(gf[i]);
        const std::vector<s_complex> c = {{0, 0}, {-0.0f, 0}, {0, -0.0f}, {-0.0f, -0.0f}};
        const std::vector<s_complex> gc = power<c4, i4>(COMPLEX, LONG, c, e);
        for (size_t i = 0; i < c.size(); ++i) {
            const s_complex want = ipow<c4, i4>(c[i], e);
            if (e < 0)
                EXPECT_TRUE(std::isinf(gc[i].re) && std::isinf(want.re)) << show(c[i]) << "^" << e << " gives " << show(gc[i]);
            else
                EXPECT_TRUE(same_complex_value(gc[i], want)) << show(c[i]) << "^" << e << " gives " << show(gc[i]);
        }
        EXPECT_EQ((power<i1, i4>(SBYTE, LONG, {0}, e))[0], e == 0 ? 1 : 0) << e;
        EXPECT_EQ((power<u8, i8>(ULONG64, LONG64, {0}, e))[0], e == 0 ? 1u : 0u) << e;
    }
}

TEST(PowerKernels, BlocksOf500GiveTheElementByElementValues) {
    std::vector<int32_t> xs(1203);
    for (size_t i = 0; i < xs.size(); ++i) xs[i] = static_cast<int32_t>(i) - 600;
    const std::vector<int32_t> got = power<i4, i4>(LONG, LONG, xs, 13);
    for (size_t i = 0; i < xs.size(); ++i) {
        uint32_t want = 1;
        for (int j = 0; j < 13; ++j) want *= static_cast<uint32_t>(xs[i]);
        EXPECT_EQ(got[i], static_cast<int32_t>(want)) << i;
    }
}

// A real base under a negative exponent whose positive power overflows gets the C library's power,
// and that overflow is not raised; the other elements of its block keep 1 over the power, and an
// overflow of such a reciprocal is still raised. Both shapes, over several blocks, as the scalar
// power gives them.
TEST(PowerKernels, NegativeExponentsPastTheOverflow) {
    std::vector<float> xs(1203);
    for (size_t i = 0; i < xs.size(); ++i) xs[i] = i % 3 == 0 ? 2.0f : i % 3 == 1 ? -2.0f : 1.5f;
    std::feclearexcept(FE_ALL_EXCEPT);
    const std::vector<float> got = power<f4, i4>(FLOAT, LONG, xs, -129);
    EXPECT_EQ(std::fetestexcept(FE_OVERFLOW), 0);
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_TRUE(same_value(got[i], (ipow<f4, i4>(xs[i], -129)))) << i;
    EXPECT_TRUE(same_value(got[0], std::ldexp(1.0f, -129)));
    EXPECT_TRUE(same_value(got[1], -std::ldexp(1.0f, -129)));
    EXPECT_EQ(std::fetestexcept(FE_OVERFLOW), 0);

    // The out-of-place shape writing over its own base.
    float v[2] = {2.0f, 1.5f};
    const int32_t e = -129;
    kernel_args k{};
    k.count = 2;
    k.a = v;
    k.b = const_cast<int32_t*>(&e);
    k.result = v;
    bin_table_pow.at(FLOAT, LONG).kernels[array_scalar](&k);
    EXPECT_TRUE(same_value(v[0], std::ldexp(1.0f, -129)));
    EXPECT_TRUE(same_value(v[1], (ipow<f4, i4>(1.5f, -129))));
    EXPECT_EQ(std::fetestexcept(FE_OVERFLOW), 0);

    expect_values(power<f4, i4>(FLOAT, LONG, {2.0f, 0.5f}, -149), {std::ldexp(1.0f, -149), inf_f});
    EXPECT_NE(std::fetestexcept(FE_OVERFLOW), 0);
    // An overflow raised before stays raised.
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_OVERFLOW);
    expect_values(power<f8, i8>(DOUBLE, LONG64, {2.0, 10.0, -3.0}, -1073), {std::ldexp(1.0, -1073), 0.0, -0.0});
    EXPECT_NE(std::fetestexcept(FE_OVERFLOW), 0);
    std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(PowerKernels, EmptyBlockAndAliasedResult) {
    int32_t v[2] = {5, 6};
    const int32_t e = 9;
    kernel_args k{};
    k.count = 0;
    k.a = v;
    k.b = const_cast<int32_t*>(&e);
    k.result = v;
    bin_table_pow.at(LONG, LONG).kernels[array_scalar](&k);
    EXPECT_EQ(v[0], 5);
    // The result buffer may be the base buffer.
    k.count = 2;
    bin_table_pow.at(LONG, LONG).kernels[array_scalar](&k);
    EXPECT_EQ(v[0], 1953125);
    EXPECT_EQ(v[1], 10077696);
}

}  // namespace
}  // namespace tl::test
