// AND, OR and XOR: bitwise on integers, selections on reals and heap handles.
#include <gtest/gtest.h>

#include "ops/op_tables.h"
#include "ops_test_util.h"

namespace tl::test {
namespace {

// Each row holds a, b and the expected result in the types the kernel reads, after any conversion,
// not in the types of the table lookup. With INT and ULONG the INT operand is widened, so an INT
// of -1 appears as 4294967295. At equal width the left type decides: LONG with ULONG is checked as
// signed, ULONG with LONG as unsigned.
TEST(LogicKernels, IntegersAreBitwise) {
    check_bin_rows<u1, u1, u1>(bin_table_bit_and, BYTE, BYTE, {{0xF0, 0x3C, 0x30}, {0x0F, 0x3C, 0x0C}});
    check_bin_rows<u1, u1, u1>(bin_table_bit_or, BYTE, BYTE, {{0xF0, 0x3C, 0xFC}, {0x0F, 0x3C, 0x3F}});
    check_bin_rows<u1, u1, u1>(bin_table_bit_xor, BYTE, BYTE, {{0xF0, 0x3C, 0xCC}, {0x0F, 0x3C, 0x33}});
    check_bin_rows<i4, i4, i4>(bin_table_bit_and, LONG, ULONG, {{-1, 5, 5}});
    check_bin_rows<u4, u4, u4>(bin_table_bit_and, ULONG, LONG, {{5, 4294967295u, 5}});
    check_bin_rows<u4, u4, u4>(bin_table_bit_and, INT, ULONG, {{4294967295u, 65536, 65536}});
    check_bin_rows<i8, i8, i8>(bin_table_bit_xor, LONG64, LONG64, {{-1, 1, -2}});
}

// The operand order decides how the operands are read. For SBYTE on the left, -128 XOR 1 is the
// bit pattern 0x81, which reads as 129 in the BYTE result. AND of the same pair stays SBYTE, so -1
// comes back as -1.
TEST(LogicKernels, SbyteXorByteWritesByte) {
    check_bin_rows<i1, i1, u1>(bin_table_bit_xor, SBYTE, BYTE, {{-1, 0, 255}, {-128, 1, 129}});
    check_bin_rows<u1, u1, u1>(bin_table_bit_xor, BYTE, SBYTE, {{0, 255, 255}});
    check_bin_rows<i1, i1, i1>(bin_table_bit_and, SBYTE, BYTE, {{-1, -1, -1}});
}

// AND gives a when a is zero and b otherwise; OR gives a when a is nonzero and b otherwise.
// Negative zero counts as zero and is returned with its sign by AND, while a NaN counts as
// nonzero.
TEST(LogicKernels, RealsSelectBitForBit) {
    const float neg_nan = -nan_f;
    check_bin_rows<f4, f4, f4>(bin_table_bit_and, FLOAT, FLOAT,
                               {{0.0f, 5, 0.0f}, {-0.0f, 5, -0.0f}, {2, 5, 5}, {nan_f, 5, 5}, {2, nan_f, nan_f}});
    check_bin_rows<f4, f4, f4>(bin_table_bit_or, FLOAT, FLOAT,
                               {{0.0f, 5, 5}, {-0.0f, 5, 5}, {2, 5, 2}, {nan_f, 5, nan_f}, {0, nan_f, nan_f}});
    check_bin_rows<f8, f8, f8>(bin_table_bit_and, DOUBLE, LONG64, {{1.0, 9007199254740992.0, 9007199254740992.0}});
    check_bin_rows<f4, f4, f4>(bin_table_bit_and, FLOAT, LONG64, {{1.5f, 3, 3}});
    // The NaN chosen keeps its sign and payload.
    float x = neg_nan, y = 1, r = 0;
    // y is nonzero, so AND must return x, the NaN. The bits are compared because a NaN is unequal
    // to itself.
    kernel_args k{};
    k.count = 1;
    k.a = &y;
    k.b = &x;
    k.result = &r;
    bin_table_bit_and.at(FLOAT, FLOAT).kernels[array_array](&k);
    EXPECT_EQ(std::bit_cast<uint32_t>(r), std::bit_cast<uint32_t>(neg_nan));
}

// The first handle has 3 in its first member but 0 as its heap id, so it counts as false.
TEST(LogicKernels, HandlesSelectOnTheHeapId) {
    const s_handle_element null{3, 0}, p{1, 7}, q{2, 9};
    check_bin_rows<ptr, ptr, ptr>(bin_table_bit_and, POINTER, POINTER, {{null, q, null}, {p, q, q}});
    check_bin_rows<ptr, ptr, ptr>(bin_table_bit_or, POINTER, POINTER, {{null, q, q}, {p, q, p}});
    check_bin_rows<obj, obj, obj>(bin_table_bit_or, OBJREF, OBJREF, {{null, p, p}});
}

}  // namespace
}  // namespace tl::test
