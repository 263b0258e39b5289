// The unary entries on cells: the element rules of each operation, STRING operands, refused
// types and fixed result cells.
#include <cmath>
#include <limits>

#include "ops/float_fn_slots.h"
#include "ops/una_op_driver.h"
#include "op_driver_test_util.h"

namespace tl::test {
namespace {

// Passes cells through the unary entries and checks both type and value of the result, because the
// type follows from the operand and often differs from it. One result cell is reused for many
// calls, so each call must replace whatever type the last one left there. Further tests compare
// scalar with array operands, write results over the operand, and catch errors as a pair of code
// and message. The last test fills a function slot before calling the entry that runs it.
TEST(OpUnaryDriver, ScalarRules) {
    cell a, t;
    a.set_byte(1);
    // Negation stays in BYTE and wraps modulo 256: 0 - 1 gives 255.
    una_neg(op_cx(), a, t);
    EXPECT_EQ(t.type(), BYTE);
    EXPECT_EQ(scalar_value<uint8_t>(t), 255);
    a.set_sbyte(-128);
    // 128 does not fit in a signed byte, so negating -128 gives -128 again.
    una_neg(op_cx(), a, t);
    EXPECT_EQ(scalar_value<int8_t>(t), -128);

    a.set_complex(3, 4);
    // The result is the magnitude, sqrt(9 + 16) = 5, and its type drops from COMPLEX to FLOAT.
    una_abs(op_cx(), a, t);
    EXPECT_EQ(t.type(), FLOAT);
    EXPECT_EQ(scalar_value<float>(t), 5.0f);
    a.set_float(-0.0f);
    una_abs(op_cx(), a, t);
    // Negative zero passes through with its sign, which std::fabs would have cleared.
    EXPECT_TRUE(std::signbit(scalar_value<float>(t)));

    a.set_float(0.0f);
    // On FLOAT this is a test for zero rather than an operation on bits: 0 gives 1, and any other
    // value such as 2.5 gives 0.
    una_bit_not(op_cx(), a, t);
    EXPECT_EQ(scalar_value<float>(t), 1.0f);
    a.set_float(2.5f);
    una_bit_not(op_cx(), a, t);
    EXPECT_EQ(scalar_value<float>(t), 0.0f);

    a.set_complex(0, 1);  // the real part alone decides
    una_log_not(op_cx(), a, t);
    EXPECT_EQ(scalar_value<uint8_t>(t), 1);
    a.set_dcomplex(0, 0);
    una_log_not(op_cx(), a, t);
    EXPECT_EQ(scalar_value<uint8_t>(t), 1);

    a.set_float(0.0f);
    una_alog(op_cx(), a, t);
    EXPECT_TRUE(std::isinf(scalar_value<float>(t)) && scalar_value<float>(t) < 0);
    a.set_float(-4.0f);
    una_sqrt(op_cx(), a, t);
    EXPECT_TRUE(std::isnan(scalar_value<float>(t)));
}

TEST(OpUnaryDriver, SignumAndParts) {
    struct row {
        int32_t type;
        int64_t value;
        int64_t want;
    };
    // Unsigned zero gives 0, every other unsigned value 1.
    const row rows[] = {{BYTE, 0, 0}, {BYTE, 7, 1}, {UINT, 0, 0}, {ULONG, 9, 1}, {ULONG64, 0, 0},
                        {INT, -5, -1}, {LONG, 0, 0}, {LONG64, 12, 1}};
    for (const row& w : rows) {
        cell a, t;
        // The cell needs its type and storage first, because convert_element writes straight to
        // its address. Going through LONG64 lets one loop set and read back every integer type.
        a.set_scalar_zero(w.type);
        convert_element(LONG64, &w.value, w.type, a.address());
        una_signum(op_cx(), a, t);
        int64_t got;
        convert_element(t.type(), t.address(), LONG64, &got);
        EXPECT_EQ(t.type(), w.type);
        EXPECT_EQ(got, w.want) << w.type << " " << w.value;
    }
    cell a, t;
    a.set_float(-0.5f);
    una_signum(op_cx(), a, t);
    EXPECT_EQ(scalar_value<float>(t), -1.0f);
    a.set_complex(0, 0);
    una_signum(op_cx(), a, t);
    // Zero has no direction: dividing it by its magnitude is 0 / 0, hence NaN.
    EXPECT_TRUE(std::isnan(scalar_value<s_complex>(t).re));

    a.set_int(5);
    una_imaginary(op_cx(), a, t);
    // A real operand has imaginary part 0, as FLOAT for INT and LONG but as DOUBLE for DOUBLE.
    EXPECT_EQ(t.type(), FLOAT);
    EXPECT_EQ(scalar_value<float>(t), 0.0f);
    a.set_double(5);
    una_imaginary(op_cx(), a, t);
    EXPECT_EQ(t.type(), DOUBLE);
    EXPECT_EQ(scalar_value<double>(t), 0.0);
    cell arr;
    fill_array<double>(arr, DOUBLE, {1.0, 2.0});
    una_imaginary(op_cx(), arr, t);
    EXPECT_EQ(element<double>(t, 1), 0.0);
    // The array path agrees with the scalar one: unsigned zeros keep SIGNUM 0.
    cell bytes, signs;
    fill_array<uint8_t>(bytes, BYTE, {0, 3, 0, 255, 0});
    una_signum(op_cx(), bytes, signs);
    EXPECT_EQ(signs.type(), BYTE);
    const uint8_t want_signs[] = {0, 1, 0, 1, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(element<uint8_t>(signs, i), want_signs[i]) << i;
    cell longs, parts;
    fill_array<int32_t>(longs, LONG, {7, -7});
    una_imaginary(op_cx(), longs, parts);
    EXPECT_EQ(parts.type(), FLOAT);
    EXPECT_EQ(element<float>(parts, 0), 0.0f);
    EXPECT_EQ(element<float>(parts, 1), 0.0f);
    a.set_int(5);
    una_real_part(op_cx(), a, t);
    EXPECT_EQ(scalar_value<float>(t), 5.0f);
    a.set_int(2);
    una_conj(op_cx(), a, t);
    EXPECT_EQ(t.type(), COMPLEX);
    EXPECT_EQ(scalar_value<s_complex>(t).re, 2.0f);
}

TEST(OpUnaryDriver, StringOperands) {
    cell s, t;
    s.set_string_cstr("2.5");
    una_neg(op_cx(), s, t);
    EXPECT_EQ(t.type(), FLOAT);
    EXPECT_EQ(scalar_value<float>(t), -2.5f);
    s.set_string_cstr("");
    // Tests whether the text is empty instead of converting it to a number, which is why "x" below
    // is simply true.
    una_log_not(op_cx(), s, t);
    EXPECT_EQ(t.type(), BYTE);
    EXPECT_EQ(scalar_value<uint8_t>(t), 1);
    s.set_string_cstr("x");
    // Operand and result are one cell, so the text has to be examined before the cell turns from
    // STRING into BYTE.
    una_log_not(op_cx(), s, s);
    EXPECT_EQ(s.type(), BYTE);
    EXPECT_EQ(scalar_value<uint8_t>(s), 0);
}

TEST(OpUnaryDriver, HandlesAndErrors) {
    cell p, t, c, u;
    // A null pointer counts as false, so its NOT is BYTE 1.
    p.set_pointer(0, 0);
    una_bit_not(op_cx(), p, t);
    EXPECT_EQ(t.type(), BYTE);
    EXPECT_EQ(scalar_value<uint8_t>(t), 1);
    c.set_complex(1, 1);
    auto e = error_of([&] { una_bit_not(op_cx(), c, t); });
    EXPECT_EQ(e.first, E_INVTYPE);
    EXPECT_EQ(e.second, "invalid type: 1 COMPLEX");
    e = error_of([&] { una_neg(op_cx(), u, t); });
    EXPECT_EQ(e.first, E_UNDEF);
    cell f, fixed;
    f.set_float(1);
    fixed.set_int(0);
    // The flag pins the cell to INT, so storing the FLOAT square root has to fail instead of
    // changing the type.
    fixed.flags |= c_data::FIXTYPE;
    e = error_of([&] { una_sqrt(op_cx(), f, fixed); });
    EXPECT_EQ(e.second, "can not change type: 2");
}

TEST(OpUnaryDriver, ArraysAndComplexDouble) {
    cell a, t;
    fill_array<int16_t>(a, INT, {1, 4, 9});
    una_sqrt(op_cx(), a, t);
    EXPECT_EQ(t.type(), FLOAT);
    EXPECT_EQ(element<float>(t, 2), 3.0f);
    // The INT type is kept, so the result can replace the operand: 4 becomes -4.
    una_neg(op_cx(), a, a);
    EXPECT_EQ(element<int16_t>(a, 1), -4);
    cell z;
    z.set_dcomplex(0, 0);
    una_exp(op_cx(), z, t);
    EXPECT_EQ(t.type(), DCOMPLEX);
    EXPECT_EQ(scalar_value<s_dcomplex>(t).re, 1.0);
    z.set_complex(100, 0);
    una_alog10(op_cx(), z, t);
    // The logarithm is computed in floating point, so 2 is checked within a tolerance instead of
    // exactly.
    EXPECT_NEAR(scalar_value<s_complex>(t).re, 2.0f, 1e-6);
}

TEST(OpUnaryDriver, GenericFunctionSlot) {
    // The lambda captures nothing, so it can convert to a plain function pointer. The INT operand
    // 3 arrives as 3.0f and comes back as 30.0f.
    float_fn_slots.una_float_f4 = [](float x) { return x * 10.0f; };
    cell a, t;
    a.set_int(3);
    una_float_fn(op_cx(), a, t);
    EXPECT_EQ(t.type(), FLOAT);
    EXPECT_EQ(scalar_value<float>(t), 30.0f);
}

}  // namespace
}  // namespace tl::test
