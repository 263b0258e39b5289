// The fused evaluator: the chains it takes give the operators' bits and leave the cells as the
// operators would (intermediates undefined, temporary operands consumed); the chains it leaves
// change nothing.
#include <cmath>
#include <limits>
#include <vector>

#include "ops/bin_op_driver.h"
#include "ops/fused_chain.h"
#include "op_driver_test_util.h"

namespace tl::test {
namespace {

const float nan_f = std::numeric_limits<float>::quiet_NaN();
const float inf_f = std::numeric_limits<float>::infinity();

// a * s + b step by step through the operator entries, then the same chain fused.
TEST(FusedChain, MatchesTheOperatorsBitForBit) {
    const std::initializer_list<float> av = {1.5f, -0.0f, nan_f, inf_f, 3e38f, 1e-45f, 7.0f, -2.5f};
    const std::initializer_list<float> bv = {0.0f, -0.0f, 1.0f, -inf_f, 3e38f, 2.0f, nan_f, 0.1f};
    cell a, b, s, t, expected;
    fill_array<float>(a, FLOAT, av);
    fill_array<float>(b, FLOAT, bv);
    s.set_float(3.0f);
    bin_mul(op_cx(), a, s, t, 0);
    bin_add(op_cx(), t, b, expected, 0);
    cell t1, out;
    make_temp(t1);
    s_fused_chain chain;
    chain.count = 2;
    chain.first_left = &a;
    chain.first_right = &s;
    chain.ops[0] = FUSE_MUL;
    chain.results[0] = &t1;
    chain.ops[1] = FUSE_ADD;
    chain.others[1] = &b;
    chain.chain_left[1] = true;
    chain.results[1] = &out;
    ASSERT_EQ(fused_chain_run(op_cx(), chain), 2);
    ASSERT_TRUE(out.is_array());
    ASSERT_EQ(out.type(), FLOAT);
    ASSERT_EQ(out.n_elements(), 8);
    for (int64_t i = 0; i < 8; ++i)
        EXPECT_EQ(std::memcmp(static_cast<float*>(out.address()) + i, static_cast<float*>(expected.address()) + i, 4), 0)
            << i;
    EXPECT_TRUE(t1.is_undef());
    EXPECT_TRUE(a.is_array());  // named operands stay
}

// A temporary operand lends its buffer and is consumed; the other side of a step can be the
// chain's value (others[k] op value).
TEST(FusedChain, ConsumesTemporaryOperands) {
    cell a, c, t1, out;
    fill_array<double>(a, DOUBLE, {1, 2, 3, 4});
    fill_array<double>(c, DOUBLE, {8, 8, 8, 8});
    make_temp(a);
    make_temp(t1);
    s_fused_chain chain;
    chain.count = 2;
    chain.first_left = &a;
    chain.first_right = &a;
    chain.ops[0] = FUSE_MUL;
    chain.results[0] = &t1;
    chain.ops[1] = FUSE_DIV;
    chain.others[1] = &c;
    chain.chain_left[1] = false;
    chain.results[1] = &out;
    ASSERT_EQ(fused_chain_run(op_cx(), chain), 2);
    EXPECT_TRUE(a.is_undef());
    EXPECT_TRUE(t1.is_undef());
    EXPECT_TRUE(c.is_array());
    const double want[] = {8.0, 2.0, 8.0 / 9.0, 0.5};
    for (int64_t i = 0; i < 4; ++i) EXPECT_EQ(element<double>(out, i), want[i]) << i;
}

// What is left to the operators: nothing is changed and 0 is returned.
TEST(FusedChain, LeavesWhatItCannotTake) {
    struct s_case {
        const char* what;
        int shape;  // 0 same, 1 other count, 2 other type, 3 intermediate not temporary, 4 fixed target, 5 int
    };
    const s_case cases[] = {{"other count", 1},      {"other type", 2}, {"named intermediate", 3},
                            {"fixed-type target", 4}, {"integers", 5}};
    for (const s_case& c : cases) {
        SCOPED_TRACE(c.what);
        cell a, b, t1, out;
        if (c.shape == 5) {
            fill_array<int32_t>(a, LONG, {1, 2, 3});
            fill_array<int32_t>(b, LONG, {1, 2, 3});
        } else {
            fill_array<float>(a, FLOAT, {1, 2, 3});
            if (c.shape == 1) fill_array<float>(b, FLOAT, {1, 2});
            else if (c.shape == 2) fill_array<double>(b, DOUBLE, {1, 2, 3});
            else fill_array<float>(b, FLOAT, {1, 2, 3});
        }
        if (c.shape != 3) make_temp(t1);
        out.set_float(9.0f);
        if (c.shape == 4) out.flags |= c_data::FIXTYPE;
        s_fused_chain chain;
        chain.count = 2;
        chain.first_left = &a;
        chain.first_right = &a;
        chain.ops[0] = FUSE_ADD;
        chain.results[0] = &t1;
        chain.ops[1] = FUSE_SUB;
        chain.others[1] = &b;
        chain.chain_left[1] = true;
        chain.results[1] = &out;
        EXPECT_EQ(fused_chain_run(op_cx(), chain), 0);
        EXPECT_TRUE(out.is_scalar());
        EXPECT_EQ(scalar_value<float>(out), 9.0f);
        out.flags &= ~c_data::FIXTYPE;
    }
}

// Long arrays run over the pool in blocks; the result is the same element by element.
TEST(FusedChain, LongArraysInParts) {
    const int64_t n = 300001;
    cell a, t1, out;
    a.make_vector(FLOAT, n, false);
    auto* x = static_cast<float*>(a.address());
    for (int64_t i = 0; i < n; ++i) x[i] = float(i) / 7.0f - 100.0f;
    cell two, one;
    two.set_float(2.0f);
    one.set_float(1.0f);
    make_temp(t1);
    s_fused_chain chain;
    chain.count = 2;
    chain.first_left = &a;
    chain.first_right = &two;
    chain.ops[0] = FUSE_MUL;
    chain.results[0] = &t1;
    chain.ops[1] = FUSE_SUB;
    chain.others[1] = &one;
    chain.chain_left[1] = true;
    chain.results[1] = &out;
    ASSERT_EQ(fused_chain_run(op_cx(), chain), 2);
    int64_t wrong = 0;
    for (int64_t i = 0; i < n; ++i) {
        const float want = x[i] * 2.0f - 1.0f;
        wrong += std::memcmp(&want, static_cast<float*>(out.address()) + i, 4) != 0;
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace tl::test
