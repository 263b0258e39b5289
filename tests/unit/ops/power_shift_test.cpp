// ^, ISHFT, three-way compare, the two-argument float functions, scalar STRING + and the
// ordered binary operators on cells.
#include <bit>
#include <cfenv>
#include <cmath>
#include <limits>

#include "ops/bin_op_driver.h"
#include "ops/float_fn_slots.h"
#include "ops/int_div_zero_flag.h"
#include "op_driver_test_util.h"

namespace tl::test {
namespace {

// Drives the operators through whole cells: a test sets its operands, calls a bin_ function and
// checks the type and value of the result cell, or uses error_of where a pair of types is refused.
// Cells are reused from step to step, so an operand that is not set again keeps its last value.
// Some tests also depend on state outside the cells, namely the floating-point exception flags,
// float_fn_slots and int_div_zero_flag, which they clear or fill before the calls concerned.
TEST(OpPower, ScalarResults) {
    cell a, b, t;
    a.set_int(2);
    b.set_int(10);
    bin_pow(op_cx(), a, b, t, 0);
    EXPECT_EQ(t.type(), INT);
    EXPECT_EQ(scalar_value<int16_t>(t), 1024);
    a.set_byte(2);
    b.set_int(8);
    bin_pow(op_cx(), a, b, t, 0);
    EXPECT_EQ(t.type(), BYTE);
    // The result keeps the BYTE type of the base, not the INT of the exponent, so 2^8 = 256 wraps
    // to 0.
    EXPECT_EQ(scalar_value<uint8_t>(t), 0);
    a.set_int(2);
    b.set_float(0.5f);
    bin_pow(op_cx(), a, b, t, 0);
    EXPECT_EQ(t.type(), FLOAT);
    EXPECT_NEAR(scalar_value<float>(t), 1.41421356f, 1e-6);
    a.set_int(-1);
    b.set_int(-3);
    bin_pow(op_cx(), a, b, t, 0);
    // A base of -1 has an exact integer reciprocal: (-1)^3 is -1, and 1 / -1 is -1.
    EXPECT_EQ(scalar_value<int16_t>(t), -1);
    a.set_long(2);
    b.set_int(31);
    bin_pow(op_cx(), a, b, t, 0);
    EXPECT_EQ(scalar_value<int32_t>(t), std::numeric_limits<int32_t>::min());
    a.set_float(2);
    b.set_int(-1);
    bin_pow(op_cx(), a, b, t, 0);
    EXPECT_EQ(scalar_value<float>(t), 0.5f);
    a.set_string_cstr("2");
    b.set_int(3);
    bin_pow(op_cx(), a, b, t, 0);
    EXPECT_EQ(t.type(), FLOAT);
    EXPECT_EQ(scalar_value<float>(t), 8.0f);
}

// x^0 is 1 for a zero base and any other, for every zero exponent type, on every path: two
// scalars, array base, array exponent, both arrays.
TEST(OpPower, ZeroExponentOfEveryTypeGivesOneOnEveryPath) {
    const int32_t bases[] = {BYTE, SBYTE, UINT, INT, ULONG, LONG, ULONG64, LONG64, FLOAT, DOUBLE, COMPLEX, DCOMPLEX};
    const int32_t exponents[] = {BYTE, INT, ULONG, LONG64, FLOAT, DOUBLE, COMPLEX, DCOMPLEX};
    for (int32_t bt : bases)
        for (int32_t et : exponents)
            for (const double base_value : {0.0, 3.0}) {
                const double want = 1.0;
                cell base, zero_exp, t, bases_arr, exps_arr, ta, te, tb;
                base.set_scalar_zero(bt);
                convert_element(DOUBLE, &base_value, bt, base.address());
                zero_exp.set_scalar_zero(et);
                bin_pow(op_cx(), base, zero_exp, t, 0);
                double got;
                convert_element(t.type(), t.address(), DOUBLE, &got);
                EXPECT_EQ(got, want) << "scalars " << bt << " " << et << " base " << base_value;
                bases_arr.make_vector(bt, 3, false);
                for (int64_t i = 0; i < 3; ++i)
                    convert_element(DOUBLE, &base_value, bt,
                                    static_cast<char*>(bases_arr.address()) + i * type_table[bt].size);
                bin_pow(op_cx(), bases_arr, zero_exp, ta, 0);
                // The exponents are never filled in: the expected 1 for base 3 relies on
                // make_vector delivering zeros here.
                exps_arr.make_vector(et, 3, false);
                bin_pow(op_cx(), base, exps_arr, te, 0);
                bin_pow(op_cx(), bases_arr, exps_arr, tb, 0);
                for (int64_t i = 0; i < 3; ++i)
                    for (const c_data* r : {&ta, &te, &tb}) {
                        // Elements are found by the result's own type size, which can differ from
                        // that of the base: an INT base with a FLOAT exponent gives FLOAT.
                        convert_element(r->type(), static_cast<const char*>(r->address()) + i * type_table[r->type()].size,
                                        DOUBLE, &got);
                        EXPECT_EQ(got, want) << (r == &ta ? "array base " : r == &te ? "array exponent " : "arrays ")
                                             << bt << " " << et << " base " << base_value;
                    }
            }
}

// 0.0 to a negative exponent that is not whole is +Inf with the division-by-zero condition, on
// every path; a positive one that is not whole gives the base itself (-0.0 kept) and raises nothing.
TEST(OpPower, ZeroToANegativeFractionIsInfinityOnEveryPath) {
    constexpr float inf_f = std::numeric_limits<float>::infinity();
    constexpr double inf_d = std::numeric_limits<double>::infinity();
    cell a, b, t, arr, ta, exps, te;
    std::feclearexcept(FE_ALL_EXCEPT);
    a.set_float(0.0f);
    b.set_float(-0.5f);
    bin_pow(op_cx(), a, b, t, 0);
    EXPECT_EQ(t.type(), FLOAT);
    EXPECT_EQ(scalar_value<float>(t), inf_f);
    EXPECT_NE(std::fetestexcept(FE_DIVBYZERO), 0);
    // Cleared again so that the check after the arrays cannot pass on the flag left by the FLOAT
    // scalar. That later check covers the DOUBLE scalar and both array calls together.
    std::feclearexcept(FE_ALL_EXCEPT);
    a.set_double(0.0);
    b.set_double(-0.5);
    bin_pow(op_cx(), a, b, t, 0);
    EXPECT_EQ(t.type(), DOUBLE);
    EXPECT_EQ(scalar_value<double>(t), inf_d);
    fill_array<double>(arr, DOUBLE, {0.0, -0.0, 4.0});
    bin_pow(op_cx(), arr, b, ta, 0);
    EXPECT_EQ(element<double>(ta, 0), inf_d);
    EXPECT_EQ(element<double>(ta, 1), inf_d);
    EXPECT_EQ(element<double>(ta, 2), 0.5);
    fill_array<float>(exps, FLOAT, {-0.5f, -2.5f, 0.5f});
    a.set_int(0);
    bin_pow(op_cx(), a, exps, te, 0);
    EXPECT_EQ(te.type(), FLOAT);
    EXPECT_EQ(element<float>(te, 0), inf_f);
    EXPECT_EQ(element<float>(te, 1), inf_f);
    EXPECT_EQ(std::bit_cast<uint32_t>(element<float>(te, 2)), 0u);
    EXPECT_NE(std::fetestexcept(FE_DIVBYZERO), 0);
    std::feclearexcept(FE_ALL_EXCEPT);
    fill_array<double>(arr, DOUBLE, {0.0, -0.0});
    b.set_double(0.5);
    bin_pow(op_cx(), arr, b, ta, 0);
    EXPECT_EQ(std::bit_cast<uint64_t>(element<double>(ta, 0)), 0u);
    // std::pow gives +0 for -0.0 to the power 0.5, so this result has to come from returning the
    // base.
    EXPECT_TRUE(std::signbit(element<double>(ta, 1)) && element<double>(ta, 1) == 0);
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0);
    std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(OpPower, IntegerZeroBase) {
    cell a, b, t;
    a.set_int(0);
    b.set_int(-2);
    bin_pow(op_cx(), a, b, t, 0);
    EXPECT_EQ(t.type(), INT);
    // No reciprocal of zero is taken for integers: 0^-2 is 0, while 0^0 below is 1.
    EXPECT_EQ(scalar_value<int16_t>(t), 0);
    a.set_long(0);
    b.set_long(0);
    bin_pow(op_cx(), a, b, t, 0);
    EXPECT_EQ(t.type(), LONG);
    EXPECT_EQ(scalar_value<int32_t>(t), 1);
    a.set_int(5);
    b.set_int(0);
    bin_pow(op_cx(), a, b, t, 0);
    EXPECT_EQ(scalar_value<int16_t>(t), 1);
}

TEST(OpShift, IshftCases) {
    struct row {
        int32_t type;
        int64_t value;
        int32_t count;
        int64_t want;
    };
    // The count wraps at 32 for BYTE and LONG and at 64 for LONG64: 33 shifts by 1 and 64 by 0,
    // but 8 moves the bit out of a BYTE. A negative count shifts right, so -33 acts as -1. Signed
    // values keep their sign, -8 to -4, while BYTE 248 gives 124. BYTE 200 shifted left by 1 is
    // 400, cut to 144.
    const row rows[] = {{LONG, 1, 33, 2},     {BYTE, 1, 8, 0},      {BYTE, 1, 33, 2},   {LONG64, 1, 64, 1},
                        {INT, -8, -1, -4},    {BYTE, 248, -1, 124}, {LONG, -8, -33, -4},
                        {LONG, 1, 31, INT32_MIN}, {BYTE, 200, 1, 144}};
    for (const row& w : rows) {
        cell v, n, t;
        v.set_scalar_zero(w.type);
        convert_element(LONG64, &w.value, w.type, v.address());
        n.set_long(w.count);
        bin_ishft(op_cx(), v, n, t);
        EXPECT_EQ(t.type(), w.type);
        int64_t got;
        convert_element(t.type(), t.address(), LONG64, &got);
        EXPECT_EQ(got, w.want) << w.type << " " << w.value << " " << w.count;
    }
    cell v, n, t;
    v.set_int(1);
    n.set_float(2.9f);
    bin_ishft(op_cx(), v, n, t);
    // The count is truncated, not rounded: 2.9 becomes 2, and 1 shifted by 2 is 4.
    EXPECT_EQ(scalar_value<int16_t>(t), 4);
    n.set_string_cstr("3");
    bin_ishft(op_cx(), v, n, t);
    EXPECT_EQ(scalar_value<int16_t>(t), 8);
    v.set_float(1.5f);
    // Only the count is converted to an integer; a FLOAT as the value to shift is refused.
    EXPECT_EQ(error_of([&] { bin_ishft(op_cx(), v, n, t); }).first, E_INVTYPES);
}

TEST(OpShift, ThreeWayCompare) {
    cell a, b, t;
    a.set_string_cstr("abc");
    b.set_string_cstr("abd");
    bin_compare(op_cx(), a, b, t);
    EXPECT_EQ(t.type(), INT);
    EXPECT_EQ(scalar_value<int16_t>(t), -1);
    a.set_string_cstr("ab");
    b.set_string_cstr("abc");
    bin_compare(op_cx(), a, b, t);
    EXPECT_EQ(scalar_value<int16_t>(t), -1);
    a.set_int(3);
    b.set_float(2.5f);
    bin_compare(op_cx(), a, b, t);
    EXPECT_EQ(scalar_value<int16_t>(t), 1);
    a.set_float(std::numeric_limits<float>::quiet_NaN());
    bin_compare(op_cx(), a, b, t);
    // NaN is neither less nor greater than 2.5, so the answer is 0, the same as for equal values.
    EXPECT_EQ(scalar_value<int16_t>(t), 0);
    a.set_byte(255);
    b.set_sbyte(-1);
    bin_compare(op_cx(), a, b, t);
    // The pair compares as BYTE, where -1 becomes 255; comparing the signed values would give 1.
    EXPECT_EQ(scalar_value<int16_t>(t), 0);
    cell arr;
    fill_array<int16_t>(arr, INT, {1, 2, 3});
    b.set_int(2);
    bin_compare(op_cx(), arr, b, t);
    EXPECT_EQ(element<int16_t>(t, 0), -1);
    EXPECT_EQ(element<int16_t>(t, 2), 1);
}

TEST(OpConcat, ScalarForms) {
    cell s, x, t;
    s.set_string_cstr("ab");
    // s is both operands and the destination, so its old text must be read in full before it is
    // replaced.
    bin_add(op_cx(), s, s, s, 0);
    EXPECT_EQ(string_value(s), "abab");
    x.set_string_cstr("fix");
    t.set_string_cstr("pre");
    // Here the destination is the right operand: its text has to end up behind the left one, not
    // be overwritten by it.
    bin_add(op_cx(), t, x, x, 0);
    EXPECT_EQ(string_value(x), "prefix");
    cell e;
    e.set_string_cstr("");
    bin_add(op_cx(), e, x, x, 0);
    EXPECT_EQ(string_value(x), "prefix");
    cell r;
    bin_add(op_cx(), s, x, r, 0);
    EXPECT_EQ(string_value(r), "ababprefix");
    EXPECT_EQ(string_value(s), "abab");
    // Growing past the inside form.
    for (int i = 0; i < 5; ++i) bin_add(op_cx(), s, x, s, 0);
    EXPECT_EQ(string_value(s).size(), 4u + 5u * 6u);
}

TEST(OpFloatFn, SlotsAndTypes) {
    // bin_float_fn reaches its functions through these global slots, so they are set before the
    // first call. The complex ones just return their first argument, as only the result type is
    // checked for COMPLEX.
    float_fn_slots.bin_float_f4 = [](float y, float x) { return std::atan2(y, x); };
    float_fn_slots.bin_float_f8 = [](double y, double x) { return std::atan2(y, x); };
    float_fn_slots.bin_float_c4 = [](s_complex a, s_complex) { return a; };
    float_fn_slots.bin_float_c8 = [](s_dcomplex a, s_dcomplex) { return a; };
    cell a, b, t;
    a.set_int(1);
    b.set_int(1);
    bin_float_fn(op_cx(), a, b, t);
    EXPECT_EQ(t.type(), FLOAT);
    EXPECT_NEAR(scalar_value<float>(t), 0.785398f, 1e-6);
    a.set_double(1);
    bin_float_fn(op_cx(), a, b, t);
    EXPECT_EQ(t.type(), DOUBLE);
    a.set_string_cstr("2");
    b.set_complex(1, 0);
    // The order of the operands matters: STRING with COMPLEX is refused, yet COMPLEX with STRING
    // is accepted just below.
    auto e = error_of([&] { bin_float_fn(op_cx(), a, b, t); });
    EXPECT_EQ(e.second, "invalid types: STRING - COMPLEX");
    bin_float_fn(op_cx(), b, a, t);
    EXPECT_EQ(t.type(), COMPLEX);
    cell i;
    i.set_int(1);
    EXPECT_EQ(error_of([&] { bin_real_fn(op_cx(), b, i, t); }).first, E_INVTYPES);
}

TEST(OpOrdered, ModMinMaxXorComparisons) {
    cell a, b, t;
    int_div_zero_flag.mod = 0;
    a.set_int(7);
    b.set_int(0);
    bin_mod(op_cx(), a, b, t, 0);
    // INT modulo 0 gives 0 and records the event in the flag instead of trapping.
    EXPECT_EQ(scalar_value<int16_t>(t), 0);
    EXPECT_EQ(int_div_zero_flag.mod.load(), 1);
    a.set_int(-7);
    b.set_int(3);
    bin_mod(op_cx(), a, b, t, 0);
    // The remainder takes the sign of the left operand: -7 = 3 * -2 - 1.
    EXPECT_EQ(scalar_value<int16_t>(t), -1);
    a.set_long(std::numeric_limits<int32_t>::min());
    b.set_long(-1);
    bin_mod(op_cx(), a, b, t, 0);
    // In C++ this remainder is undefined because the quotient 2^31 does not fit in a LONG, so the
    // operator needs its own answer for this pair.
    EXPECT_EQ(scalar_value<int32_t>(t), 0);
    a.set_float(0.0f);
    b.set_float(-0.0f);
    bin_min(op_cx(), a, b, t, 0);
    EXPECT_TRUE(std::signbit(scalar_value<float>(t)));
    a.set_complex(3, 4);
    b.set_complex(0, 5);
    bin_le(op_cx(), a, b, t, 0);
    // Complex values are ordered by magnitude: |3+4i| = 5 and |5i| = 5, so <= holds. Comparing the
    // real parts would give 0.
    EXPECT_EQ(scalar_value<uint8_t>(t), 1);
    a.set_string_cstr("12");
    b.set_int(5);
    bin_bit_xor(op_cx(), a, b, t, 0);
    EXPECT_EQ(t.type(), INT);
    // STRING becomes INT for the exclusive or: 1100 xor 0101 is 1001, or 9.
    EXPECT_EQ(scalar_value<int16_t>(t), 9);
    a.set_sbyte(-1);
    b.set_byte(1);
    bin_bit_xor(op_cx(), a, b, t, 0);
    EXPECT_EQ(t.type(), BYTE);
    EXPECT_EQ(scalar_value<uint8_t>(t), 254);
    a.set_string_cstr("b");
    b.set_string_cstr("a");
    bin_gt(op_cx(), a, b, t, 0);
    EXPECT_EQ(scalar_value<uint8_t>(t), 1);
    cell arr;
    fill_array<int16_t>(arr, INT, {1, 5});
    b.set_int(3);
    bin_ge(op_cx(), arr, b, t, 0);
    // An array comparison marks its one-byte result as logical; 5 >= 3 puts 1 in the second
    // element.
    EXPECT_EQ(t.subkind(), c_data::SUBKIND_LOGICAL);
    EXPECT_EQ(element<uint8_t>(t, 1), 1);
}

}  // namespace
}  // namespace tl::test
