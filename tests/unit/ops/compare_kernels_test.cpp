// EQ, NE, GE, GT, LE, LT: BYTE 0/1, the comparison type's order, NaN rules and the invalid flag.
#include <gtest/gtest.h>

#include <cfenv>

#include "ops/op_tables.h"
#include "ops_test_util.h"

namespace tl::test {
namespace {

TEST(CompareKernels, OrderInTheComparisonType) {
    check_bin_rows<u1, u1, u1>(bin_table_gt, BYTE, BYTE, {{1, 2, 0}, {2, 2, 0}, {3, 2, 1}, {2, 1, 1}});
    check_bin_rows<u1, u1, u1>(bin_table_le, BYTE, BYTE, {{1, 2, 1}, {2, 2, 1}, {3, 2, 0}});
    // The left type decides at equal width, so -1 LT 0 is true here, yet the mirrored 0 GT -1
    // below is false: there -1 has become BYTE 255.
    check_bin_rows<i1, i1, u1>(bin_table_lt, SBYTE, BYTE, {{-1, 0, 1}});
    check_bin_rows<u1, u1, u1>(bin_table_gt, BYTE, SBYTE, {{0, 255, 0}});
    check_bin_rows<i4, i4, u1>(bin_table_lt, LONG, ULONG, {{-1, 0, 1}});
    check_bin_rows<u4, u4, u1>(bin_table_gt, ULONG, LONG, {{0, 4294967295u, 0}});
    check_bin_rows<i2, i2, u1>(bin_table_eq, INT, UINT, {{-1, -1, 1}});
    check_bin_rows<u2, u2, u1>(bin_table_eq, UINT, INT, {{65535, 65535, 1}});
    // Here the wider right type decides: INT -1 turns into ULONG 4294967295 and is no longer below
    // 0.
    check_bin_rows<u4, u4, u1>(bin_table_lt, INT, ULONG, {{4294967295u, 0, 0}});
    check_bin_rows<i8, i8, u1>(bin_table_eq, LONG64, ULONG64, {{-1, -1, 1}});
    check_bin_rows<u8, u8, u1>(bin_table_gt, ULONG64, LONG64, {{UINT64_MAX, UINT64_MAX, 0}});
    check_bin_rows<f4, f4, u1>(bin_table_eq, LONG64, FLOAT, {{16777216.0f, 16777216.0f, 1}});
    // The FLOAT is widened to DOUBLE, which keeps its rounding error, so the two nearest values to
    // 0.1 differ.
    check_bin_rows<f8, f8, u1>(bin_table_eq, DOUBLE, FLOAT, {{0.1, static_cast<double>(0.1f), 0}});
    check_bin_rows<u1, u1, u1>(bin_table_gt, STRING, BYTE, {{10, 9, 1}, {9, 9, 0}});
    check_bin_rows<i8, i8, u1>(bin_table_ne, LONG64, LONG64, {{INT64_MIN, INT64_MAX, 1}, {5, 5, 0}});
    check_bin_rows<u2, u2, u1>(bin_table_ge, UINT, UINT, {{65535, 0, 1}, {0, 0, 1}, {0, 1, 0}});
}

TEST(CompareKernels, FloatNanZeroAndInfinity) {
    // Each value meets 1.0, so the three expected bytes per operator stand for unordered, equal
    // and less.
    const float a[] = {nan_f, 1.0f, -0.0f};
    const struct {
        const bin_op_table* table;
        uint8_t want[3];
    } cases[] = {{&bin_table_eq, {0, 1, 0}}, {&bin_table_ne, {1, 0, 1}}, {&bin_table_ge, {0, 1, 0}},
                 {&bin_table_le, {0, 1, 1}}, {&bin_table_gt, {0, 0, 0}}, {&bin_table_lt, {0, 0, 1}}};
    for (const auto& c : cases)
        for (int i = 0; i < 3; ++i)
            check_bin_rows<f4, f4, u1>(*c.table, FLOAT, FLOAT, {{a[i], 1.0f, c.want[i]}});
    check_bin_rows<f4, f4, u1>(bin_table_eq, FLOAT, FLOAT, {{-0.0f, 0.0f, 1}, {inf_f, inf_f, 1}, {nan_f, nan_f, 0}});
    check_bin_rows<f8, f8, u1>(bin_table_ne, DOUBLE, DOUBLE, {{nan_d, nan_d, 1}});
}

// Runs one comparison of NaN with 0 through the table's FLOAT kernel and tells whether it raised
// the invalid flag. The flags are cleared before the call, since they are sticky, and again after
// it, so successive calls do not affect each other.
bool invalid_after(const bin_op_table& t) {
    float a = nan_f, b = 0.0f;
    uint8_t r = 7;
    kernel_args k{};
    k.count = 1;
    k.a = &a;
    k.b = &b;
    k.result = &r;
    std::feclearexcept(FE_ALL_EXCEPT);
    t.at(FLOAT, FLOAT).kernels[array_scalar](&k);
    const bool raised = std::fetestexcept(FE_INVALID) != 0;
    std::feclearexcept(FE_ALL_EXCEPT);
    return raised;
}

// IEEE 754 makes ordered comparisons signal on a quiet NaN while EQ and NE stay silent. A kernel
// built on quiet comparisons would still return the right bytes and fail only here.
TEST(CompareKernels, OrderedComparisonsRaiseInvalidForNan) {
    EXPECT_TRUE(invalid_after(bin_table_ge));
    EXPECT_TRUE(invalid_after(bin_table_gt));
    EXPECT_TRUE(invalid_after(bin_table_le));
    EXPECT_TRUE(invalid_after(bin_table_lt));
    EXPECT_FALSE(invalid_after(bin_table_eq));
    EXPECT_FALSE(invalid_after(bin_table_ne));
}

TEST(CompareKernels, HandlesCompareHeapIds) {
    // The second member is the heap id and alone decides equality: {4, 11} equals {9, 11}, and {5,
    // 0} equals null because its id is 0.
    const s_handle_element null{0, 0}, p{4, 11}, p_other_slot{9, 11};
    check_bin_rows<ptr, ptr, u1>(bin_table_eq, POINTER, POINTER, {{p, p, 1}, {null, p, 0}, {p_other_slot, p, 1}, {null, {5, 0}, 1}});
    check_bin_rows<ptr, ptr, u1>(bin_table_ne, POINTER, POINTER, {{p, p, 0}, {null, p, 1}});
    check_bin_rows<obj, obj, u1>(bin_table_eq, OBJREF, OBJREF, {{p, p_other_slot, 1}});
}

}  // namespace
}  // namespace tl::test
