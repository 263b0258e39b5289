// The mechanics every kernel shares: block counts, operand order in every shape, in-place shapes,
// result buffers that are operand buffers, and no element outside the block touched.
#include <gtest/gtest.h>

#include <vector>

#include "ops/op_tables.h"
#include "ops_test_util.h"

namespace tl::test {
namespace {

constexpr int32_t guard = 0x7eadbeef;

struct shape_case {
    operand_shape shape;
    bool write_a, write_b;
};
const shape_case shapes[] = {
    {array_scalar, false, false}, {array_scalar_into_a, true, false}, {scalar_array, false, false},
    {scalar_array_into_b, false, true}, {array_array, false, false}, {array_array_into_a, true, false},
    {array_array_into_b, false, true},
};

// LONG subtraction a - b, so operand order shows in every element.
TEST(KernelLoop, EveryShapeAndCountOfSubtraction) {
    const bin_op_record& cell = bin_table_sub.at(LONG, LONG);
    for (const shape_case& sc : shapes) {
        for (int64_t n = 0; n <= 9; ++n) {
            std::vector<int32_t> a(n + 2, guard), b(n + 2, guard), res(n + 2, guard);
            for (int64_t i = 0; i < n; ++i) {
                a[i + 1] = static_cast<int32_t>(100 * (i + 1));
                b[i + 1] = static_cast<int32_t>(i + 1);
            }
            if (!shape_a_is_array(sc.shape) && n > 0) a[1] = 10;  // the scalar is element 0
            if (!shape_b_is_array(sc.shape) && n > 0) b[1] = 3;
            const std::vector<int32_t> a0 = a, b0 = b;
            kernel_args k{};
            k.count = n;
            k.a = a.data() + 1;
            k.b = b.data() + 1;
            k.result = res.data() + 1;
            cell.kernels[sc.shape](&k);
            std::vector<int32_t>& out = sc.write_a ? a : sc.write_b ? b : res;
            for (int64_t i = 0; i < n; ++i) {
                const int32_t x = a0[shape_a_is_array(sc.shape) ? i + 1 : 1];
                const int32_t y = b0[shape_b_is_array(sc.shape) ? i + 1 : 1];
                EXPECT_EQ(out[i + 1], x - y) << operand_shape_names[sc.shape] << " n=" << n << " i=" << i;
            }
            EXPECT_EQ(out[0], guard);
            EXPECT_EQ(out[n + 1], guard) << operand_shape_names[sc.shape] << " n=" << n;
            if (!sc.write_a && n > 1) {
                EXPECT_EQ(a, a0);
            }
            if (!sc.write_b && n > 1) {
                EXPECT_EQ(b, b0);
            }
            if (sc.write_a || sc.write_b) {
                EXPECT_EQ(res, std::vector<int32_t>(n + 2, guard));
            }
        }
    }
}

TEST(KernelLoop, ScalarArrayIntoBKeepsTheLeftOperandOnTheLeft) {
    int32_t a = 10;
    int32_t b[2] = {1, 2};
    kernel_args k{};
    k.count = 2;
    k.a = &a;
    k.b = b;
    bin_table_sub.at(LONG, LONG).kernels[scalar_array_into_b](&k);
    EXPECT_EQ(b[0], 9);
    EXPECT_EQ(b[1], 8);
}

// An out-of-place kernel whose result buffer is one of its operands, of the same element size
// (SBYTE comparisons write their BYTE results over an SBYTE operand).
TEST(KernelLoop, ResultBufferMayBeAnOperand) {
    const bin_op_record& cell = bin_table_lt.at(SBYTE, SBYTE);
    ASSERT_EQ(cell.kernels[array_array_into_a], cell.kernels[array_array]);
    int8_t a[7] = {-1, 5, -128, 127, 0, 3, -3};
    const int8_t b[7] = {0, 5, 127, -128, 1, 2, -2};
    kernel_args k{};
    k.count = 7;
    k.a = a;
    k.b = const_cast<int8_t*>(b);
    k.result = a;
    cell.kernels[array_array](&k);
    const uint8_t want[7] = {1, 0, 1, 0, 1, 0, 1};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(static_cast<uint8_t>(a[i]), want[i]) << i;

    // The same for a unary kernel writing over its input.
    double x[5] = {1.0, -2.0, 0.0, -0.0, 3.5};
    k = {};
    k.count = 5;
    k.a = x;
    k.b = x;
    una_table_neg.at(DOUBLE).kernel()(&k);
    EXPECT_EQ(x[0], -1.0);
    EXPECT_EQ(x[1], 2.0);
    EXPECT_TRUE(std::signbit(x[2]));
    EXPECT_FALSE(std::signbit(x[3]));
    EXPECT_EQ(x[4], -3.5);
}

// COMPLEX-sized results never go into a FLOAT operand: shapes 3 and 6 of DOUBLE + DCOMPLEX write the
// result, shapes 1 and 5 of DCOMPLEX + DOUBLE write into a.
TEST(KernelLoop, MixedCellWritesTheResultWhereTheOperandIsReal) {
    const bin_op_record& cell = bin_table_add.at(DOUBLE, DCOMPLEX);
    EXPECT_EQ(cell.kernels[array_scalar_into_a], cell.kernels[array_scalar]);
    EXPECT_EQ(cell.kernels[array_array_into_a], cell.kernels[array_array]);
    EXPECT_NE(cell.kernels[scalar_array_into_b], cell.kernels[scalar_array]);
    const bin_op_record& flipped = bin_table_add.at(DCOMPLEX, DOUBLE);
    EXPECT_EQ(flipped.kernels[scalar_array_into_b], flipped.kernels[scalar_array]);
    EXPECT_EQ(flipped.kernels[array_array_into_b], flipped.kernels[array_array]);
    EXPECT_NE(flipped.kernels[array_scalar_into_a], flipped.kernels[array_scalar]);
}

}  // namespace
}  // namespace tl::test
