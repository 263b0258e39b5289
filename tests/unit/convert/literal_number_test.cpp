/*
 * Feeds short digit texts to the number readers and compares the stored value, the type flags and
 * the error code. The floating readers come first and work on plain character ranges; parse_scalar
 * follows, which stores zero for number text it cannot read; set_literal comes last and picks or
 * checks a type by the size of the constant. Where table rows fill a cell, each row gets a new
 * one, so no row depends on the one before. Failures arrive in two ways: as a returned status, or
 * as a raised c_error that error_code_of turns back into a number.
 */
#include "convert/literal_number.h"

#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace tl {
namespace {

// An engine text for the readers that take one.
struct s_text {
    // Released by the destructor, so a pointer from text() is good only while the s_text object
    // lives. The tests therefore keep it in a named variable across the parse_scalar call.
    c_string<32> s{};
    explicit s_text(const char* text) { s.init(text, uint32_t(std::strlen(text))); }
    ~s_text() { s.release(); }
    const char* text() const { return s.text(); }
};

// Gives 0 when f returns normally, so a test that expects an error code also fails if nothing is
// raised. Only c_error is caught; another exception type goes on to the test framework.
template <class F>
int32_t error_code_of(F&& f) {
    try {
        f();
    } catch (const c_error& e) {
        return e.code;
    }
    return 0;
}

// ---- floating readers ----

TEST(LiteralNumber, DoubleTextReadsDExponentAndReportsFailures) {
    struct s_case {
        const char* text;
        int32_t status;
        double value;
        // The consumed count covers just the characters that belong to the number: "2.5e1xyz"
        // gives 25 and stops after 5. A D in either case works as the exponent letter, but it
        // needs digits before it, so "D5" is E_INVCONV. Blanks alone count as empty, not as a bad
        // number.
        uint32_t consumed;
    } const cases[] = {
        {"1.5D3", 0, 1500.0, 5},
        {"1.5d3", 0, 1500.0, 5},
        {"2.5e1xyz", 0, 25.0, 5},
        {"-7", 0, -7.0, 2},
        {"  ", E_EMPTY, 0.0, 0},
        {"", E_EMPTY, 0.0, 0},
        {"x", E_INVCONV, 0.0, 0},
        {"D5", E_INVCONV, 0.0, 0},
    };
    for (const auto& c : cases) {
        // Start values that no row expects. As the failing rows want a count of 0, they also prove
        // that the reader writes the count when it fails.
        double v = -1;
        uint32_t n = 99;
        EXPECT_EQ(parse_double_text(c.text, uint32_t(std::strlen(c.text)), &v, &n), c.status) << c.text;
        EXPECT_EQ(n, c.consumed) << c.text;
        // The value is compared only after a success; the rows make no promise about what a failed
        // call leaves in v.
        if (c.status == 0) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(LiteralNumber, FloatTextReadsDExponent) {
    float v = 0;
    uint32_t n = 0;
    EXPECT_EQ(parse_float_text("2.5D2", 5, &v, &n), 0);
    EXPECT_EQ(v, 250.0f);
    EXPECT_EQ(n, 5u);
    // The count pointer may be null, here on both failure paths.
    EXPECT_EQ(parse_float_text("\t", 1, &v, nullptr), E_EMPTY);
    EXPECT_EQ(parse_float_text("e", 1, &v, nullptr), E_INVCONV);
}

// ---- parse_scalar ----

struct s_scalar_case {
    int32_t type;
    const char* text;
    int32_t radix;
    int64_t value;  // integers: the stored value read in the type's width
};

// Reads the union member that matches the cell's type, so the widening to int64_t extends the sign
// for signed types and fills with zeros for unsigned ones. ULONG64 values above INT64_MAX come out
// negative: 18446744073709551615 is expected as -1.
int64_t stored_integer(const c_data& cell) {
    switch (cell.type()) {
    case BYTE: return cell.value.u1;
    case SBYTE: return cell.value.i1;
    case UINT: return cell.value.u2;
    case INT: return cell.value.i2;
    case ULONG: return cell.value.u4;
    case LONG: return cell.value.i4;
    case ULONG64: return int64_t(cell.value.u8);
    case LONG64: return cell.value.i8;
    default: ADD_FAILURE() << "not an integer type"; return 0;
    }
}

// Two rules meet here. The narrow types keep the low bits of the number read: 300 is 256 + 44, so
// BYTE holds 44, and 70000 - 65536 leaves 4464 in an INT. A number that does not fit the 32-bit or
// 64-bit reading itself becomes 0 instead of being cut, as with 4294967296 for ULONG.
TEST(ParseScalar, IntegersUse32BitLimitsAndCutToWidth) {
    const s_scalar_case cases[] = {
        {BYTE, "300", 10, 44},
        {BYTE, "-1", 10, 255},
        {BYTE, "", 10, 0},
        {SBYTE, "-1", 10, -1},
        {SBYTE, "200", 10, -56},
        {UINT, "-1", 10, 65535},
        {INT, "70000", 10, 4464},
        {INT, "-32768", 10, -32768},
        {LONG, "12abc", 10, 12},
        {LONG, "abc", 10, 0},
        {LONG, "   ", 10, 0},
        {LONG, "99999999999", 10, 0},   // out of a 32-bit long: 0
        {LONG, "-2147483648", 10, INT32_MIN},
        {LONG, "ff", 16, 255},
        {ULONG, "4294967295", 10, 4294967295},
        {ULONG, "4294967296", 10, 0},
        {ULONG64, "18446744073709551615", 10, -1},
        {ULONG64, "18446744073709551616", 10, 0},
        {LONG64, "-9223372036854775808", 10, INT64_MIN},
        {LONG64, "9223372036854775807", 10, INT64_MAX},
        {LONG64, "9223372036854775808", 10, 0},
        {LONG64, " -5", 10, -5},
    };
    for (const auto& c : cases) {
        c_data cell;
        s_text t(c.text);
        parse_scalar(cell, c.type, t.text(), c.radix);
        // Compares the whole flags word, so a stray bit beside the type and SCALAR fails the row
        // too.
        EXPECT_EQ(cell.flags, uint32_t(c.type) + c_data::SCALAR) << c.text;
        EXPECT_EQ(stored_integer(cell), c.value) << type_table[c.type].name << " " << c.text;
    }
}

TEST(ParseScalar, RealsAndComplexForms) {
    struct s_case {
        int32_t type;
        const char* text;
        double re;
        // The parts of a parenthesised pair may be split by a comma or by a blank, and a missing
        // second part reads as 0. A missing ")" or an unreadable part drops the whole value:
        // "(1,y)" gives (0,0), not (1,0). Text without parentheses is a real part alone.
        double im;
    } const cases[] = {
        {FLOAT, "1.5D3", 1500, 0},
        {FLOAT, "x", 0, 0},
        {DOUBLE, "-0.25", -0.25, 0},
        {DOUBLE, "", 0, 0},
        {COMPLEX, "(1, 2)", 1, 2},
        {COMPLEX, "(1 2)", 1, 2},
        {COMPLEX, "  ( 4 ,5 )  ", 4, 5},
        {COMPLEX, "(1,)", 1, 0},
        {COMPLEX, "(7)", 7, 0},
        {COMPLEX, "3", 3, 0},
        {COMPLEX, "(1", 0, 0},
        {COMPLEX, "(1,2", 0, 0},
        {COMPLEX, "(x,1)", 0, 0},
        {COMPLEX, "(1,y)", 0, 0},
        {COMPLEX, "", 0, 0},
        {DCOMPLEX, "(1.5d1,2)", 15, 2},
        {DCOMPLEX, "(-1e300 -2)", -1e300, -2},
        {DCOMPLEX, "4.5", 4.5, 0},
    };
    for (const auto& c : cases) {
        c_data cell;
        s_text t(c.text);
        parse_scalar(cell, c.type, t.text(), 10);
        // Stops the test on a mismatch, because the switch below chooses the union member by the
        // requested type and would otherwise read the wrong one.
        ASSERT_EQ(cell.flags, uint32_t(c.type) + c_data::SCALAR) << c.text;
        switch (c.type) {
        case FLOAT: EXPECT_EQ(cell.value.f4, float(c.re)) << c.text; break;
        case DOUBLE: EXPECT_EQ(cell.value.f8, c.re) << c.text; break;
        case COMPLEX:
            EXPECT_EQ(cell.value.c4[0], float(c.re)) << c.text;
            EXPECT_EQ(cell.value.c4[1], float(c.im)) << c.text;
            break;
        default:
            EXPECT_EQ(cell.value.c8[0], c.re) << c.text;
            EXPECT_EQ(cell.value.c8[1], c.im) << c.text;
        }
    }
}

// Runs parse_scalar on cells that already own something. The old content has to go together with
// its ALLOC and DTOR flags, or a later cleanup would treat the new number as owned memory. The
// storage kind describes the cell's place and not its value, so it has to survive.
TEST(ParseScalar, ReplacesOldValueAndKeepsPlace) {
    c_data cell;
    cell.set_storage_kind(STORAGE_TEMP);
    cell.flags |= c_data::FIXTYPE;
    cell.set_string("old text that is long enough", 28);
    s_text t("123");
    parse_scalar(cell, INT, t.text(), 10);
    EXPECT_EQ(cell.type(), INT);
    EXPECT_EQ(cell.value.i2, 123);
    EXPECT_EQ(cell.storage_kind(), uint32_t(STORAGE_TEMP));
    EXPECT_TRUE(cell.is_scalar());
    EXPECT_FALSE(cell.flags & (c_data::ALLOC | c_data::DTOR));

    // An array goes too.
    cell.make_vector(DOUBLE, 10, false);
    parse_scalar(cell, DOUBLE, t.text(), 10);
    // The storage kind is compared on its own below, so only the bits under LOW_MASK are looked at
    // here.
    EXPECT_EQ(cell.flags & c_data::LOW_MASK, uint32_t(DOUBLE) + c_data::SCALAR);
    EXPECT_EQ(cell.value.f8, 123.0);
    EXPECT_EQ(cell.storage_kind(), uint32_t(STORAGE_TEMP));
}

TEST(ParseScalar, StringCopiesTextOtherTypesNever) {
    c_data cell;
    s_text t("  some text ");
    parse_scalar(cell, STRING, t.text(), 10);
    ASSERT_EQ(cell.type(), STRING);
    // The blanks at both ends stay: a STRING target takes the text as it is, while the number
    // types skip leading blanks.
    EXPECT_EQ(std::string(cell.string_object()->text()), "  some text ");
    cell.undef();
    for (int32_t type : {int32_t(STRUCT), int32_t(POINTER), int32_t(OBJREF), int32_t(UNDEFINED)})
        EXPECT_EQ(error_code_of([&] { parse_scalar(cell, type, t.text(), 10); }), E_NEVER) << type;
}

// ---- set_literal ----

struct s_literal_case {
    // Either LITERAL_INTEGER or LITERAL_UNSIGNED, which leave the width to the size of the number,
    // or a concrete type that the number has to fit.
    int32_t literal;
    const char* digits;
    int32_t radix;
    // Raises the smallest automatic type to 32 bits: 100 becomes LONG instead of INT, and an
    // unsigned 1 becomes ULONG instead of UINT.
    bool default_32;
    int32_t type;     // resulting type
    int64_t value;    // in the type's width (ULONG64 as its bit pattern)
    int32_t status;   // returned status
};

// For INT, LONG and SBYTE the radix decides the range. Hex and octal constants may fill all bits
// of the type, so FFFF as INT is -1, while decimal ones must stay within the signed range. Without
// a fixed type, FFFF moves up to LONG and stays 65535. Numbers past 64 bits store all bits set and
// return E_TOOBIG, which reads as -1, or as 255 in a BYTE.
TEST(SetLiteral, TypesAndValues) {
    const s_literal_case cases[] = {
        // no suffix: INT, LONG or LONG64 by size, LONG at least with the 32-bit option
        {LITERAL_INTEGER, "100", 10, false, INT, 100, 0},
        {LITERAL_INTEGER, "100", 10, true, LONG, 100, 0},
        {LITERAL_INTEGER, "32767", 10, false, INT, 32767, 0},
        {LITERAL_INTEGER, "32768", 10, false, LONG, 32768, 0},
        {LITERAL_INTEGER, "40000", 10, false, LONG, 40000, 0},
        {LITERAL_INTEGER, "2147483647", 10, false, LONG, INT32_MAX, 0},
        {LITERAL_INTEGER, "2147483648", 10, false, LONG64, 2147483648, 0},
        {LITERAL_INTEGER, "3000000000", 10, false, LONG64, 3000000000, 0},
        {LITERAL_INTEGER, "99999999999999999999", 10, false, LONG64, -1, E_TOOBIG},
        {LITERAL_INTEGER, "FFFF", 16, false, LONG, 65535, 0},
        {LITERAL_INTEGER, "777", 8, false, INT, 511, 0},
        {LITERAL_INTEGER, "101", 2, false, INT, 5, 0},
        // unsigned without width
        {LITERAL_UNSIGNED, "65535", 10, false, UINT, 65535, 0},
        {LITERAL_UNSIGNED, "1", 10, true, ULONG, 1, 0},
        {LITERAL_UNSIGNED, "65536", 10, false, ULONG, 65536, 0},
        {LITERAL_UNSIGNED, "4294967296", 10, false, ULONG64, 4294967296, 0},
        {LITERAL_UNSIGNED, "ffffffffffffffffff", 16, false, ULONG64, -1, E_TOOBIG},
        // BYTE keeps the low byte of oversized readings
        {BYTE, "255", 10, false, BYTE, 255, 0},
        {BYTE, "99999999999999999999", 10, false, BYTE, 255, E_TOOBIG},
        {SBYTE, "127", 10, false, SBYTE, 127, 0},
        {SBYTE, "ff", 16, false, SBYTE, -1, 0},
        {UINT, "65535", 10, false, UINT, 65535, 0},
        {INT, "32767", 10, false, INT, 32767, 0},
        {INT, "FFFF", 16, false, INT, -1, 0},
        {INT, "177777", 8, false, INT, -1, 0},
        {ULONG, "4294967295", 10, false, ULONG, 4294967295, 0},
        {ULONG, "37777777777", 8, false, ULONG, 4294967295, 0},
        {LONG, "2147483647", 10, false, LONG, INT32_MAX, 0},
        {LONG, "FFFFFFFF", 16, false, LONG, -1, 0},
        {LONG64, "9223372036854775808", 10, false, LONG64, INT64_MIN, 0},
        {LONG64, "18446744073709551616", 10, false, LONG64, -1, E_TOOBIG},
        {ULONG64, "18446744073709551615", 10, false, ULONG64, -1, 0},
    };
    for (const auto& c : cases) {
        c_data cell;
        // Set before the call to show that set_literal keeps it; the expected flags below hold it
        // from bit 20 upwards.
        cell.set_storage_kind(STORAGE_LITERAL);
        const int32_t status =
            set_literal(cell, c.literal, c.digits, uint32_t(std::strlen(c.digits)), c.radix, c.default_32);
        EXPECT_EQ(status, c.status) << c.digits;
        EXPECT_EQ(cell.flags, uint32_t(c.type) + c_data::SCALAR + (uint32_t(STORAGE_LITERAL) << 20)) << c.digits;
        EXPECT_EQ(stored_integer(cell), c.value) << c.digits;
        // The second word lies beyond the widest integer type, so it must be zero even for a
        // LONG64 of -1.
        EXPECT_EQ(cell.value.words[1], 0u) << c.digits;
    }
}

// Numbers that fit 64 bits but not the requested type raise E_TOOBIG here, unlike those past 64
// bits in the table above, which return it as a status.
TEST(SetLiteral, TooBigConstantsRaise) {
    struct s_case {
        int32_t literal;
        const char* digits;
        int32_t radix;
    } const cases[] = {
        {BYTE, "256", 10},
        {SBYTE, "128", 10},
        {SBYTE, "4294967296", 10},  // wraps to 0 in 32 bits: still too big
        {UINT, "65536", 10},
        {UINT, "99999999999", 10},
        {INT, "70000", 10},
        {INT, "32768", 10},
        {INT, "10000", 16},
        {ULONG, "4294967296", 10},
        {ULONG, "40000000000", 8},
        {LONG, "2147483648", 10},
        {LONG, "4294967297", 10},   // low 32 bits are 1: not stored as 1
        {LONG, "100000000", 16},
    };
    for (const auto& c : cases) {
        c_data cell;
        EXPECT_EQ(error_code_of([&] {
                      set_literal(cell, c.literal, c.digits, uint32_t(std::strlen(c.digits)), c.radix, false);
                  }),
                  E_TOOBIG)
            << type_table[c.literal].name << " " << c.digits;
        // The range check has to come before the store: after the error the cell is still
        // undefined.
        EXPECT_TRUE(cell.is_undef());
    }
}

TEST(SetLiteral, RealsAndBadRequests) {
    c_data cell;
    EXPECT_EQ(set_literal(cell, DOUBLE, "1.5D3", 5, 10, false), 0);
    EXPECT_EQ(cell.flags, uint32_t(DOUBLE) + c_data::SCALAR);
    EXPECT_EQ(cell.value.f8, 1500.0);
    c_data f;
    set_literal(f, FLOAT, "0.1", 3, 10, false);
    EXPECT_EQ(f.type(), FLOAT);
    EXPECT_EQ(f.value.f4, 0.1f);
    EXPECT_EQ(f.value.words[1], 0u);

    // Only `length` digits count, whatever follows them.
    c_data g;
    set_literal(g, LITERAL_INTEGER, "123456", 3, 10, false);
    EXPECT_EQ(g.type(), INT);
    EXPECT_EQ(g.value.i2, 123);
    c_data h;
    // The length cuts off the exponent, so "2.5" is read and not 2500.
    set_literal(h, DOUBLE, "2.5e3", 3, 10, false);
    EXPECT_EQ(h.value.f8, 2.5);

    // A long run of leading zeros still reads.
    const std::string zeros = std::string(300, '0') + "42";
    c_data z;
    set_literal(z, LITERAL_INTEGER, zeros.c_str(), uint32_t(zeros.size()), 10, false);
    EXPECT_EQ(z.type(), INT);
    EXPECT_EQ(z.value.i2, 42);

    // Binary: 2^63 (the top bit) gives BYTE its low byte without a status; 2^32 is too big for ULONG.
    const std::string top = "1" + std::string(63, '0');
    c_data b;
    EXPECT_EQ(set_literal(b, BYTE, top.c_str(), uint32_t(top.size()), 2, false), 0);
    EXPECT_EQ(b.type(), BYTE);
    EXPECT_EQ(b.value.u1, 0);
    const std::string two32 = "1" + std::string(32, '0');
    c_data u;
    EXPECT_EQ(error_code_of([&] { set_literal(u, ULONG, two32.c_str(), uint32_t(two32.size()), 2, false); }),
              E_TOOBIG);
    c_data l;
    // The same digits that are too big for a ULONG are fine without a fixed type, which moves up
    // to LONG64.
    set_literal(l, LITERAL_INTEGER, two32.c_str(), uint32_t(two32.size()), 2, false);
    EXPECT_EQ(l.type(), LONG64);
    EXPECT_EQ(l.value.i8, int64_t(1) << 32);

    c_data bad;
    // A radix of 3 is refused with E_NEVER even though "1" would be a valid digit in it.
    EXPECT_EQ(error_code_of([&] { set_literal(bad, LONG, "1", 1, 3, false); }), E_NEVER);
    for (int32_t type : {int32_t(COMPLEX), int32_t(DCOMPLEX), int32_t(STRING), 15, 16, -1})
        EXPECT_EQ(error_code_of([&] { set_literal(bad, type, "1", 1, 10, false); }), E_NEVER) << type;
}

}  // namespace
}  // namespace tl
