// The three-way comparison: INT -1, 0, 1 in the comparison type, NaN as 0.
#include <gtest/gtest.h>

#include <cfenv>

#include "ops/op_tables.h"
#include "ops_test_util.h"

namespace tl::test {
namespace {

TEST(Compare3Kernels, ThreeWayResults) {
    check_bin_rows<i2, i2, i2>(bin_table_compare, INT, INT, {{3, 5, -1}, {5, 5, 0}, {7, 5, 1}, {-32768, 32767, -1}});
    // The right BYTE 200 is read as SBYTE -56, so -1 is the greater. With the sides swapped, SBYTE
    // -1 becomes BYTE 255 and 200 is the smaller.
    check_bin_rows<i1, i1, i2>(bin_table_compare, SBYTE, BYTE, {{-1, -56, 1}});
    check_bin_rows<u1, u1, i2>(bin_table_compare, BYTE, SBYTE, {{200, 255, -1}});
    check_bin_rows<i4, i4, i2>(bin_table_compare, LONG, ULONG, {{-1, 1, -1}});
    check_bin_rows<u4, u4, i2>(bin_table_compare, ULONG, LONG, {{1, 4294967295u, -1}});
    check_bin_rows<f4, f4, i2>(bin_table_compare, LONG64, FLOAT, {{16777216.0f, 16777216.0f, 0}});
    // NaN yields 0, the same as equality, so a result of 0 alone does not prove the operands
    // equal.
    check_bin_rows<f4, f4, i2>(bin_table_compare, FLOAT, FLOAT, {{nan_f, 1, 0}, {1, 1, 0}, {-0.0f, 1, -1}, {-0.0f, 0.0f, 0}});
    check_bin_rows<u1, u1, i2>(bin_table_compare, STRING, BYTE, {{10, 9, 1}, {9, 9, 0}});
    check_bin_rows<u8, u8, i2>(bin_table_compare, ULONG64, ULONG64, {{UINT64_MAX, 0, 1}});
    check_bin_rows<f8, f8, i2>(bin_table_compare, DOUBLE, DOUBLE, {{-inf_d, inf_d, -1}});
}

TEST(Compare3Kernels, NanRaisesInvalid) {
    double a = nan_d, b = 1;
    // Starts at a value the comparison never returns, so an unwritten result is noticed.
    int16_t r = 9;
    kernel_args k{};
    k.count = 1;
    k.a = &a;
    k.b = &b;
    k.result = &r;
    // Floating-point exception flags stay set until cleared. Clearing first ties the flag to this
    // kernel call, and clearing afterwards keeps it from leaking into other tests.
    std::feclearexcept(FE_ALL_EXCEPT);
    bin_table_compare.at(DOUBLE, DOUBLE).kernels[array_scalar](&k);
    EXPECT_EQ(r, 0);
    EXPECT_NE(std::fetestexcept(FE_INVALID), 0);
    std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
}  // namespace tl::test
