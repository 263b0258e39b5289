// The fused evaluator: the chains it takes give the operators' bits and leave the cells as the
// operators would (intermediates undefined, temporary operands consumed); the chains it leaves
// change nothing.
#include <cmath>
#include <limits>
#include <vector>

#include "core/type_table.h"
#include "exec/fused_conversions.h"
#include "exec/fused_functions.h"
#include "ops/bin_op_driver.h"
#include "ops/float_fn_slots.h"
#include "ops/fused_chain.h"
#include "ops/int_div_zero_flag.h"
#include "ops/una_op_driver.h"
#include "op_driver_test_util.h"

namespace tl::test {
namespace {

const float nan_f = std::numeric_limits<float>::quiet_NaN();
const float inf_f = std::numeric_limits<float>::infinity();

s_fused_chain two_steps(const s_fused_step& first, const s_fused_step& second) {
    s_fused_chain chain;
    chain.count = 2;
    chain.steps[0] = first;
    chain.steps[1] = second;
    return chain;
}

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
    s_fused_chain chain = two_steps({FUSE_MUL, OPID_NONE, &a, &s, &t1}, {FUSE_ADD, OPID_NONE, &t1, &b, &out});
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
    s_fused_chain chain = two_steps({FUSE_MUL, OPID_NONE, &a, &a, &t1}, {FUSE_DIV, OPID_NONE, &c, &t1, &out});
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
        int shape;  // 0 same, 1 other count, 2 strings, 3 intermediate not temporary, 4 fixed target, 5 complex
    };
    const s_case cases[] = {{"other count", 1},      {"strings", 2}, {"named intermediate", 3},
                            {"fixed-type target", 4}, {"complex", 5}};
    for (const s_case& c : cases) {
        SCOPED_TRACE(c.what);
        cell a, b, t1, out;
        if (c.shape == 5) {
            fill_array<float>(a, COMPLEX, {1, 2, 3, 4});
            fill_array<float>(b, COMPLEX, {1, 2, 3, 4});
        } else {
            fill_array<float>(a, FLOAT, {1, 2, 3});
            if (c.shape == 1) fill_array<float>(b, FLOAT, {1, 2});
            else if (c.shape == 2) fill_strings(b, {"1", "2", "3"});
            else fill_array<float>(b, FLOAT, {1, 2, 3});
        }
        if (c.shape != 3) make_temp(t1);
        out.set_float(9.0f);
        if (c.shape == 4) out.flags |= c_data::FIXTYPE;
        s_fused_chain chain =
            two_steps({FUSE_ADD, OPID_NONE, &a, &a, &t1}, {FUSE_SUB, OPID_NONE, &t1, &b, &out});
        EXPECT_EQ(fused_chain_run(op_cx(), chain), 0);
        EXPECT_TRUE(out.is_scalar());
        EXPECT_EQ(scalar_value<float>(out), 9.0f);
        out.flags &= ~c_data::FIXTYPE;
    }
}

// sqrt(a^2 + c^2)*half + sin(a): a tree of operators, ^ by an integer and functions, whose
// intermediates are each read once, gives the entries' bits, NaN payloads included.
TEST(FusedChain, FunctionsAndPowersMatchTheEntries) {
    const float nan_neg = -std::numeric_limits<float>::quiet_NaN();
    const std::initializer_list<float> av = {1.5f, -0.0f, nan_f, inf_f, 3e38f, 1e-45f, -7.0f, nan_neg, -2.5f, 0.0f};
    const std::initializer_list<float> cv = {0.0f, -0.0f, nan_neg, -inf_f, 3e38f, 2.0f, nan_f, nan_f, 0.1f, -0.0f};
    for (const int32_t type : {FLOAT, DOUBLE}) {
        SCOPED_TRACE(type);
        cell a, c, two, half;
        if (type == FLOAT) {
            fill_array<float>(a, FLOAT, av);
            fill_array<float>(c, FLOAT, cv);
            half.set_float(0.5f);
        } else {
            std::vector<double> ad(av.begin(), av.end()), cd(cv.begin(), cv.end());
            a.make_vector(DOUBLE, int64_t(ad.size()), false);
            c.make_vector(DOUBLE, int64_t(cd.size()), false);
            std::memcpy(a.address(), ad.data(), ad.size() * 8);
            std::memcpy(c.address(), cd.data(), cd.size() * 8);
            half.set_double(0.5);
        }
        two.set_int(2);
        cell e1, e2, e3, e4, e5, e6, expected;
        bin_pow(op_cx(), a, two, e1, 0);
        bin_pow(op_cx(), c, two, e2, 0);
        bin_add(op_cx(), e1, e2, e3, 0);
        una_sqrt(op_cx(), e3, e4, 0);
        bin_mul(op_cx(), e4, half, e5, 0);
        una_sin(op_cx(), a, e6, 0);
        bin_add(op_cx(), e5, e6, expected, 0);
        cell t[6], out;
        for (cell& x : t) make_temp(x);
        s_fused_chain chain;
        chain.count = 7;
        chain.steps[0] = {FUSE_POW, OPID_NONE, &a, &two, &t[0]};
        chain.steps[1] = {FUSE_POW, OPID_NONE, &c, &two, &t[1]};
        chain.steps[2] = {FUSE_ADD, OPID_NONE, &t[0], &t[1], &t[2]};
        chain.steps[3] = {FUSE_FN, OPID_SQRT, &t[2], nullptr, &t[3]};
        chain.steps[4] = {FUSE_MUL, OPID_NONE, &t[3], &half, &t[4]};
        chain.steps[5] = {FUSE_FN, OPID_SIN, &a, nullptr, &t[5]};
        chain.steps[6] = {FUSE_ADD, OPID_NONE, &t[4], &t[5], &out};
        ASSERT_EQ(fused_chain_run(op_cx(), chain), 7);
        ASSERT_EQ(out.type(), type);
        ASSERT_EQ(out.n_elements(), 10);
        const size_t bytes = type == FLOAT ? 40 : 80;
        EXPECT_EQ(std::memcmp(out.address(), expected.address(), bytes), 0);
        for (cell& x : t) EXPECT_TRUE(x.is_undef());
        EXPECT_TRUE(a.is_array());
        EXPECT_TRUE(two.is_scalar());
    }
}

// What is left: an intermediate read after the run, a function without its own kernels, ^ by a FLOAT,
// more running values than the blocks hold. Only a prefix whose intermediates are all read within
// it is taken.
TEST(FusedChain, LeavesRunsItCannotTake) {
    cell a, b, s, t1, t2, t3, t4, t5, out;
    fill_array<float>(a, FLOAT, {1, 2, 3});
    fill_array<float>(b, FLOAT, {4, 5, 6});
    s.set_float(2.0f);
    for (cell* x : {&t1, &t2, &t3, &t4, &t5}) make_temp(*x);
    out.set_float(9.0f);
    struct s_case {
        const char* what;
        int32_t count;
        s_fused_step steps[6];
        int32_t taken;
    };
    const s_case cases[] = {
        {"read after the run", 3,
         {{FUSE_MUL, OPID_NONE, &a, &s, &t1}, {FUSE_MUL, OPID_NONE, &b, &s, &t2}, {FUSE_SUB, OPID_NONE, &t2, &b, &out}},
         0},
        {"no kernel of its own", 2, {{FUSE_FN, OPID_NONE, &a, nullptr, &t1}, {FUSE_ADD, OPID_NONE, &t1, &b, &out}}, 0},
        {"not an element function", 2, {{FUSE_FN, OPID_NEG, &a, nullptr, &t1}, {FUSE_ADD, OPID_NONE, &t1, &b, &out}}, 0},
        {"float exponent", 2, {{FUSE_POW, OPID_NONE, &a, &s, &t1}, {FUSE_ADD, OPID_NONE, &t1, &b, &out}}, 0},
        {"scalar function operand", 2, {{FUSE_FN, OPID_SQRT, &s, nullptr, &t1}, {FUSE_ADD, OPID_NONE, &t1, &b, &out}}, 0},
        {"too many running values", 6,
         {{FUSE_FN, OPID_SQRT, &a, nullptr, &t1},
          {FUSE_FN, OPID_SQRT, &b, nullptr, &t2},
          {FUSE_FN, OPID_SIN, &a, nullptr, &t3},
          {FUSE_FN, OPID_SIN, &b, nullptr, &t4},
          {FUSE_FN, OPID_COS, &a, nullptr, &t5},
          {FUSE_ADD, OPID_NONE, &t4, &t5, &out}},
         0},
        {"prefix", 3,
         {{FUSE_FN, OPID_ABS, &a, nullptr, &t1}, {FUSE_MUL, OPID_NONE, &t1, &s, &t2}, {FUSE_ADD, OPID_NONE, &t1, &t2, &out}},
         2},
    };
    for (const s_case& c : cases) {
        SCOPED_TRACE(c.what);
        s_fused_chain chain;
        chain.count = c.count;
        for (int32_t k = 0; k < c.count; ++k) chain.steps[k] = c.steps[k];
        EXPECT_EQ(fused_chain_run(op_cx(), chain), c.taken);
        if (c.taken == 0) {
            EXPECT_TRUE(out.is_scalar());
            EXPECT_EQ(scalar_value<float>(out), 9.0f);
        } else {
            // ABS then * 2: the second step's value, the first consumed.
            EXPECT_TRUE(t1.is_undef());
            ASSERT_TRUE(t2.is_array());
            EXPECT_EQ(element<float>(t2, 2), 6.0f);
        }
        EXPECT_TRUE(a.is_array());
    }
}

// Scalars of other number types are converted as the operators convert them (a LONG that FLOAT
// rounds, a FLOAT in a DOUBLE run); a scalar that changes the result type promotes the run as
// the operator tables do.
TEST(FusedChain, ConvertsOtherScalarsAsTheOperators) {
    cell a, d, big, tenth, twice, t1, out, expected, e1;
    fill_array<float>(a, FLOAT, {1.5f, -3.0f, 0.0f, nan_f});
    fill_array<double>(d, DOUBLE, {1.5, -3.0, 0.0, 1e300});
    big.set_long(16777217);
    tenth.set_float(0.1f);
    twice.set_double(2.0);
    bin_add(op_cx(), a, big, e1, 0);
    bin_mul(op_cx(), e1, tenth, expected, 0);
    make_temp(t1);
    s_fused_chain chain = two_steps({FUSE_ADD, OPID_NONE, &a, &big, &t1}, {FUSE_MUL, OPID_NONE, &t1, &tenth, &out});
    ASSERT_EQ(fused_chain_run(op_cx(), chain), 2);
    ASSERT_EQ(out.type(), FLOAT);
    EXPECT_EQ(std::memcmp(out.address(), expected.address(), 16), 0);
    cell e2, expected2, t2, out2;
    bin_mul(op_cx(), tenth, d, e2, 0);
    bin_sub(op_cx(), e2, big, expected2, 0);
    make_temp(t2);
    chain = two_steps({FUSE_MUL, OPID_NONE, &tenth, &d, &t2}, {FUSE_SUB, OPID_NONE, &t2, &big, &out2});
    ASSERT_EQ(fused_chain_run(op_cx(), chain), 2);
    ASSERT_EQ(out2.type(), DOUBLE);
    EXPECT_EQ(std::memcmp(out2.address(), expected2.address(), 32), 0);
    cell t3, out3, e3, expected3;
    make_temp(t3);
    out3.set_float(9.0f);
    bin_mul(op_cx(), a, twice, e3, 0);
    bin_add(op_cx(), e3, tenth, expected3, 0);
    chain = two_steps({FUSE_MUL, OPID_NONE, &a, &twice, &t3}, {FUSE_ADD, OPID_NONE, &t3, &tenth, &out3});
    EXPECT_EQ(fused_chain_run(op_cx(), chain), 2);
    ASSERT_EQ(out3.type(), DOUBLE);
    EXPECT_EQ(std::memcmp(out3.address(), expected3.address(), 32), 0);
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
    s_fused_chain chain = two_steps({FUSE_MUL, OPID_NONE, &a, &two, &t1}, {FUSE_SUB, OPID_NONE, &t1, &one, &out});
    ASSERT_EQ(fused_chain_run(op_cx(), chain), 2);
    int64_t wrong = 0;
    for (int64_t i = 0; i < n; ++i) {
        const float want = x[i] * 2.0f - 1.0f;
        wrong += std::memcmp(&want, static_cast<float*>(out.address()) + i, 4) != 0;
    }
    EXPECT_EQ(wrong, 0);
}

// An array of `type` holding the values converted as the conversions convert them.
void fill_converted(c_data& cell, int32_t type, const std::vector<double>& values) {
    cell.make_vector(type, int64_t(values.size()), false);
    convert_elements(int64_t(values.size()), DOUBLE, values.data(), type, cell.address());
}

bool same_bits(const c_data& a, const c_data& b) {
    if (a.type() != b.type() || a.n_elements() != b.n_elements() || !a.is_array() || !b.is_array()) return false;
    return std::memcmp(a.address(), b.address(), size_t(a.n_elements() * type_size(a.type()))) == 0;
}

// The function or conversion through its unfused entry, as its routine runs it.
void unfused_fn(const s_fused_fn& fn, c_data& x, c_data& result) {
    switch (fn.form) {
        case FUSED_FN_TABLE: {
            const s_una_op_desc desc{"fn", OPID_NONE, fn.table, false};
            una_driver(op_cx(), desc, x, result, 0);
            return;
        }
        case FUSED_FN_SLOT:
            float_fn_slots.una_float_f4 = fn.f4;
            float_fn_slots.una_float_f8 = fn.f8;
            una_float_fn(op_cx(), x, result, 0);
            return;
        case FUSED_FN_ROUND:
            float_fn_slots.round_long_f4 = fn.f4;
            float_fn_slots.round_long_f8 = fn.f8;
            una_round_long(op_cx(), x, result, 0);
            return;
        case FUSED_FN_LOG2: {
            una_alog(op_cx(), x, result, 0);
            cell factor;
            if (result.type() == DOUBLE) factor.set_double(fn.scale_f8);
            else factor.set_float(fn.scale_f4);
            bin_mul(op_cx(), result, factor, result, 1);
            return;
        }
        default:
            result.make_vector(fn.to, x.n_elements(), false);
            convert_elements(x.n_elements(), x.type(), x.address(), fn.to, result.address());
    }
}

float other_f4(float x) { return x + 1.0f; }
double other_f8(double x) { return x + 1.0; }

// Every registered function and conversion, then * 2: the bits and type of its entry followed by
// the operator, NaN, infinities, poles and values outside the domain included. The run reads its
// own element functions, not whatever the slots hold.
TEST(FusedChain, EveryRegisteredFunctionMatchesItsEntry) {
    const std::vector<double> values = {0.5,  -0.5, 2.0,  -3.0, 0.0,    -0.0, 1.0,     -1.0,  std::nan(""),
                                        1e30, -2.5, 88.0, 1e-40, 710.0, 2.5,  -1e300,  7e4,   -inf_f, inf_f};
    std::vector<const s_fused_function*> entries;
    for (int32_t i = 0; i < fused_function_count; ++i) entries.push_back(&fused_functions[i]);
    for (int32_t i = 0; i < fused_conversion_count; ++i) entries.push_back(&fused_conversions[i]);
    ASSERT_GE(entries.size(), size_t(30));
    for (size_t e = 0; e < entries.size(); ++e) {
        const s_fused_fn& fn = entries[e]->fn;
        for (const int32_t type : {FLOAT, DOUBLE, LONG}) {
            SCOPED_TRACE(testing::Message() << "entry " << e << " form " << fn.form << " type " << type);
            cell a, two, e1, expected;
            fill_converted(a, type, values);
            two.set_byte(2);
            unfused_fn(fn, a, e1);
            bin_mul(op_cx(), e1, two, expected, 0);
            float_fn_slots.una_float_f4 = float_fn_slots.round_long_f4 = &other_f4;
            float_fn_slots.una_float_f8 = float_fn_slots.round_long_f8 = &other_f8;
            cell t1, out;
            make_temp(t1);
            s_fused_step first{FUSE_FN, OPID_NONE, &a, nullptr, &t1, &fn};
            s_fused_chain chain = two_steps(first, {FUSE_MUL, OPID_NONE, &t1, &two, &out});
            const int32_t taken = fused_chain_run(op_cx(), chain);
            // Complex results (CONJ of a real) and integers through the rounding entries (copies)
            // are left to the entries.
            if (!fused_type(e1.type()) || (type == LONG && fn.form == FUSED_FN_ROUND)) {
                EXPECT_EQ(taken, 0);
                continue;
            }
            ASSERT_EQ(taken, 2);
            EXPECT_TRUE(same_bits(out, expected));
            EXPECT_TRUE(t1.is_undef());
        }
    }
}

// Integer arrays of every width: + - * / by the operators' kernels, with their wrap, their
// division by zero (noted as the operator notes it) and scalars of other types promoting as the
// tables say.
TEST(FusedChain, IntegerRunsMatchTheOperators) {
    const std::vector<double> av = {0, 1, -1, 127, 255, 32767, -32768, 65535, 2147483647, -2147483648.0, 4e9, 9e18, 77, -5};
    const std::vector<double> bv = {3, 0, 7, 129, 255, 2, -2, 65535, 2147483647, 1, 5e9, 9e18, -77, 0};
    enum { MUL_ADD, SUB_DIV, DIV_SUB, MUL_FLOAT, DIV_DOUBLE };
    struct s_case {
        const char* what;
        int kind;
    };
    const s_case cases[] = {{"a*s + b", MUL_ADD},
                            {"(a - b) / b", SUB_DIV},
                            {"s / b - a", DIV_SUB},
                            {"a*2.5 + b", MUL_FLOAT},
                            {"a / b * 0.5d", DIV_DOUBLE}};
    for (const int32_t type : {BYTE, INT, UINT, LONG, ULONG, LONG64, ULONG64}) {
        for (const s_case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " type " << type);
            cell a, b, s, f, d, e1, expected;
            fill_converted(a, type, av);
            fill_converted(b, type, bv);
            s.set_int(1000);
            f.set_float(2.5f);
            d.set_double(0.5);
            s_fused_step first, second;
            cell t1, out;
            make_temp(t1);
            int_div_zero_flag.divide.store(0);
            switch (c.kind) {
                case MUL_ADD:
                    bin_mul(op_cx(), a, s, e1, 0);
                    bin_add(op_cx(), e1, b, expected, 0);
                    first = {FUSE_MUL, OPID_NONE, &a, &s, &t1};
                    second = {FUSE_ADD, OPID_NONE, &t1, &b, &out};
                    break;
                case SUB_DIV:
                    bin_sub(op_cx(), a, b, e1, 0);
                    bin_div(op_cx(), e1, b, expected, 0);
                    first = {FUSE_SUB, OPID_NONE, &a, &b, &t1};
                    second = {FUSE_DIV, OPID_NONE, &t1, &b, &out};
                    break;
                case DIV_SUB:
                    bin_div(op_cx(), s, b, e1, 0);
                    bin_sub(op_cx(), e1, a, expected, 0);
                    first = {FUSE_DIV, OPID_NONE, &s, &b, &t1};
                    second = {FUSE_SUB, OPID_NONE, &t1, &a, &out};
                    break;
                case MUL_FLOAT:
                    bin_mul(op_cx(), a, f, e1, 0);
                    bin_add(op_cx(), e1, b, expected, 0);
                    first = {FUSE_MUL, OPID_NONE, &a, &f, &t1};
                    second = {FUSE_ADD, OPID_NONE, &t1, &b, &out};
                    break;
                default:
                    bin_div(op_cx(), a, b, e1, 0);
                    bin_mul(op_cx(), e1, d, expected, 0);
                    first = {FUSE_DIV, OPID_NONE, &a, &b, &t1};
                    second = {FUSE_MUL, OPID_NONE, &t1, &d, &out};
            }
            const int32_t noted = int_div_zero_flag.divide.exchange(0);
            s_fused_chain chain = two_steps(first, second);
            ASSERT_EQ(fused_chain_run(op_cx(), chain), 2);
            EXPECT_TRUE(same_bits(out, expected));
            EXPECT_EQ(int_div_zero_flag.divide.exchange(0), noted);
        }
    }
}

// Arrays of different types in one run and conversions between its steps: FIX of a FLOAT run
// added to a LONG array, an INT array plus a DOUBLE array, FLOAT of a LONG64 array divided by a
// BYTE array; each promotes as the operator tables say.
TEST(FusedChain, MixedTypesPromoteAsTheTables) {
    const std::vector<double> v = {1.5, -2.5, 40000.7, -1e10, 0.0, 3.0, std::nan(""), 65535.0};
    const s_fused_fn fix_fn{FUSED_FN_CONVERT, nullptr, nullptr, nullptr, INT};
    const s_fused_fn float_fn{FUSED_FN_CONVERT, nullptr, nullptr, nullptr, FLOAT};
    cell f, l, i, d, q, by, e1, e2, e3, expected;
    fill_converted(f, FLOAT, v);
    fill_converted(l, LONG, v);
    fill_converted(i, INT, v);
    fill_converted(d, DOUBLE, v);
    fill_converted(q, LONG64, v);
    fill_converted(by, BYTE, v);
    struct s_case {
        const char* what;
        const s_fused_fn* fn;
        c_data* first;
        e_fused_op op;
        c_data* other;
    };
    const s_case cases[] = {{"fix(f) + l", &fix_fn, &f, FUSE_ADD, &l},
                            {"float(q) / by", &float_fn, &q, FUSE_DIV, &by},
                            {"fix(d) - f", &fix_fn, &d, FUSE_SUB, &f}};
    for (const s_case& c : cases) {
        SCOPED_TRACE(c.what);
        cell converted, want, t1, out;
        unfused_fn(*c.fn, *c.first, converted);
        if (c.op == FUSE_ADD) bin_add(op_cx(), converted, *c.other, want, 0);
        else if (c.op == FUSE_DIV) bin_div(op_cx(), converted, *c.other, want, 0);
        else bin_sub(op_cx(), converted, *c.other, want, 0);
        make_temp(t1);
        s_fused_chain chain =
            two_steps({FUSE_FN, OPID_NONE, c.first, nullptr, &t1, c.fn}, {c.op, OPID_NONE, &t1, c.other, &out});
        ASSERT_EQ(fused_chain_run(op_cx(), chain), 2);
        EXPECT_TRUE(same_bits(out, want));
    }
    cell t2, out2;
    make_temp(t2);
    bin_add(op_cx(), i, d, e1, 0);
    bin_mul(op_cx(), e1, i, expected, 0);
    s_fused_chain chain = two_steps({FUSE_ADD, OPID_NONE, &i, &d, &t2}, {FUSE_MUL, OPID_NONE, &t2, &i, &out2});
    ASSERT_EQ(fused_chain_run(op_cx(), chain), 2);
    ASSERT_EQ(out2.type(), DOUBLE);
    EXPECT_TRUE(same_bits(out2, expected));
}

}  // namespace
}  // namespace tl::test
