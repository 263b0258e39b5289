// Unary minus, NOT, ~, ABS, the ROUND family's copies, REAL_PART, IMAGINARY, SIGNUM and CONJ.
#include <gtest/gtest.h>

#include <cstring>

#include "ops/op_tables.h"
#include "ops_test_util.h"

namespace tl::test {
namespace {

// Rows pair an input with its expected result. Integer negation wraps within the element's own
// width: 1 as a u1 becomes 255, and -128 as an i1 stays -128 because +128 does not fit.
TEST(UnaryKernels, Negation) {
    check_una_rows<i1, i1>(una_table_neg, SBYTE, {{-128, -128}, {5, -5}});
    check_una_rows<u1, u1>(una_table_neg, BYTE, {{1, 255}, {0, 0}});
    check_una_rows<u2, u2>(una_table_neg, UINT, {{1, 65535}});
    check_una_rows<i4, i4>(una_table_neg, LONG, {{INT32_MIN, INT32_MIN}});
    check_una_rows<u8, u8>(una_table_neg, ULONG64, {{1, UINT64_MAX}});
    check_una_rows<f4, f4>(una_table_neg, FLOAT, {{0.0f, -0.0f}, {-0.0f, 0.0f}, {inf_f, -inf_f}});
    // The STRING entry is driven with f4 elements on both sides, so the kernel receives a number
    // here, not text.
    check_una_rows<f4, f4>(una_table_neg, STRING, {{2.5f, -2.5f}});
    // A NaN keeps its payload, with the opposite sign.
    const double payload = std::bit_cast<double>(0x7ff8000000001234ull);
    double x = payload, y = 0;
    kernel_args k{};
    k.count = 1;
    k.a = &x;
    k.b = &y;
    // The kernel is called directly because a NaN compares unequal to itself, so the result has to
    // be checked by its bits. Flipping the top bit turns 0x7ff8... into 0xfff8... and leaves the
    // low digits 1234 as they were.
    una_table_neg.at(DOUBLE).kernel()(&k);
    EXPECT_EQ(std::bit_cast<uint64_t>(y), 0xfff8000000001234ull);
}

TEST(UnaryKernels, BitNotAndLogicalNot) {
    check_una_rows<u1, u1>(una_table_bit_not, BYTE, {{0, 255}});
    check_una_rows<i4, i4>(una_table_bit_not, LONG, {{0, -1}});
    check_una_rows<u2, u2>(una_table_bit_not, UINT, {{65535, 0}});
    // For FLOAT this table gives a truth value, not inverted bits: either zero yields 1.0 and a
    // non-zero value yields 0.0. NaN counts as non-zero.
    check_una_rows<f4, f4>(una_table_bit_not, FLOAT, {{2.5f, 0.0f}, {0.0f, 1.0f}, {-0.0f, 1.0f}, {nan_f, 0.0f}});
    // The result is a u1, and the second number of the pair decides it: {3, 0} still counts as
    // null, {0, 4} does not. The OBJREF row with {0, 2} below expects the same.
    check_una_rows<ptr, u1>(una_table_bit_not, POINTER, {{{0, 0}, 1}, {{3, 0}, 1}, {{0, 4}, 0}});
    // A complex value goes by its real part alone.
    check_una_rows<c4, u1>(una_table_log_not, COMPLEX,
                           {{{0, 5}, 1}, {{1, 0}, 0}, {{-0.0f, 0}, 1}, {{0, -0.0f}, 1}, {{0, nan_f}, 1}, {{nan_f, 0}, 0}});
    check_una_rows<c8, u1>(una_table_log_not, DCOMPLEX, {{{nan_d, 0}, 0}, {{0, 5}, 1}, {{-0.0, -0.0}, 1}});
    check_una_rows<f8, u1>(una_table_log_not, DOUBLE, {{nan_d, 0}, {-0.0, 1}, {3, 0}});
    check_una_rows<i8, u1>(una_table_log_not, LONG64, {{0, 1}, {INT64_MIN, 0}});
    check_una_rows<obj, u1>(una_table_log_not, OBJREF, {{{0, 0}, 1}, {{0, 2}, 0}});
    // STRING: empty text is zero; the text "0" is not empty.
    s_string_element_bytes empty{}, zero_text{};
    const uint32_t one = 1;
    // Setting the leading four bytes to 1 is what tells this element from the empty one. The other
    // bytes stay zero, so the kernel has to decide without character data to read.
    std::memcpy(zero_text.bytes, &one, 4);
    check_una_rows<str, u1>(una_table_log_not, STRING, {{empty, 1}, {zero_text, 0}});
}

TEST(UnaryKernels, Abs) {
    // -128 has no positive counterpart in an i1, so ABS returns it unchanged, as it does INT64_MIN
    // below.
    check_una_rows<i1, i1>(una_table_abs, SBYTE, {{-128, -128}, {-5, 5}, {7, 7}});
    check_una_rows<i8, i8>(una_table_abs, LONG64, {{INT64_MIN, INT64_MIN}, {-1, 1}});
    check_una_rows<u4, u4>(una_table_abs, ULONG, {{4294967295u, 4294967295u}});
    check_una_rows<f4, f4>(una_table_abs, FLOAT, {{-0.0f, -0.0f}, {-inf_f, inf_f}, {-2.5f, 2.5f}});
    // The sign of a NaN survives, as does that of -0.0f above. This fits negating just the values
    // below zero, which neither of them is; clearing the sign bit would fail both rows.
    check_una_rows<f8, f8>(una_table_abs, DOUBLE, {{-nan_d, -nan_d}});
    check_una_rows<f4, f4>(una_table_abs, STRING, {{-3.0f, 3.0f}});
}

TEST(UnaryKernels, RoundingOfIntegersCopiesInTheOwnType) {
    check_una_rows<u1, u1>(una_table_round_long, BYTE, {{200, 200}});
    check_una_rows<i2, i2>(una_table_round_long64, INT, {{-7, -7}});
    // UINT64_MAX fits neither LONG nor LONG64, so this row holds only while the kernel copies
    // without converting.
    check_una_rows<u8, u8>(una_table_round_long, ULONG64, {{UINT64_MAX, UINT64_MAX}});
    // Both tables must hold the same kernel pointer for LONG, not merely kernels with equal
    // results.
    EXPECT_EQ(una_table_round_long.at(LONG).kernel(), una_table_round_long64.at(LONG).kernel());
}

TEST(UnaryKernels, RealPartImaginaryConj) {
    check_una_rows<c4, f4>(una_table_real_part, COMPLEX, {{{1.5f, 2}, 1.5f}});
    check_una_rows<c8, f8>(una_table_real_part, DCOMPLEX, {{{-0.0, 2}, -0.0}});
    // An integer operand reaches this kernel as FLOAT elements, and a STRING one in the next row
    // as COMPLEX pairs.
    check_una_rows<f4, f4>(una_table_real_part, LONG64, {{7.0f, 7.0f}});
    check_una_rows<c4, f4>(una_table_real_part, STRING, {{{3, 4}, 3}});
    check_una_rows<c8, f8>(una_table_imaginary, DCOMPLEX, {{{1, -2.5}, -2.5}});
    // A real value has no imaginary part: +0 of its precision, whatever the value.
    check_una_rows<f4, f4>(una_table_imaginary, FLOAT, {{3.5f, 0.0f}, {-0.0f, 0.0f}, {nan_f, 0.0f}, {-inf_f, 0.0f}});
    check_una_rows<f4, f4>(una_table_imaginary, INT, {{7.0f, 0.0f}});
    check_una_rows<f4, f4>(una_table_imaginary, LONG64, {{-2.0f, 0.0f}});
    check_una_rows<f8, f8>(una_table_imaginary, DOUBLE, {{5.0, 0.0}, {nan_d, 0.0}});
    check_una_rows<c4, f4>(una_table_imaginary, STRING, {{{3, 4}, 4}});
    // A real input gains an imaginary part of +0. A complex input has its imaginary sign flipped
    // instead, so {1, 0} becomes {1, -0.0} in the DCOMPLEX row.
    check_una_rows<f4, c4>(una_table_conj, LONG64, {{2.0f, {2.0f, 0.0f}}});
    check_una_rows<f4, c4>(una_table_conj, FLOAT, {{-1.0f, {-1.0f, 0.0f}}});
    check_una_rows<f8, c8>(una_table_conj, DOUBLE, {{-1.0, {-1.0, 0.0}}});
    check_una_rows<c8, c8>(una_table_conj, DCOMPLEX, {{{1, 0}, {1, -0.0}}, {{1, -3}, {1, 3}}});
}

TEST(UnaryKernels, Signum) {
    // Unsigned: 0 for a zero element, 1 for every other value.
    check_una_rows<u1, u1>(una_table_signum, BYTE, {{0, 0}, {7, 1}, {255, 1}});
    check_una_rows<u2, u2>(una_table_signum, UINT, {{0, 0}, {65535, 1}});
    check_una_rows<u4, u4>(una_table_signum, ULONG, {{0, 0}, {1, 1}});
    check_una_rows<u8, u8>(una_table_signum, ULONG64, {{0, 0}, {UINT64_MAX, 1}});
    check_una_rows<i2, i2>(una_table_signum, INT, {{0, 0}, {-300, -1}, {5, 1}});
    check_una_rows<i8, i8>(una_table_signum, LONG64, {{INT64_MIN, -1}});
    // NaN is neither above nor below zero and gives 0, and -0.0f gives +0, not its own sign.
    check_una_rows<f4, f4>(una_table_signum, FLOAT, {{nan_f, 0.0f}, {-0.0f, 0.0f}, {-0.5f, -1.0f}, {inf_f, 1.0f}});
    check_una_rows<f8, f8>(una_table_signum, DOUBLE, {{2.0, 1.0}});
    check_una_rows<f4, f4>(una_table_signum, STRING, {{-3.0f, -1.0f}, {0.0f, 0.0f}});
    // Mixed elements in one block, in place, through the unrolled passes and the tail.
    uint32_t io[7] = {0, 5, 0, 4294967295u, 0, 0, 9};
    kernel_args k{};
    k.count = 7;
    k.a = io;
    // Output and input are the same array, so a pass that stored a result before loading its own
    // inputs would corrupt later elements. Seven is odd, so a pass over an even number of elements
    // leaves a remainder.
    k.b = io;
    una_table_signum.at(ULONG).kernel()(&k);
    const uint32_t want[7] = {0, 1, 0, 1, 0, 0, 1};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(io[i], want[i]) << i;
}

}  // namespace
}  // namespace tl::test
