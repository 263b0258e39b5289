// Float MOD, the generic function kernels that call the stored element functions, and rounding
// through the slots to LONG and LONG64.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "ops/float_fn_slots.h"
#include "ops/float_fn_tables.h"
#include "ops/float_mod_kernels.h"
#include "ops/op_tables.h"
#include "ops_test_util.h"

namespace tl::test {
namespace {

using cf = s_complex;
using cd = s_dcomplex;

TEST(FloatModKernels, RemainderWithTheSignOfTheLeftOperand) {
    // The remainder keeps the sign of the left operand, even for -0.0. An infinite divisor returns
    // the left operand. In the last row the quotient is near 1.7e8, beyond the 2^24 up to which
    // float holds each integer, so a remainder taken from a rounded float quotient would be wrong;
    // std::fmod is exact.
    check_bin_rows<f4, f4, f4>(bin_table_mod, FLOAT, FLOAT,
                               {{7.5f, 2, 1.5f}, {-7.5f, 2, -1.5f}, {7.5f, -2, 1.5f}, {1, 0, nan_f}, {inf_f, 2, nan_f},
                                {3, inf_f, 3}, {0, 5, 0}, {-0.0f, 5, -0.0f}, {16777215.0f, 0.1f, std::fmod(16777215.0f, 0.1f)}});
    check_bin_rows<f8, f8, f8>(bin_table_mod, DOUBLE, DOUBLE, {{7.5, 2, 1.5}, {-7.5, 2, -1.5}, {1, 0, nan_d}, {-0.0, 3, -0.0}});
    // A LONG64 beside FLOAT becomes FLOAT; a DOUBLE operand takes the DOUBLE kernel.
    check_bin_rows<f4, f4, f4>(bin_table_mod, FLOAT, LONG64, {{7.5f, 2, 1.5f}});
    check_bin_rows<f8, f8, f8>(bin_table_mod, FLOAT, DOUBLE, {{7.5, 2, 1.5}});
    check_bin_rows<f4, f4, f4>(bin_table_mod, STRING, FLOAT, {{-7.5f, 2, -1.5f}});
}

TEST(FloatModKernels, ZeroDivisorRaisesInvalid) {
    // The flags are sticky, so earlier ones are cleared first. 1 modulo 0 has no value, which
    // shows both as NaN and as the invalid exception.
    std::feclearexcept(FE_ALL_EXCEPT);
    float a[1] = {1}, b[1] = {0}, r[1];
    kernel_args k{};
    k.count = 1;
    k.a = a;
    k.b = b;
    k.result = r;
    bin_table_mod.at(FLOAT, FLOAT).kernels[array_array](&k);
    EXPECT_TRUE(std::isnan(r[0]));
    EXPECT_TRUE(std::fetestexcept(FE_INVALID));
}

// Functions that tell the operands apart, so a swapped operand shows.
double left_minus_twice_right_f8(double a, double b) { return a - 2 * b; }
float left_minus_twice_right_f4(float a, float b) { return a - 2 * b; }
// Only the real part tells the operands apart; the imaginary part is a plain sum.
cd c8_combine(cd a, cd b) { return {a.re - 2 * b.re, a.im + b.im}; }
cf c4_combine(cf a, cf b) { return {a.re - 2 * b.re, a.im + b.im}; }
double real_f8(double a, double b) { return a * 10 + b; }
float real_f4(float a, float b) { return a * 10 + b; }

TEST(FloatFnKernels, TwoArgumentFunctionsInEveryShape) {
    // The generic kernels call whatever function the slot holds, so the slots are filled before a
    // table is used. Each of the three groups has its own formula, which makes a mixed-up group
    // visible in the result.
    float_fn_slots.bin_float_c8 = c8_combine;
    float_fn_slots.bin_float_c4 = c4_combine;
    float_fn_slots.bin_float_f8 = left_minus_twice_right_f8;
    float_fn_slots.bin_float_f4 = left_minus_twice_right_f4;
    float_fn_slots.bin_real_f8 = real_f8;
    float_fn_slots.bin_real_f4 = real_f4;
    // 5 - 2 * 1 is 3 and 1 - 2 * 5 is -9, so swapping the operands can't go unnoticed.
    check_bin_rows<f4, f4, f4>(bin_table_float_fn, FLOAT, FLOAT, {{5, 1, 3}, {1, 5, -9}});
    check_bin_rows<f4, f4, f4>(bin_table_float_fn, LONG64, LONG64, {{5, 1, 3}});
    check_bin_rows<f4, f4, f4>(bin_table_float_fn, STRING, STRING, {{5, 1, 3}});
    check_bin_rows<f8, f8, f8>(bin_table_float_fn, INT, DOUBLE, {{5, 1, 3}});
    // The LONG arrives as (1, 0), which gives 5 - 2 = 3 and 1 + 0 = 1. A DOUBLE beside a COMPLEX,
    // two rows below, moves the call to the DCOMPLEX function.
    check_bin_rows<c4, c4, c4>(bin_table_float_fn, COMPLEX, LONG, {{{5, 1}, {1, 0}, {3, 1}}});
    check_bin_rows<c4, c4, c4>(bin_table_float_fn, COMPLEX, STRING, {{{5, 1}, {1, 0}, {3, 1}}});
    check_bin_rows<c8, c8, c8>(bin_table_float_fn, COMPLEX, DOUBLE, {{{5, 1}, {1, 0}, {3, 1}}});
    check_bin_rows<c8, c8, c8>(bin_table_float_fn, BYTE, DCOMPLEX, {{{1, 0}, {5, 2}, {-9, 2}}});
    check_bin_rows<c8, c8, c8>(bin_table_float_fn, DCOMPLEX, STRING, {{{5, 1}, {1, 0}, {3, 1}}});
    // 1 * 10 + 2 is 12; swapped operands would give 21.
    check_bin_rows<f8, f8, f8>(bin_table_real_fn, DOUBLE, FLOAT, {{1, 2, 12}});
    check_bin_rows<f4, f4, f4>(bin_table_real_fn, UINT, STRING, {{1, 2, 12}});
    // A STRING left operand with a complex right one is refused; the mirrored pair is not.
    EXPECT_EQ(bin_table_float_fn.at(STRING, COMPLEX).result_type, not_allowed);
    EXPECT_EQ(bin_table_float_fn.at(STRING, DCOMPLEX).result_type, not_allowed);
    EXPECT_EQ(bin_table_real_fn.at(COMPLEX, FLOAT).result_type, not_allowed);
    // The refused types are tried on the left in one table and on the right in the other.
    for (int t : {STRUCT, POINTER, OBJREF, UNDEFINED}) {
        EXPECT_EQ(bin_table_float_fn.at(t, FLOAT).result_type, not_allowed);
        EXPECT_EQ(bin_table_real_fn.at(DOUBLE, t).result_type, not_allowed);
    }
}

// The six functions differ in what they compute, so a kernel that calls the wrong slot gives a
// wrong value. For 2 the four real ones give 6, 2.5, -2 and 4.
cd c8_one(cd z) { return {z.im, z.re}; }
cf c4_one(cf z) { return {z.im, -z.re}; }
double f8_one(double x) { return x * 3; }
float f4_one(float x) { return x + 0.5f; }
double f8_real(double x) { return -x; }
float f4_real(float x) { return x * x; }

TEST(FloatFnKernels, OneArgumentFunctions) {
    float_fn_slots.una_float_c8 = c8_one;
    float_fn_slots.una_float_c4 = c4_one;
    float_fn_slots.una_float_f8 = f8_one;
    float_fn_slots.una_float_f4 = f4_one;
    float_fn_slots.una_real_f8 = f8_real;
    float_fn_slots.una_real_f4 = f4_real;
    check_una_rows<c8, c8>(una_table_float_fn, DCOMPLEX, {{{1, 2}, {2, 1}}});
    check_una_rows<c4, c4>(una_table_float_fn, COMPLEX, {{{1, 2}, {2, -1}}});
    check_una_rows<f8, f8>(una_table_float_fn, DOUBLE, {{2, 6}});
    check_una_rows<f4, f4>(una_table_float_fn, FLOAT, {{2, 2.5f}});
    // LONG64 and STRING operands go to the single-precision function: 2 gives 2.5, where the
    // double one would give 6.
    check_una_rows<f4, f4>(una_table_float_fn, LONG64, {{2, 2.5f}});
    check_una_rows<f4, f4>(una_table_float_fn, STRING, {{2, 2.5f}});
    check_una_rows<f8, f8>(una_table_real_fn, DOUBLE, {{2, -2}});
    check_una_rows<f4, f4>(una_table_real_fn, SBYTE, {{-3, 9}});
    EXPECT_EQ(una_table_real_fn.at(COMPLEX).result_type, not_allowed);
    EXPECT_EQ(una_table_float_fn.at(POINTER).result_type, not_allowed);
}

// The rounding slot receives the element (the real part of a complex one) and its result is
// truncated toward zero; NaN and out-of-range results store the smallest value.
float identity_f4(float x) { return x; }
double identity_f8(double x) { return x; }
float floor_f4(float x) { return std::floor(x); }
double floor_f8(double x) { return std::floor(x); }

TEST(RoundingKernels, ThroughTheSlots) {
    // The LONG slots return their operand unchanged, so the truncation done by the kernel itself
    // shows. The LONG64 slots use floor: -2.5 becomes -3, where truncation alone would give -2,
    // which proves that the slot was called.
    float_fn_slots.round_long_f4 = identity_f4;
    float_fn_slots.round_long_f8 = identity_f8;
    float_fn_slots.round_long64_f4 = floor_f4;
    float_fn_slots.round_long64_f8 = floor_f8;
    check_una_rows<c4, i4>(una_table_round_long, COMPLEX, {{{2.7f, 9.9f}, 2}, {{-2.7f, 0}, -2}});
    // 3e9 is above the 32-bit range and stores the smallest value. -2147483648 is in range and
    // equals that value by itself, and 2147483520 is the largest float below 2^31.
    check_una_rows<f4, i4>(una_table_round_long, FLOAT, {{3e9f, INT32_MIN}, {nan_f, INT32_MIN}, {-2147483648.0f, INT32_MIN}, {2147483520.0f, 2147483520}});
    check_una_rows<f4, i4>(una_table_round_long, STRING, {{-7.9f, -7}});
    // The range applies to the truncated value: 2147483647.9 becomes 2147483647 and still fits,
    // while 2147483648.0 is one too many. At the lower end -2147483648.9 also truncates into
    // range.
    check_una_rows<f8, i4>(una_table_round_long, DOUBLE, {{2147483647.9, 2147483647}, {2147483648.0, INT32_MIN}, {-2147483648.9, -2147483648}});
    check_una_rows<c8, i4>(una_table_round_long, DCOMPLEX, {{{-1.5, 7}, -1}});
    check_una_rows<f4, i8>(una_table_round_long64, FLOAT, {{2.5f, 2}, {-2.5f, -3}, {nan_f, INT64_MIN}, {1e19f, INT64_MIN}});
    // The first operand is 2^63, one above the largest 64-bit integer; its negative is exactly the
    // smallest one.
    check_una_rows<f8, i8>(una_table_round_long64, DOUBLE, {{9.2233720368547758e18, INT64_MIN}, {-9.2233720368547758e18, INT64_MIN}, {3e9, 3000000000}});
    // Only the real part is used, so a NaN in the imaginary part has no effect.
    check_una_rows<c4, i8>(una_table_round_long64, COMPLEX, {{{2.7f, nan_f}, 2}});
    check_una_rows<c8, i8>(una_table_round_long64, DCOMPLEX, {{{-0.5, 1}, -1}});
    std::feclearexcept(FE_ALL_EXCEPT);
    // Converting a NaN raises the invalid exception, while an in-range value such as -3.99 is cut
    // to -3 without it.
    EXPECT_EQ(truncate_rounded<int32_t>(nan_d), INT32_MIN);
    EXPECT_TRUE(std::fetestexcept(FE_INVALID));
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(truncate_rounded<int64_t>(-3.99), -3);
    EXPECT_FALSE(std::fetestexcept(FE_INVALID));
}

}  // namespace
}  // namespace tl::test
