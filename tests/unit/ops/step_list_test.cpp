// The array path: job planning, result buffers, in-place slots, conversions in blocks, and the
// worker pool on long arrays.
#include <cmath>
#include <vector>

#include "core/tpool_plan.h"
#include "ops/bin_op_driver.h"
#include "ops/step_list.h"
#include "ops/una_op_driver.h"
#include "op_driver_test_util.h"

namespace tl::test {
namespace {

// Calls the operator entry points on cells and checks the result cell together with what the
// shared context from op_cx() keeps of the call: the step list in bin_steps and the spare cell
// op_temp. Tests that depend on the number of threads hold a threads_guard, which saves the
// current setting before its constructor body replaces it and restores it at scope exit, even when
// an ASSERT returns early. Checks on bin_steps must follow the call they describe, since a later
// operation can rebuild the list.
struct threads_guard {
    int32_t saved = tpool_threads_in_use();
    explicit threads_guard(int32_t n) { tpool_set_threads_in_use(n); }
    ~threads_guard() { tpool_set_threads_in_use(saved); }
};

TEST(OpStepList, Planning) {
    threads_guard eight(8);
    int32_t parts;
    int64_t chunk;
    // A job this short gets no parts, and the chunk is the whole count.
    plan_op_job(9999, TPOOL_PLAN_BINARY, &parts, &chunk);
    EXPECT_EQ(parts, 0);
    EXPECT_EQ(chunk, 9999);
    // The even share is 100000 / 2 = 50000, and the chunk is the next multiple of 64, 782 * 64 =
    // 50048.
    plan_op_job(100000, TPOOL_PLAN_BINARY, &parts, &chunk);
    EXPECT_EQ(parts, 2);
    EXPECT_EQ(chunk, 50048);
    // 4194304 / 8 = 524288 is already a multiple of 64, yet the chunk is one step of 64 larger.
    // Seven chunks cover 3670464 elements, which leaves 523840 for the last part.
    plan_op_job(4194304, TPOOL_PLAN_BINARY, &parts, &chunk);
    EXPECT_EQ(parts, 8);
    EXPECT_EQ(chunk, 524352);
    EXPECT_EQ(tpool_block_length(8), 3872);
}

TEST(OpStepList, ConversionListRunsInBlocks) {
    cell a, b, t;
    fill_array<int32_t>(a, LONG, {1, 2, 3});
    fill_array<double>(b, DOUBLE, {0.5, 0.5, 0.5});
    s_op_context& cx = op_cx();
    bin_add(cx, a, b, t, 0);
    ASSERT_EQ(cx.bin_steps.count, 2u);  // LONG converted, then the kernel
    // The converted LONG operand is held as DOUBLE, so the element size is 8 bytes, not the 4 of
    // the source.
    EXPECT_EQ(cx.bin_steps.element_size, 8u);
    EXPECT_EQ(tpool_block_length(cx.bin_steps.element_size), 3872);
    EXPECT_EQ(t.type(), DOUBLE);
    EXPECT_EQ(element<double>(t, 2), 3.5);
    // A DCOMPLEX scratch operand halves the block so it stays inside its scratch block.
    cell c;
    c.make_vector(COMPLEX, 3, false);
    bin_add(cx, c, b, t, 0);  // COMPLEX widened to DCOMPLEX beside the DOUBLE
    EXPECT_EQ(cx.bin_steps.element_size, 16u);
}

TEST(OpStepList, LongArrayOnWorkers) {
    threads_guard eight(8);
    cell a, b, t;
    const int64_t n = 20000;
    a.make_vector(INT, n, false);
    auto* p = static_cast<int16_t*>(a.address());
    // Indexes up to 19999 fit in int16_t, and each sum is exact in float, so the loop below can
    // compare for equality.
    for (int64_t i = 0; i < n; ++i) p[i] = int16_t(i);
    b.set_float(1.5f);
    bin_add(op_cx(), a, b, t, 0);
    ASSERT_EQ(t.type(), FLOAT);
    ASSERT_EQ(t.n_elements(), n);
    for (int64_t i = 0; i < n; ++i) ASSERT_EQ(element<float>(t, i), float(i) + 1.5f) << i;
    EXPECT_EQ(element<float>(t, 19999), 20000.5f);
}

// 16384 four-byte elements: a fresh block of 65536 bytes is within the reuse rule's slack.
constexpr int64_t reusable_count = 16384;

TEST(OpStepList, InPlaceOverOwnBuffer) {
    cell a, one;
    a.make_vector(FLOAT, reusable_count, false);
    static_cast<float*>(a.address())[2] = 3.0f;
    // If the reuse rule refused this buffer, the address check below would fail for a reason
    // unrelated to the operator.
    ASSERT_TRUE(a.can_reuse_buffer(FLOAT, reusable_count * 4));
    const void* before = a.address();
    one.set_int(1);
    bin_add(op_cx(), a, one, a, 0);
    EXPECT_EQ(a.address(), before);
    // The kernel is the only step: the INT scalar adds no conversion step to the list.
    EXPECT_EQ(op_cx().bin_steps.count, 1u);
    EXPECT_EQ(element<float>(a, 2), 4.0f);
    // Element 0 was never written, so this also relies on make_vector handing out zeroed elements:
    // 0 + 1 = 1.
    EXPECT_EQ(element<float>(a, 0), 1.0f);
    // A wider result cannot use the buffer: built aside and moved in.
    cell d;
    d.set_double(1);
    // The DOUBLE result needs 16384 * 8 = 131072 bytes, twice what the FLOAT buffer was made for.
    bin_add(op_cx(), a, d, a, 0);
    EXPECT_EQ(a.type(), DOUBLE);
    EXPECT_EQ(element<double>(a, 2), 5.0);
    EXPECT_FALSE(op_cx().op_temp.is_defined());
}

TEST(OpStepList, TemporaryOperandBufferTakenOver) {
    cell a, b, t;
    a.make_vector(LONG, reusable_count, false);
    static_cast<int32_t*>(a.address())[1] = 2;
    b.make_vector(FLOAT, reusable_count, false);
    static_cast<float*>(b.address())[1] = 0.5f;
    // Only a temporary may lose its buffer to the result. LONG and FLOAT are both 4 bytes wide, so
    // the converted sum fits where the LONG elements were.
    make_temp(a);
    const void* buffer = a.address();
    bin_add(op_cx(), a, b, t, 0);
    EXPECT_EQ(t.type(), FLOAT);
    EXPECT_EQ(t.address(), buffer);
    EXPECT_FALSE(a.is_defined());
    EXPECT_EQ(element<float>(t, 1), 2.5f);
}

TEST(OpStepList, SameTemporaryOnBothSides) {
    cell a, t;
    a.make_vector(FLOAT, reusable_count, false);
    static_cast<float*>(a.address())[3] = 2.0f;
    make_temp(a);
    // One cell is both operands, so it must be given up once, and only after both sides have been
    // read.
    bin_mul(op_cx(), a, a, t, 0);
    EXPECT_EQ(element<float>(t, 3), 4.0f);
    EXPECT_FALSE(a.is_defined());
}

TEST(OpStepList, ShorterOperandGivesShape) {
    cell a, b, t;
    fill_array<int16_t>(a, INT, {1, 2, 3, 4, 5});
    fill_array<int16_t>(b, INT, {10, 20, 30});
    bin_add(op_cx(), a, b, t, 0);
    EXPECT_EQ(t.n_elements(), 3);
    EXPECT_EQ(element<int16_t>(t, 2), 33);
}

TEST(OpStepList, DivisionByFloatScalarIsTrueDivision) {
    cell a, s, t;
    fill_array<double>(a, DOUBLE, {1e-300, 49.0});
    // The reciprocal of 1e-310 overflows to infinity, so multiplying by it would give infinity
    // where the true quotient is about 1e10.
    s.set_double(1e-310);
    bin_div(op_cx(), a, s, t, 0);
    EXPECT_EQ(element<double>(t, 0), 1e-300 / 1e-310);
    EXPECT_FALSE(std::isinf(element<double>(t, 0)));
    // 49.0 * (1 / 49.0) is just below 1 in double, so exact equality with 1.0 also rules out a
    // reciprocal.
    s.set_double(49.0);
    bin_div(op_cx(), a, s, t, 0);
    EXPECT_EQ(element<double>(t, 1), 1.0);
}

TEST(OpStepList, LogicalNotKeepsComparisonSubkind) {
    cell a, t;
    fill_array<uint8_t>(a, BYTE, {0, 1});
    a.flags |= c_data::SUBKIND_LOGICAL << c_data::SUBKIND_SHIFT;
    una_log_not(op_cx(), a, t);
    EXPECT_EQ(t.subkind(), c_data::SUBKIND_LOGICAL);
    EXPECT_EQ(element<uint8_t>(t, 0), 1);
    // The old subkind bits are cleared first, because OR alone would mix the two codes.
    a.flags = (a.flags & ~c_data::SUBKIND_MASK) | (c_data::SUBKIND_BOOLEAN << c_data::SUBKIND_SHIFT);
    una_log_not(op_cx(), a, t);
    EXPECT_EQ(t.subkind(), 0u);
}

TEST(OpStepList, StringArraysConcatenate) {
    cell a, b, c, t;
    fill_strings(a, {"a", "b"});
    c.set_string_cstr("c");
    bin_add(op_cx(), a, c, t, 0);
    ASSERT_EQ(t.n_elements(), 2);
    EXPECT_EQ(string_element(t, 0), "ac");
    EXPECT_EQ(string_element(t, 1), "bc");
    c.set_string_cstr("x");
    // With the scalar on the left its text comes first, so operand order survives the scalar and
    // array shapes.
    bin_add(op_cx(), c, a, t, 0);
    EXPECT_EQ(string_element(t, 1), "xb");
    fill_strings(b, {"c", "d", "e"});
    bin_add(op_cx(), a, b, t, 0);
    ASSERT_EQ(t.n_elements(), 2);
    EXPECT_EQ(string_element(t, 1), "bd");
}

TEST(OpStepList, LongStringArrayOnWorkers) {
    threads_guard eight(8);
    cell a, s, t;
    const int64_t n = 12000;
    a.make_vector(STRING, n, false);
    auto* e = static_cast<c_string<32>*>(a.address());
    for (int64_t i = 0; i < n; ++i) e[i].assign_cstr(std::to_string(i).c_str());
    // The long tail makes each joined text need a heap block, so the run covers allocation per
    // element and not just copying.
    s.set_string_cstr("-tail-text-long-enough-for-a-heap-block");
    bin_add(op_cx(), a, s, t, 0);
    EXPECT_EQ(string_element(t, 11999), "11999-tail-text-long-enough-for-a-heap-block");
}

}  // namespace
}  // namespace tl::test
