// ISHFT through its table: counts converted to LONG, reduced modulo 32 or 64, never saturated.
#include <gtest/gtest.h>

#include "ops/ishft_kernels.h"
#include "ops_test_util.h"

namespace tl::test {
namespace {

TEST(IshftKernels, EveryValueTypeAndShape) {
    check_bin_rows<u1, i4, u1>(bin_table_ishft, BYTE, LONG,
                               {{1, 7, 128}, {1, 8, 0}, {1, 32, 1}, {1, 33, 2}, {128, -1, 64}, {128, -8, 0}, {200, 1, 144}});
    check_bin_rows<i1, i4, i1>(bin_table_ishft, SBYTE, LONG,
                               {{1, 7, -128}, {-1, 4, -16}, {-128, -1, -64}, {-128, -7, -1}, {-128, -8, -1},
                                {-128, -31, -1}, {-128, -32, -128}});
    check_bin_rows<u2, i4, u2>(bin_table_ishft, UINT, LONG, {{32768, -15, 1}, {1, 15, 32768}});
    check_bin_rows<i2, i4, i2>(bin_table_ishft, INT, LONG, {{-2, -1, -1}, {1, 15, -32768}, {1, 16, 0}});
    check_bin_rows<i4, i4, i4>(bin_table_ishft, LONG, LONG, {{1, 31, INT32_MIN}, {1, 32, 1}, {-8, -2, -2}, {-8, -1, -4}});
    check_bin_rows<u4, i4, u4>(bin_table_ishft, ULONG, LONG, {{2147483648u, -31, 1}, {2147483648u, -32, 2147483648u}, {4294967288u, -1, 2147483644u}});
    check_bin_rows<i8, i4, i8>(bin_table_ishft, LONG64, LONG, {{-1, -63, -1}, {-1, 64, -1}, {1, 63, INT64_MIN}});
    check_bin_rows<u8, i4, u8>(bin_table_ishft, ULONG64, LONG, {{1, 63, 9223372036854775808ull}, {1, 64, 1}, {UINT64_MAX, -63, 1}});
    // Count 0 and the most negative count shift by nothing.
    check_bin_rows<i2, i4, i2>(bin_table_ishft, INT, LONG, {{-1234, 0, -1234}, {-1234, INT32_MIN, -1234}});
}

TEST(IshftKernels, TableTypes) {
    // Counts of any numeric type or STRING arrive as LONG; the result keeps the value's type.
    for (int r : {BYTE, SBYTE, INT, ULONG64, FLOAT, DOUBLE, COMPLEX, DCOMPLEX, STRING}) {
        const bin_op_record& c = bin_table_ishft.at(UINT, r);
        EXPECT_EQ(c.result_type, UINT) << r;
        EXPECT_EQ(c.right_conv, LONG) << r;
        EXPECT_EQ(c.left_conv, no_conversion) << r;
    }
    EXPECT_EQ(bin_table_ishft.at(LONG, LONG).right_conv, no_conversion);
    for (int l : {FLOAT, DOUBLE, COMPLEX, DCOMPLEX, STRING, STRUCT, POINTER, OBJREF, UNDEFINED})
        EXPECT_EQ(bin_table_ishft.at(l, LONG).result_type, not_allowed) << l;
    EXPECT_EQ(bin_table_ishft.at(LONG, POINTER).result_type, not_allowed);
    // Only LONG values have in-place kernels over the counts.
    const bin_op_record& b = bin_table_ishft.at(BYTE, LONG);
    EXPECT_EQ(b.kernels[scalar_array_into_b], b.kernels[scalar_array]);
    EXPECT_EQ(b.kernels[array_array_into_b], b.kernels[array_array]);
    const bin_op_record& l = bin_table_ishft.at(LONG, LONG);
    EXPECT_NE(l.kernels[scalar_array_into_b], l.kernels[scalar_array]);
}

}  // namespace
}  // namespace tl::test
