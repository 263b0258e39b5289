// / and MOD: truncation, zero divisors with their flag words, the most negative value over -1,
// IEEE and complex division.
#include <gtest/gtest.h>

#include "ops/int_div_zero_flag.h"
#include "ops/op_tables.h"
#include "ops_test_util.h"

namespace tl::test {
namespace {

// The kernels set these shared words and a later division does not reset them, so a test clears
// them before it relies on their values.
void clear_flags() {
    int_div_zero_flag.divide.store(0);
    int_div_zero_flag.mod.store(0);
}

// Runs one kernel on two operands with the same type code. The casts are needed because
// kernel_args holds plain pointers, through which in-place shapes write. A constant array may
// therefore be passed only for an operand that the chosen shape leaves alone.
template <class T>
void run(const bin_op_table& t, int code, operand_shape s, const void* a, const void* b, void* r, int64_t n) {
    kernel_args k{};
    k.count = n;
    k.a = const_cast<void*>(a);
    k.b = const_cast<void*>(b);
    k.result = r;
    t.at(code, code).kernels[s](&k);
}

TEST(DivModKernels, ZeroDivisorGivesDividendOrZeroAndSetsItsWord) {
    clear_flags();
    const uint8_t a[2] = {200, 9}, b[2] = {0, 2};
    uint8_t q[2], m[2];
    run<u1>(bin_table_div, BYTE, array_array, a, b, q, 2);
    // Dividing by 0 returns the dividend, and the next element is still computed: 9 / 2 is 4. MOD
    // by 0 returns 0 instead and sets its own word, leaving the one for division untouched.
    EXPECT_EQ(q[0], 200);
    EXPECT_EQ(q[1], 4);
    EXPECT_EQ(int_div_zero_flag.divide.load(), 1);
    EXPECT_EQ(int_div_zero_flag.mod.load(), 0);
    clear_flags();
    run<u1>(bin_table_mod, BYTE, array_array, a, b, m, 2);
    EXPECT_EQ(m[0], 0);
    EXPECT_EQ(m[1], 1);
    EXPECT_EQ(int_div_zero_flag.mod.load(), 1);
    EXPECT_EQ(int_div_zero_flag.divide.load(), 0);

    // A LONG array over the scalar 0, in place.
    clear_flags();
    int32_t v[3] = {7, 8, 9};
    const int32_t zero = 0;
    // This shape writes over the left operand, so no result buffer is passed. Division by zero
    // leaves 7, 8, 9 in place, and the MOD call below starts from those same values.
    run<i4>(bin_table_div, LONG, array_scalar_into_a, v, &zero, nullptr, 3);
    EXPECT_EQ(v[0], 7);
    EXPECT_EQ(v[2], 9);
    EXPECT_EQ(int_div_zero_flag.divide.load(), 1);
    run<i4>(bin_table_mod, LONG, array_scalar_into_a, v, &zero, nullptr, 3);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[2], 0);
    EXPECT_EQ(int_div_zero_flag.mod.load(), 1);

    // A block of 0 elements stores nothing, not even the word.
    clear_flags();
    int32_t untouched = 5;
    run<i4>(bin_table_div, LONG, array_scalar, &untouched, &zero, &untouched, 0);
    EXPECT_EQ(untouched, 5);
    EXPECT_EQ(int_div_zero_flag.divide.load(), 0);
}

TEST(DivModKernels, TruncationAndWrap) {
    clear_flags();
    // Quotients are cut toward zero, so -7 / 2 is -3 and not -4. The quotient 32768 of the last
    // row does not fit 16 bits and wraps back to -32768.
    check_bin_rows<i2, i2, i2>(bin_table_div, INT, INT, {{-7, 2, -3}, {7, -2, -3}, {-7, -2, 3}, {-32768, -1, -32768}});
    // The remainder takes the sign of the dividend: -7 = -3 * 2 - 1.
    check_bin_rows<i2, i2, i2>(bin_table_mod, INT, INT, {{-7, 2, -1}, {7, -2, 1}, {-7, -2, -1}, {-32768, -1, 0}});
    check_bin_rows<i1, i1, i1>(bin_table_div, SBYTE, SBYTE, {{-128, -1, -128}});
    // In plain C++ this division overflows and is undefined, so the kernel has to treat it apart.
    // The expected quotient is the wrapped one and the remainder is 0.
    check_bin_rows<i4, i4, i4>(bin_table_div, LONG, LONG, {{INT32_MIN, -1, INT32_MIN}});
    check_bin_rows<i4, i4, i4>(bin_table_mod, LONG, LONG, {{INT32_MIN, -1, 0}});
    check_bin_rows<i8, i8, i8>(bin_table_div, LONG64, LONG64, {{INT64_MIN, -1, INT64_MIN}, {-9, 4, -2}});
    check_bin_rows<i8, i8, i8>(bin_table_mod, LONG64, LONG64, {{INT64_MIN, -1, 0}, {-9, 4, -1}});
    // An overflowing quotient is not a zero divisor, so neither word is set.
    EXPECT_EQ(int_div_zero_flag.divide.load(), 0);
    EXPECT_EQ(int_div_zero_flag.mod.load(), 0);
}

TEST(DivModKernels, MixedSignednessAndUnsigned) {
    // BYTE 255 / SBYTE -1: the divisor arrives as BYTE 255. SBYTE -1 / BYTE 255: as SBYTE -1.
    check_bin_rows<u1, u1, u1>(bin_table_div, BYTE, SBYTE, {{255, 255, 1}});
    check_bin_rows<i1, i1, i1>(bin_table_div, SBYTE, BYTE, {{-1, -1, 1}});
    // The INT operand is taken as UINT, the type of the left operand, so -2 would arrive as 65534,
    // and 65535 modulo 65534 is 1.
    check_bin_rows<u2, u2, u2>(bin_table_mod, UINT, INT, {{65535, 65534, 1}});
    check_bin_rows<u8, u8, u8>(bin_table_div, ULONG64, ULONG64, {{UINT64_MAX, 2, 9223372036854775807ull}});
    check_bin_rows<u4, u4, u4>(bin_table_mod, ULONG, ULONG, {{4294967295u, 10, 5}});
}

TEST(DivModKernels, FloatingDivisionIsIeee) {
    clear_flags();
    check_bin_rows<f4, f4, f4>(bin_table_div, FLOAT, FLOAT,
                               {{1, 0.0f, inf_f}, {1, -0.0f, -inf_f}, {-1, 0, -inf_f}, {0, 0, nan_f}, {3, inf_f, 0}});
    check_bin_rows<f8, f8, f8>(bin_table_div, DOUBLE, DOUBLE, {{49, 49, 1}, {1, 3, 1.0 / 3.0}});
    // A floating zero divisor gives an infinity or NaN and leaves the integer flag word alone.
    EXPECT_EQ(int_div_zero_flag.divide.load(), 0);
}

TEST(DivModKernels, ComplexDivision) {
    s_complex a{1, 1}, b{0, 0}, r{};
    kernel_args k{};
    k.count = 1;
    k.a = &a;
    k.b = &b;
    k.result = &r;
    bin_table_div.at(COMPLEX, COMPLEX).kernels[array_array](&k);
    // One infinite part is enough, because the other may be NaN.
    EXPECT_TRUE(std::isinf(r.re) || std::isinf(r.im)) << show(r);

    // Multiplying by the conjugate 3-4i gives (25+50i) / 25, which is 1+2i.
    check_bin_rows<c8, c8, c8>(bin_table_div, DCOMPLEX, DCOMPLEX, {{{-5, 10}, {3, 4}, {1, 2}}});
    // A real dividend is (a, +0) divided by the complex divisor.
    check_bin_rows<f4, c4, c4>(bin_table_div, FLOAT, COMPLEX, {{2, {0, 1}, {0, -2}}});
    check_bin_rows<f8, c8, c8>(bin_table_div, DOUBLE, DCOMPLEX, {{4, {2, 0}, {2, 0}}});
    check_bin_rows<f4, c4, c4>(bin_table_div, LONG, COMPLEX, {{2, {0, 1}, {0, -2}}});
}

}  // namespace
}  // namespace tl::test
