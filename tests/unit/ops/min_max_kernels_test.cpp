// Minimum and maximum: b wins on equal elements and on any NaN; mixed signedness runs in the
// left operand's type.
#include <gtest/gtest.h>

#include "ops/op_tables.h"
#include "ops_test_util.h"

namespace tl::test {
namespace {

// The left operand is taken only when its comparison holds. That fails for equal elements and for
// a NaN on either side, so the same rows serve both MIN and MAX.
TEST(MinMaxKernels, NanAndEqualElementsGiveTheRightOperand) {
    const std::vector<bin_row<float, float, float>> nan_rows = {{nan_f, 1, 1}, {1, nan_f, nan_f}, {3, 3, 3}};
    check_bin_rows<f4, f4, f4>(bin_table_min, FLOAT, FLOAT, nan_rows);
    check_bin_rows<f4, f4, f4>(bin_table_max, FLOAT, FLOAT, nan_rows);
    // The two zeros compare equal, so the sign of the result is that of the right one.
    const std::vector<bin_row<double, double, double>> zeros = {{-0.0, 0.0, 0.0}, {0.0, -0.0, -0.0}};
    check_bin_rows<f8, f8, f8>(bin_table_min, DOUBLE, DOUBLE, zeros);
    check_bin_rows<f8, f8, f8>(bin_table_max, DOUBLE, DOUBLE, zeros);
    check_bin_rows<f8, f8, f8>(bin_table_max, DOUBLE, DOUBLE, {{-inf_d, 5, 5}, {2, inf_d, inf_d}});
    check_bin_rows<f8, f8, f8>(bin_table_min, DOUBLE, DOUBLE, {{-inf_d, 5, -inf_d}, {7, 2, 2}});
}

// Rows hold the operands after conversion. At equal width the right operand is reread in the left
// type: SBYTE -1 beside BYTE becomes 255, so the minimum with 200 is 200, while BYTE 200 beside
// SBYTE becomes -56 and is below -1. An SBYTE of -1 widened to UINT is 65535 and loses to 3.
TEST(MinMaxKernels, IntegersCompareInTheCellType) {
    check_bin_rows<u1, u1, u1>(bin_table_min, BYTE, SBYTE, {{200, 255, 200}});
    check_bin_rows<i1, i1, i1>(bin_table_min, SBYTE, BYTE, {{-1, -56, -56}});
    check_bin_rows<i2, i2, i2>(bin_table_max, INT, UINT, {{-5, 3, 3}});
    check_bin_rows<u2, u2, u2>(bin_table_max, UINT, INT, {{3, 65531, 65531}});
    check_bin_rows<u2, u2, u2>(bin_table_min, SBYTE, UINT, {{65535, 3, 3}});
    check_bin_rows<u8, u8, u8>(bin_table_max, ULONG64, LONG64, {{5, UINT64_MAX, UINT64_MAX}});
    check_bin_rows<i8, i8, i8>(bin_table_max, LONG64, ULONG64, {{-1, 5, 5}});
    check_bin_rows<i4, i4, i4>(bin_table_min, LONG, LONG, {{1, 5, 1}, {9, 5, 5}, {4, 5, 4}});
    check_bin_rows<i4, i4, i4>(bin_table_max, LONG, LONG, {{1, 5, 5}, {9, 5, 9}, {INT32_MIN, INT32_MAX, INT32_MAX}});
    // The STRING operand is converted to INT before the kernel runs, so 12 beats 5 as a number;
    // compared as text it would not.
    check_bin_rows<i2, i2, i2>(bin_table_max, STRING, INT, {{12, 5, 12}, {3, 5, 5}});
}

}  // namespace
}  // namespace tl::test
