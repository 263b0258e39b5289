// +, - and *: integer wrap-around, mixed signedness after conversion, IEEE edges, complex parts.
#include <gtest/gtest.h>

#include "ops/op_tables.h"
#include "ops_test_util.h"

namespace tl::test {
namespace {

TEST(ArithKernels, IntegersWrap) {
    check_bin_rows<u1, u1, u1>(bin_table_add, BYTE, BYTE, {{200, 100, 44}, {255, 1, 0}});
    check_bin_rows<i1, i1, i1>(bin_table_add, SBYTE, SBYTE, {{100, 100, -56}, {-128, -1, 127}});
    check_bin_rows<i2, i2, i2>(bin_table_sub, INT, INT, {{-32768, 1, 32767}, {5, 7, -2}});
    check_bin_rows<u4, u4, u4>(bin_table_sub, ULONG, ULONG, {{0, 1, 4294967295u}});
    check_bin_rows<u1, u1, u1>(bin_table_mul, BYTE, BYTE, {{16, 16, 0}, {15, 17, 255}});
    check_bin_rows<i2, i2, i2>(bin_table_mul, INT, INT, {{300, 300, 24464}, {-32768, -1, -32768}});
    check_bin_rows<u2, u2, u2>(bin_table_mul, UINT, UINT, {{65535, 65535, 1}});
    check_bin_rows<i4, i4, i4>(bin_table_mul, LONG, LONG, {{65536, 65536, 0}, {INT32_MIN, -1, INT32_MIN}});
    check_bin_rows<i8, i8, i8>(bin_table_add, LONG64, LONG64, {{INT64_MAX, 1, INT64_MIN}});
    check_bin_rows<i8, i8, i8>(bin_table_mul, LONG64, LONG64, {{INT64_MIN, -1, INT64_MIN}});
    check_bin_rows<u8, u8, u8>(bin_table_sub, ULONG64, ULONG64, {{0, 1, UINT64_MAX}});
}

// The cells of mixed signedness hold the kernels of the converted type; the right operand
// arrives already converted (SBYTE -1 as BYTE 255, BYTE 200 as SBYTE -56).
TEST(ArithKernels, MixedSignednessRunsInTheLeftType) {
    check_bin_rows<u1, u1, u1>(bin_table_add, BYTE, SBYTE, {{200, 255, 199}});
    check_bin_rows<i1, i1, i1>(bin_table_add, SBYTE, BYTE, {{-1, -56, -57}});
}

TEST(ArithKernels, FloatEdges) {
    check_bin_rows<f4, f4, f4>(bin_table_sub, FLOAT, FLOAT, {{inf_f, inf_f, nan_f}, {0.0f, 0.0f, 0.0f}});
    check_bin_rows<f4, f4, f4>(bin_table_add, FLOAT, FLOAT, {{-0.0f, -0.0f, -0.0f}, {1.5f, nan_f, nan_f}});
    check_bin_rows<f8, f8, f8>(bin_table_mul, DOUBLE, DOUBLE, {{0.0, inf_d, nan_d}, {-2.0, 0.0, -0.0}});
    // A LONG64 operand beside FLOAT is converted: the cell is FLOAT.
    check_bin_rows<f4, f4, f4>(bin_table_add, LONG64, FLOAT, {{16777216.0f, 1.0f, 16777216.0f}});
}

TEST(ArithKernels, ComplexSameType) {
    check_bin_rows<c4, c4, c4>(bin_table_add, COMPLEX, COMPLEX, {{{1, -0.0f}, {2, -0.0f}, {3, -0.0f}}});
    check_bin_rows<c8, c8, c8>(bin_table_sub, DCOMPLEX, DCOMPLEX, {{{1, 2}, {3, 5}, {-2, -3}}});
    check_bin_rows<c4, c4, c4>(bin_table_mul, COMPLEX, COMPLEX, {{{1, 2}, {3, 4}, {-5, 10}}});
    // Both parts of the plain formula are NaN here; the product is recovered as an infinity.
    const s_dcomplex p = [] {
        s_dcomplex a{inf_d, inf_d}, b{1, 0}, r{};
        kernel_args k{};
        k.count = 1;
        k.a = &a;
        k.b = &b;
        k.result = &r;
        bin_table_mul.at(DCOMPLEX, DCOMPLEX).kernels[array_array](&k);
        return r;
    }();
    EXPECT_TRUE(std::isinf(p.re) || std::isinf(p.im)) << show(p);
}

TEST(ArithKernels, DoubleBesideDcomplexTouchesOnlyTheRealPart) {
    check_bin_rows<f8, c8, c8>(bin_table_add, DOUBLE, DCOMPLEX, {{1.0, {1.0, -0.0}, {2.0, -0.0}}, {1.0, {2.0, nan_d}, {3.0, nan_d}}});
    check_bin_rows<c8, f8, c8>(bin_table_add, DCOMPLEX, DOUBLE, {{{1.0, -0.0}, 1.0, {2.0, -0.0}}});
    check_bin_rows<c8, f8, c8>(bin_table_sub, DCOMPLEX, DOUBLE, {{{1.0, -0.0}, 1.0, {0.0, -0.0}}});
    // Integer and FLOAT operands beside DCOMPLEX arrive as DOUBLE.
    check_bin_rows<f8, c8, c8>(bin_table_add, INT, DCOMPLEX, {{3.0, {1.0, 4.0}, {4.0, 4.0}}});
    check_bin_rows<c8, f8, c8>(bin_table_sub, COMPLEX, DOUBLE, {{{5.0, 1.0}, 0.5, {4.5, 1.0}}});
}

}  // namespace
}  // namespace tl::test
