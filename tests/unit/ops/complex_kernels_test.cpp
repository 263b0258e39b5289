// Complex with real +, -, *, /, negation and reciprocal; EQ and NE part by part; ordering, minimum
// and maximum by magnitude. Every table cell is run in all seven shapes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "ops/complex_compare_kernels.h"
#include "ops/complex_kernels.h"
#include "ops/op_tables.h"
#include "ops_test_util.h"

namespace tl::test {
namespace {

using cf = s_complex;
using cd = s_dcomplex;

TEST(ComplexKernels, MixedAddAndSubtractTouchOnlyTheRealPart) {
    // Widening the real operand to (1, 0) would add +0 to the imaginary -0 and give +0. The
    // expected -0 shows that this part is passed through untouched.
    check_bin_rows<c4, f4, c4>(bin_table_add, COMPLEX, FLOAT, {{{1, -0.0f}, 1, {2, -0.0f}}, {{1, nan_f}, 2, {3, nan_f}}});
    check_bin_rows<f4, c4, c4>(bin_table_add, FLOAT, COMPLEX, {{1, {1, -0.0f}, {2, -0.0f}}, {-inf_f, {1, inf_f}, {-inf_f, inf_f}}});
    check_bin_rows<c4, f4, c4>(bin_table_sub, COMPLEX, FLOAT, {{{1, -0.0f}, 1, {0, -0.0f}}});
    // The INT 1 arrives as FLOAT: 1 - (1, 0) negates the imaginary part.
    check_bin_rows<f4, c4, c4>(bin_table_sub, INT, COMPLEX, {{1, {1, 0}, {0, -0.0f}}, {1, {2, nan_f}, {-1, nan_f}}});
    // With the real operand on the left, the imaginary part is negated, not subtracted from zero:
    // 0 - 0 would be +0, but -0 is expected. For 5 - (2, -3) the result is (3, 3).
    check_bin_rows<f8, c8, c8>(bin_table_sub, DOUBLE, DCOMPLEX, {{1, {1, 0}, {0, -0.0}}, {5, {2, -3}, {3, 3}}});
    check_bin_rows<f8, c8, c8>(bin_table_sub, LONG, DCOMPLEX, {{1, {1, 0}, {0, -0.0}}});
    // A LONG64 beside COMPLEX is read as FLOAT; COMPLEX beside DOUBLE goes to DCOMPLEX.
    check_bin_rows<c4, f4, c4>(bin_table_add, COMPLEX, LONG64, {{{0, 1}, 16777216.0f, {16777216.0f, 1}}});
}

TEST(ComplexKernels, MixedMultiplyAndDivideScaleEachPart) {
    // A full complex product with (2, 0) would compute inf * 0 for the imaginary part and give
    // NaN. Scaling each part by 2 keeps it at 0.
    check_bin_rows<c4, f4, c4>(bin_table_mul, COMPLEX, FLOAT, {{{inf_f, 0}, 2, {inf_f, 0}}, {{1, 2}, 3, {3, 6}}});
    // Scaling still follows IEEE rules within a part: 0 * inf is NaN, while 0 * 1 beside it stays
    // 0.
    check_bin_rows<f4, c4, c4>(bin_table_mul, FLOAT, COMPLEX, {{0, {inf_f, 1}, {nan_f, 0}}});
    check_bin_rows<f4, c4, c4>(bin_table_mul, BYTE, COMPLEX, {{2, {inf_f, -0.0f}, {inf_f, -0.0f}}});
    check_bin_rows<c8, f8, c8>(bin_table_mul, COMPLEX, DOUBLE, {{{1, 1}, 0.1, {0.1, 0.1}}});
    check_bin_rows<c8, f8, c8>(bin_table_mul, DCOMPLEX, DOUBLE, {{{inf_d, 0}, 2, {inf_d, 0}}});
    check_bin_rows<f8, c8, c8>(bin_table_mul, DOUBLE, DCOMPLEX, {{0, {inf_d, 1}, {nan_d, 0}}});
    // Each part is divided on its own, so (1, 0) / 0 gives 1/0 = infinity and 0/0 = NaN.
    check_bin_rows<c4, f4, c4>(bin_table_div, COMPLEX, FLOAT,
                               {{{1, 0}, 0, {inf_f, nan_f}}, {{-1, 2}, 0, {-inf_f, inf_f}}, {{3, 4}, 2, {1.5f, 2}}});
    check_bin_rows<c4, f4, c4>(bin_table_div, COMPLEX, INT, {{{3, 4}, 2, {1.5f, 2}}});
    check_bin_rows<c8, f8, c8>(bin_table_div, DCOMPLEX, DOUBLE, {{{1, 0}, 0, {inf_d, nan_d}}, {{3, 4}, 2, {1.5, 2}}});
    check_bin_rows<c8, f8, c8>(bin_table_div, COMPLEX, DOUBLE, {{{3, 4}, 2, {1.5, 2}}});
}

TEST(ComplexKernels, NegationFlipsSignBits) {
    // Subtracting from zero would turn +0 into +0, so the expected -0 requires a real sign flip.
    check_una_rows<c4, c4>(una_table_neg, COMPLEX, {{{0, 0}, {-0.0f, -0.0f}}, {{1, -2}, {-1, 2}}});
    check_una_rows<c8, c8>(una_table_neg, DCOMPLEX, {{{0, 0}, {-0.0, -0.0}}, {{inf_d, 3}, {-inf_d, -3}}});
    // The sign bit of a NaN flips as well. NaN never compares equal to itself, so this is checked
    // through signbit, and in the DOUBLE case by comparing bits with bit 63 inverted.
    const cf n = complex_neg_f4({nan_f, 1});
    EXPECT_TRUE(std::signbit(n.re) && std::isnan(n.re));
    EXPECT_EQ(n.im, -1.0f);
    EXPECT_EQ(std::bit_cast<uint64_t>(complex_neg_f8({nan_d, 0}).re), std::bit_cast<uint64_t>(nan_d) ^ (1ull << 63));
}

TEST(ComplexKernels, ReciprocalIsTheFullQuotient) {
    struct row {
        cf z, want;
    };
    // For (3, 4) the reciprocal is the conjugate over the squared magnitude: (3, -4) / 25 = (0.12,
    // -0.16).
    for (const row& r : {row{{2, 0}, {0.5f, 0}}, row{{0, 2}, {0, -0.5f}}, row{{3, 4}, {0.12f, -0.16f}}}) {
        // Five copies of one value, so each position in the run has to produce the same quotient.
        std::vector<cf> in(5, r.z), out(5);
        kernel_args k{};
        k.count = 5;
        k.a = in.data();
        // A unary kernel takes its output through b, not through result as the binary kernels do.
        k.b = out.data();
        recip_kernel<c4>(&k);
        for (const cf& v : out) {
            EXPECT_NEAR(v.re, r.want.re, 1e-7);
            EXPECT_NEAR(v.im, r.want.im, 1e-7);
        }
    }
    const cd d = complex_recip_f8({0, 2});
    EXPECT_EQ(d.re, 0.0);
    EXPECT_EQ(d.im, -0.5);
}

TEST(ComplexKernels, EqualityIsPartByPart) {
    // Both parts must match: one NaN part makes the values unequal even to themselves, while -0
    // and +0 count as equal.
    check_bin_rows<c4, c4, u1>(bin_table_eq, COMPLEX, COMPLEX, {{{nan_f, 0}, {nan_f, 0}, 0}, {{0, -0.0f}, {-0.0f, 0}, 1}, {{1, 2}, {1, 3}, 0}});
    check_bin_rows<c4, c4, u1>(bin_table_ne, COMPLEX, COMPLEX, {{{nan_f, 0}, {nan_f, 0}, 1}, {{0, -0.0f}, {-0.0f, 0}, 0}, {{1, 2}, {1, 3}, 1}});
    // The real operand stands for a value with imaginary part 0, so (1, 1) differs from 1, and so
    // does (1, NaN).
    check_bin_rows<c4, f4, u1>(bin_table_eq, COMPLEX, INT, {{{1, nan_f}, 1, 0}, {{1, 0}, 1, 1}, {{1, 1}, 1, 0}});
    check_bin_rows<c4, f4, u1>(bin_table_ne, COMPLEX, INT, {{{1, nan_f}, 1, 1}, {{1, 0}, 1, 0}});
    // The LONG 16777217 becomes the FLOAT 16777216 beside COMPLEX, but stays exact beside DCOMPLEX.
    check_bin_rows<f4, c4, u1>(bin_table_eq, LONG, COMPLEX, {{16777216.0f, {16777216.0f, 0}, 1}});
    // DCOMPLEX compares in DOUBLE, which holds 16777217 exactly, so the rounding that made the
    // FLOAT row above equal does not occur.
    check_bin_rows<f8, c8, u1>(bin_table_eq, LONG, DCOMPLEX, {{16777217.0, {16777216.0, 0}, 0}});
    check_bin_rows<f8, c8, u1>(bin_table_ne, LONG, DCOMPLEX, {{16777217.0, {16777216.0, 0}, 1}});
    // COMPLEX with DOUBLE compares in DOUBLE: the widened FLOAT 0.1 is not the DOUBLE 0.1.
    check_bin_rows<c8, f8, u1>(bin_table_eq, COMPLEX, DOUBLE, {{{double(0.1f), 0}, 0.1, 0}, {{0.5, 0}, 0.5, 1}});
    check_bin_rows<c8, c8, u1>(bin_table_eq, DCOMPLEX, DCOMPLEX, {{{nan_d, 0}, {nan_d, 0}, 0}, {{0, -0.0}, {-0.0, 0}, 1}});
    check_bin_rows<c8, c8, u1>(bin_table_ne, DCOMPLEX, COMPLEX, {{{nan_d, 0}, {nan_d, 0}, 1}, {{1, 2}, {1, 2}, 0}});
    check_bin_rows<c8, c8, u1>(bin_table_eq, STRING, DCOMPLEX, {{{1, 2}, {1, 2}, 1}});
    check_bin_rows<c4, c4, u1>(bin_table_eq, COMPLEX, STRING, {{{1, 2}, {1, 2}, 1}});
    EXPECT_TRUE(complex_eq_real_f8({2, 0}, 2));
    EXPECT_FALSE(real_eq_complex_f8(2, {2, -1}));
    EXPECT_TRUE(real_ne_complex_f4(nan_f, {nan_f, 0}));
}

TEST(ComplexKernels, OrderingIsByMagnitude) {
    const cf nan0{nan_f, 0}, one{1, 0};
    // A NaN magnitude makes all four orderings false, on either side; LE is therefore not the
    // opposite of GT.
    for (const bin_op_table* t : {&bin_table_ge, &bin_table_gt, &bin_table_le, &bin_table_lt})
        check_bin_rows<c4, c4, u1>(*t, COMPLEX, COMPLEX, {{nan0, one, 0}, {one, nan0, 0}});
    EXPECT_TRUE(std::isnan(complex_abs_f4(nan0)));
    // An infinite part makes the magnitude infinite even beside a NaN.
    check_bin_rows<c4, c4, u1>(bin_table_gt, COMPLEX, COMPLEX, {{{inf_f, nan_f}, one, 1}, {{1, 0.0001f}, one, 0}, {{3e38f, 3e38f}, {2e38f, 3e38f}, 0}});
    // In FLOAT the magnitude of (1, 0.0001) rounds to exactly 1, and both large values overflow to
    // infinity. Each pair is thus a tie, true for GE and false for GT.
    check_bin_rows<c4, c4, u1>(bin_table_ge, COMPLEX, COMPLEX, {{{1, 0.0001f}, one, 1}, {{3e38f, 3e38f}, {2e38f, 3e38f}, 1}});
    // DOUBLE can tell 1.000000005 from 1. For 1e200 the plain sum of squares would overflow on
    // both sides and tie, so the magnitude must be formed without that overflow.
    check_bin_rows<c8, c8, u1>(bin_table_gt, DCOMPLEX, DCOMPLEX, {{{1, 0.0001}, {1, 0}, 1}, {{1e200, 1e200}, {1e200, 0}, 1}});
    // A real operand counts by its absolute value.
    check_bin_rows<f4, c4, u1>(bin_table_lt, INT, COMPLEX, {{-3, {0, 2}, 0}});
    // The magnitude of -3 is 3, which exceeds 2; comparing signed values would give the opposite
    // answer.
    check_bin_rows<f4, c4, u1>(bin_table_gt, INT, COMPLEX, {{-3, {0, 2}, 1}});
    // (3, 4) has magnitude 5 and ties with -5, so LE holds; a real NaN makes it false.
    check_bin_rows<c4, f4, u1>(bin_table_le, COMPLEX, FLOAT, {{{3, 4}, -5, 1}, {{3, 4}, nan_f, 0}});
    check_bin_rows<c8, f8, u1>(bin_table_ge, DCOMPLEX, LONG64, {{{3, 4}, -5, 1}, {{3, 4.5}, 5, 1}});
    check_bin_rows<f8, c8, u1>(bin_table_lt, DOUBLE, COMPLEX, {{-4.9, {3, 4}, 1}});
    EXPECT_TRUE(complex_le_f8({3, 4}, {-5, 0}));
    EXPECT_FALSE(complex_lt_f8({3, 4}, {-5, 0}));
}

TEST(ComplexKernels, MinimumAndMaximumKeepTheWholeValue) {
    // Equal magnitudes: the left operand wins both.
    check_bin_rows<c4, c4, c4>(bin_table_min, COMPLEX, COMPLEX, {{{3, 4}, {-5, 0}, {3, 4}}, {{-5, 0}, {3, 4}, {-5, 0}}, {{1, 1}, {0, 3}, {1, 1}}});
    // Magnitude 5 on both sides keeps the left value in either order. An infinite part outweighs
    // the NaN beside it, so (inf, NaN) wins and is returned with both parts intact.
    check_bin_rows<c4, c4, c4>(bin_table_max, COMPLEX, COMPLEX, {{{3, 4}, {-5, 0}, {3, 4}}, {{-5, 0}, {3, 4}, {-5, 0}}, {{inf_f, nan_f}, {1, 0}, {inf_f, nan_f}}});
    // A NaN magnitude fails the test: the right operand is the result.
    check_bin_rows<c4, c4, c4>(bin_table_min, COMPLEX, COMPLEX, {{{nan_f, 1}, {2, 2}, {2, 2}}, {{2, 2}, {nan_f, 1}, {nan_f, 1}}});
    // The selected real operand is widened with imaginary part 0 and keeps its sign: -5 ties with
    // (3, 4) and gives (-5, 0). With -6 the right side is smaller.
    check_bin_rows<f4, c4, c4>(bin_table_min, FLOAT, COMPLEX, {{-5, {3, 4}, {-5, 0}}, {-6, {3, 4}, {3, 4}}});
    check_bin_rows<c4, f4, c4>(bin_table_max, COMPLEX, FLOAT, {{{1, 1}, nan_f, {nan_f, 0}}, {{1, 1}, -1, {1, 1}}});
    // NaN on the left loses to the right operand. The zeros tie, so the left one is returned and
    // its negative sign survives.
    check_bin_rows<f4, c4, c4>(bin_table_max, FLOAT, COMPLEX, {{nan_f, {1, 1}, {1, 1}}, {-0.0f, {0, 0}, {-0.0f, 0}}});
    check_bin_rows<c4, f4, c4>(bin_table_min, COMPLEX, LONG, {{{1, 1}, 1, {1, 0}}});
    check_bin_rows<f8, c8, c8>(bin_table_min, INT, DCOMPLEX, {{3, {0, 3}, {3, 0}}});
    check_bin_rows<c8, f8, c8>(bin_table_min, COMPLEX, DOUBLE, {{{1, 0}, 2, {1, 0}}});
    // The choice goes by magnitude 2 against 1, so the maximum is the negative number -2.
    check_bin_rows<c8, f8, c8>(bin_table_max, DCOMPLEX, DOUBLE, {{{1, 0}, -2, {-2, 0}}});
    check_bin_rows<c8, c8, c8>(bin_table_max, DCOMPLEX, DCOMPLEX, {{{1e200, 1e200}, {-1e200, 0}, {1e200, 1e200}}});
    check_bin_rows<c8, c8, c8>(bin_table_min, COMPLEX, DCOMPLEX, {{{3, 4}, {5, 0}, {3, 4}}});
}

// n = 0 stores nothing; 3 elements run only the tail; no element past n - 1 is written.
TEST(ComplexKernels, BlockLengths) {
    // The buffers always hold nine elements, more than the largest count, which leaves room to see
    // a store past the end.
    for (int64_t n : {0, 1, 3, 4, 7}) {
        std::vector<cf> a(9, cf{1, 2});
        std::vector<float> b(9, 2.0f);
        // The filler (-7, -7) cannot come from (1, 2) * 2 = (2, 4), so written and untouched
        // elements are easy to tell apart.
        std::vector<cf> out(9, cf{-7, -7});
        kernel_args k{};
        k.count = n;
        k.a = a.data();
        k.b = b.data();
        k.result = out.data();
        bin_table_mul.at(COMPLEX, FLOAT).kernels[array_array](&k);
        // Checks all nine places, not just the first n: those below n must hold the product and
        // the rest the filler.
        for (int64_t i = 0; i < 9; ++i) {
            const cf want = i < n ? cf{2, 4} : cf{-7, -7};
            EXPECT_TRUE(same_value(out[i], want)) << n << " " << i;
        }
    }
}

}  // namespace
}  // namespace tl::test
