// The binary operator entries on cells: scalar paths, the array path, refused pairs and fixed
// result cells, EQ/NE with !NULL and handles, AND/OR picks.
#include <cmath>
#include <limits>

#include "ops/bin_op_driver.h"
#include "ops/int_div_zero_flag.h"
#include "ops/op_tables.h"
#include "op_driver_test_util.h"

namespace tl::test {
namespace {

TEST(OpBinaryTables, ResultTypesAndSlots) {
    struct row {
        const bin_op_table* table;
        int l, r, result;
    };
    // UNDEFINED as the expected result marks a pair the operator does not take. For equal-width
    // integers the left type usually wins (BYTE + SBYTE is BYTE, SBYTE + BYTE is SBYTE), but XOR
    // of SBYTE with BYTE gives BYTE while OR of the same pair gives SBYTE.
    const row rows[] = {
        {&bin_table_add, BYTE, SBYTE, BYTE},     {&bin_table_add, SBYTE, BYTE, SBYTE},
        {&bin_table_add, LONG64, FLOAT, FLOAT},  {&bin_table_add, COMPLEX, DOUBLE, DCOMPLEX},
        {&bin_table_bit_xor, SBYTE, BYTE, BYTE}, {&bin_table_mod, COMPLEX, INT, UNDEFINED},
        {&bin_table_eq, POINTER, POINTER, BYTE}, {&bin_table_eq, POINTER, OBJREF, UNDEFINED},
        {&bin_table_sub, UINT, INT, UINT},       {&bin_table_mul, ULONG64, LONG64, ULONG64},
        {&bin_table_bit_or, SBYTE, BYTE, SBYTE}, {&bin_table_add, STRING, STRING, STRING},
        {&bin_table_sub, STRING, STRING, UNDEFINED},
    };
    for (const row& w : rows)
        EXPECT_EQ(w.table->at(w.l, w.r).result_type, w.result) << w.l << " " << w.r;
    // In-place slots repeat the out-of-place ones where the operand cannot take the result.
    for (int t = 0; t < bin_op_table_count; ++t)
        for (int l = 0; l < type_code_count; ++l)
            for (int r = 0; r < type_code_count; ++r) {
                const bin_op_record& c = bin_op_tables[t].table->at(l, r);
                if (c.result_type == not_allowed) continue;
                // The type the kernel really reads on the left: the operand's own type unless the
                // record asks for a conversion.
                const int kl = c.left_conv == no_conversion ? l : c.left_conv;
                // Writing in place needs the left storage to have the result's type. INT EQ INT
                // reads INT and yields BYTE, so its slots 1 and 5 must hold the same kernels as
                // slots 0 and 4.
                if (kl != c.result_type) {
                    EXPECT_EQ(c.kernels[1], c.kernels[0]) << bin_op_tables[t].name << " " << l << " " << r;
                    EXPECT_EQ(c.kernels[5], c.kernels[4]) << bin_op_tables[t].name << " " << l << " " << r;
                }
            }
}

TEST(OpBinaryDriver, ScalarResults) {
    cell a, b, t;
    a.set_byte(200);
    b.set_byte(100);
    // The sum 300 does not widen the result: it wraps modulo 256 to 44 and stays BYTE.
    bin_add(op_cx(), a, b, t, 0);
    EXPECT_EQ(t.type(), BYTE);
    EXPECT_EQ(scalar_value<uint8_t>(t), 44);

    // The flag is shared by all divisions, so it is reset before each case to show the effect of
    // that one call.
    int_div_zero_flag.divide = 0;
    a.set_long(7);
    b.set_long(0);
    // An integer division by zero returns the left operand, here 7, and records the event in the
    // flag.
    bin_div(op_cx(), a, b, t, 0);
    EXPECT_EQ(t.type(), LONG);
    EXPECT_EQ(scalar_value<int32_t>(t), 7);
    EXPECT_EQ(int_div_zero_flag.divide.load(), 1);

    int_div_zero_flag.divide = 0;
    a.set_float(1.0f);
    b.set_float(0.0f);
    // Floating division by zero follows IEEE rules, giving infinity, and must leave the integer
    // flag at 0.
    bin_div(op_cx(), a, b, t, 0);
    EXPECT_TRUE(std::isinf(scalar_value<float>(t)));
    EXPECT_EQ(int_div_zero_flag.divide.load(), 0);

    // The true quotient 2147483648 does not fit a LONG, and a plain x86 divide instruction faults
    // on it. Only the result type is checked here, not the value.
    a.set_long(std::numeric_limits<int32_t>::min());
    b.set_long(-1);
    bin_div(op_cx(), a, b, t, 0);  // must not trap
    EXPECT_EQ(t.type(), LONG);

    a.set_long64(5);
    b.set_float(1.0f);
    // FLOAT wins over LONG64 although it is the narrower type in bytes.
    bin_add(op_cx(), a, b, t, 0);
    EXPECT_EQ(t.type(), FLOAT);
    EXPECT_EQ(scalar_value<float>(t), 6.0f);

    a.set_complex(1, 0);
    b.set_double(1);
    bin_add(op_cx(), a, b, t, 0);
    EXPECT_EQ(t.type(), DCOMPLEX);
    EXPECT_EQ(scalar_value<s_dcomplex>(t).re, 2.0);
}

TEST(OpBinaryDriver, CompoundAssignmentKeepsScalar) {
    cell a, one;
    a.set_float(2.5f);
    one.set_int(1);
    // The same cell is left operand and result, so the operand has to be read before it is
    // overwritten: 2.5 + 1 gives 3.5, still a FLOAT scalar.
    bin_add(op_cx(), a, one, a, 0);
    EXPECT_TRUE(a.is_scalar());
    EXPECT_EQ(a.type(), FLOAT);
    EXPECT_EQ(scalar_value<float>(a), 3.5f);
}

TEST(OpBinaryDriver, StringOperands) {
    cell s, n, t;
    // Beside a number a string is converted to that number's type, so this adds 12 and 3 as INT
    // instead of joining text.
    s.set_string_cstr("12");
    n.set_int(3);
    bin_add(op_cx(), s, n, t, 0);
    EXPECT_EQ(t.type(), INT);
    EXPECT_EQ(scalar_value<int16_t>(t), 15);

    // Text with no leading number reads as 0 and therefore equals 0; further down, "3abc" reads as
    // 3, with the string on the right this time.
    s.set_string_cstr("abc");
    n.set_int(0);
    bin_eq(op_cx(), s, n, t, 0);
    EXPECT_EQ(t.type(), BYTE);
    EXPECT_EQ(scalar_value<uint8_t>(t), 1);
    // A scalar comparison leaves the subkind at 0, unlike the array result checked in
    // ArrayEqualityMarksLogical.
    EXPECT_EQ(t.subkind(), 0u);

    n.set_int(3);
    s.set_string_cstr("3abc");
    bin_eq(op_cx(), n, s, t, 0);
    EXPECT_EQ(scalar_value<uint8_t>(t), 1);

    s.set_string_cstr("5");
    n.set_int(1);
    bin_add(op_cx(), s, n, t, 0);
    EXPECT_EQ(t.type(), INT);
    EXPECT_EQ(scalar_value<int16_t>(t), 6);
}

TEST(OpBinaryDriver, RefusedPairs) {
    cell p, i, u, t;
    p.set_pointer(0, 0);
    i.set_int(1);
    auto e = error_of([&] { bin_add(op_cx(), p, i, t, 0); });
    EXPECT_EQ(e.first, E_INVTYPES);
    EXPECT_EQ(e.second, "invalid types: POINTER - INT");

    // The cell u was never set. Arithmetic reports it as undefined by operand position, while EQ
    // below reports the same pair as invalid types.
    e = error_of([&] { bin_add(op_cx(), u, i, t, 0); });
    EXPECT_EQ(e.first, E_UNDEF);
    EXPECT_EQ(e.second, "undefined variable: 1");

    e = error_of([&] { bin_eq(op_cx(), u, i, t, 0); });
    EXPECT_EQ(e.first, E_INVTYPES);
    EXPECT_EQ(e.second, "invalid types: UNDEFINED - INT");

    cell c;
    c.set_complex(1, 0);
    i.set_int(2);
    e = error_of([&] { bin_mod(op_cx(), c, i, t, 0); });
    EXPECT_EQ(e.second, "invalid types: COMPLEX - INT");

    // Both handles are null, yet a POINTER and an OBJREF still do not compare: the types decide
    // before the values are looked at.
    cell q;
    q.set_objref(0, 0);
    e = error_of([&] { bin_eq(op_cx(), p, q, t, 0); });
    EXPECT_EQ(e.first, E_INVTYPES);
}

TEST(OpBinaryDriver, FixedResultCells) {
    cell a, b, t;
    a.set_float(1);
    b.set_float(2);
    t.set_int(0);
    t.flags |= c_data::FIXTYPE;
    // FLOAT + FLOAT would turn the fixed INT cell into FLOAT. The 3 in the message is the result's
    // position, after operands 1 and 2.
    auto e = error_of([&] { bin_add(op_cx(), a, b, t, 0); });
    EXPECT_EQ(e.first, E_FIXTYPE);
    EXPECT_EQ(e.second, "can not change type: 3");

    cell arr;
    // The element type already matches the FLOAT result, so the only thing left to refuse is
    // replacing two elements with a scalar.
    fill_array<float>(arr, FLOAT, {1, 2});
    arr.flags |= c_data::FIXSIZE;
    e = error_of([&] { bin_add(op_cx(), a, b, arr, 0); });
    EXPECT_EQ(e.first, E_FIXSIZE);
    EXPECT_EQ(e.second, "can not change size: 3");
}

TEST(OpBinaryDriver, AssocOperandsAndResult) {
    cell a, b, t;
    a.set_int(1);
    b.set_int(2);
    a.flags |= c_data::ASSOC;
    auto e = error_of([&] { bin_add(op_cx(), a, b, t, 0); });
    EXPECT_EQ(e.second, "assoc var not allowed: 1");
    // Cleared before the next call so that the message can only name operand 2.
    a.flags &= ~c_data::ASSOC;
    b.flags |= c_data::ASSOC;
    e = error_of([&] { bin_add(op_cx(), a, b, t, 0); });
    EXPECT_EQ(e.second, "assoc var not allowed: 2");
    b.flags &= ~c_data::ASSOC;
    // ASSOC is refused on operands but not on the result: the cell is overwritten with 1 + 2 = 3
    // and loses the flag.
    t.set_int(9);
    t.flags |= c_data::ASSOC;
    bin_add(op_cx(), a, b, t, 0);
    EXPECT_FALSE(t.is_assoc());
    EXPECT_EQ(scalar_value<int16_t>(t), 3);
}

TEST(OpBinaryDriver, ReferencesAreFollowed) {
    cell a, b, ra, t;
    a.set_int(4);
    b.set_int(5);
    // The operand is a reference to a, and the product 4 * 5 shows that the driver reads the cell
    // behind it.
    ra.set_ref(&a);
    bin_mul(op_cx(), ra, b, t, 0);
    EXPECT_EQ(scalar_value<int16_t>(t), 20);
}

TEST(OpBinaryDriver, NullValueEquality) {
    cell null_value, u, p, five, t;
    null_value.set_null();
    // Beside !NULL an undefined cell is a legal operand and counts as equal, although undefined
    // beside INT is refused. A null pointer equals it too.
    bin_eq(op_cx(), null_value, u, t, 0);
    EXPECT_EQ(scalar_value<uint8_t>(t), 1);
    p.set_pointer(0, 0);
    bin_eq(op_cx(), null_value, p, t, 0);
    EXPECT_EQ(scalar_value<uint8_t>(t), 1);
    five.set_int(5);
    // A number beside !NULL is not refused either; it is simply unequal.
    bin_eq(op_cx(), null_value, five, t, 0);
    EXPECT_EQ(scalar_value<uint8_t>(t), 0);
    bin_ne(op_cx(), five, null_value, t, 0);
    EXPECT_EQ(scalar_value<uint8_t>(t), 1);
}

TEST(OpBinaryDriver, AndOrPicks) {
    struct row {
        bool is_and;
        float l, r, want;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // On floats these operators return one of the operands, not combined bits. AND gives the left
    // one if it is zero, else the right (2, 5 gives 5); OR gives the left one if it is nonzero,
    // else the right (2, 5 gives 2). NaN counts as nonzero, so NaN AND 5 is 5.
    const row rows[] = {{true, 0, 5, 0}, {true, 2, 5, 5}, {true, nan, 5, 5}, {false, 0, 5, 5}, {false, 2, 5, 2}};
    for (const row& w : rows) {
        cell a, b, t;
        a.set_float(w.l);
        b.set_float(w.r);
        if (w.is_and) bin_bit_and(op_cx(), a, b, t, 0);
        else bin_bit_or(op_cx(), a, b, t, 0);
        EXPECT_EQ(scalar_value<float>(t), w.want);
    }
    cell s, x, t;
    s.set_string_cstr("");
    x.set_string_cstr("x");
    bin_bit_or(op_cx(), s, x, t, 0);
    EXPECT_EQ(string_value(t), "x");
    s.set_string_cstr("a");
    bin_bit_and(op_cx(), s, x, t, 0);
    EXPECT_EQ(string_value(t), "x");
}

TEST(OpBinaryDriver, ArrayEqualityMarksLogical) {
    cell a, one, t;
    fill_array<int16_t>(a, INT, {1, 2});
    one.set_int(1);
    bin_eq(op_cx(), a, one, t, 0);
    ASSERT_TRUE(t.is_array());
    EXPECT_EQ(t.type(), BYTE);
    // An array of comparison results carries the logical mark, so later code can tell it from
    // ordinary BYTE data.
    EXPECT_EQ(t.subkind(), c_data::SUBKIND_LOGICAL);
    EXPECT_EQ(element<uint8_t>(t, 0), 1);
    EXPECT_EQ(element<uint8_t>(t, 1), 0);
}

// Scalars and arrays give the same value for every allowed pair of the numeric types.
TEST(OpBinaryDriver, ScalarPathMatchesArrayPath) {
    const int32_t ops[] = {OPID_ADD, OPID_SUB, OPID_MUL, OPID_DIV, OPID_MOD, OPID_POW, OPID_MIN, OPID_MAX, OPID_EQ,
                           OPID_NE, OPID_GE, OPID_GT, OPID_LE, OPID_LT, OPID_BIT_AND, OPID_BIT_OR, OPID_BIT_XOR};
    for (int32_t op : ops)
        for (int l = BYTE; l <= DCOMPLEX; ++l)
            for (int r = BYTE; r <= DCOMPLEX; ++r) {
                // Pairs the table refuses are skipped, because bin_op would throw for them.
                const bin_op_record& rec = bin_op_desc(op).table->at(l, r);
                if (rec.result_type == not_allowed) continue;
                // Names starting with s are the scalar run, those starting with a the array run;
                // sr serves as right operand in both.
                cell sl, sr, st, al, at;
                // Gives the cell its type and storage first, since convert_element writes straight
                // to its address.
                sl.set_scalar_zero(l);
                sr.set_scalar_zero(r);
                // Both values are nonzero, so DIV and MOD do not meet a zero divisor. The -2 also
                // brings in a negative operand, which becomes 254 as BYTE.
                const int8_t three = 3, two = -2;
                convert_element(SBYTE, &three, l, sl.address());
                convert_element(SBYTE, &two, r, sr.address());
                bin_op(op_cx(), op, sl, sr, st, 0);
                // A one-element array is enough to send the same operation down the array path.
                al.make_vector(l, 1, false);
                convert_element(SBYTE, &three, l, al.address());
                bin_op(op_cx(), op, al, sr, at, 0);
                // Must hold before the bytes are compared, as the length below comes from the
                // scalar's type alone.
                ASSERT_EQ(st.type(), at.type());
                // Comparing bytes is stricter than == about the sign of zero, and it lets two
                // identical NaN patterns match.
                EXPECT_EQ(std::memcmp(st.address(), at.address(), size_t(type_table[st.type()].size)), 0)
                    << op << " " << l << " " << r;
            }
}

TEST(OpBinaryDriver, MachineEntriesByOperatorId) {
    // Every id below the count needs an entry, so an operator added without one fails here.
    for (int32_t id = 0; id < binary_op_id_count; ++id) EXPECT_NE(machine_binary_entries[id], nullptr);
}

}  // namespace
}  // namespace tl::test
