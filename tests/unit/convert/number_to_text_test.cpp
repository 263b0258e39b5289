/*
 * Checks how numbers become text, from single elements up to the conversion kernels. A test builds
 * a format item with make, passes it with a value through fmt to format_element, and compares the
 * result with a literal or with what printf gives. Further tests call integer_digits, the plain
 * text functions and the kernels with STRING as target directly. The table default_format_items is
 * shared state: many cases read it, and the test that clears it must build it again before it
 * ends. Strings are released by hand, so the helpers copy the text into a std::string first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "conv_test_util.h"
#include "number_samples.h"
#include "convert/default_formats.h"
#include "convert/number_to_text.h"
#include "core/engine_string.h"
#include "core/error.h"

namespace tl::test {
namespace {

struct s_item_desc {
    int32_t code;
    // A width of -1 means that none was given, and the default for the code and type applies. A
    // width of 0 is a real request: as long as the text needs, without padding.
    int32_t width = -1;
    int32_t digits = -1;
    const char* flags = "";  // '+' plus, '-' left, 'u' upper, '0' zero fill, 'q' quoted
};

// Fills only what the description names and leaves the other fields at the defaults of
// s_format_item. The base follows from the code, so a test cannot pair FMT_Z with base 10 by
// mistake.
s_format_item make(const s_item_desc& d) {
    s_format_item it;
    it.code = d.code;
    it.width = d.width;
    it.digits = d.digits;
    it.base = d.code == FMT_B ? 2 : d.code == FMT_O ? 8 : d.code == FMT_Z ? 16 : 10;
    for (const char* f = d.flags; *f; ++f) {
        if (*f == '+') it.plus = true;
        if (*f == '-') it.left = true;
        if (*f == 'u') it.upper = true;
        if (*f == '0') it.fill = '0';
        if (*f == 'q') it.quoted = true;
    }
    return it;
}

// T is a tag type such as i4 whose nested value type is the C++ number type. It cannot be deduced
// from the argument, so each call names it.
template <class T>
std::string fmt(typename T::value v, const s_format_item& item) {
    c_string<32> s{};
    // Puts text into the target first, so the result shows that format_element replaces the old
    // content and does not append to it.
    s.assign_cstr("old text");
    format_element<T>(&v, s, item);
    std::string r(s.text(), s.length());
    s.release();
    return r;
}

// The count must not be negative, as the cast would turn it into a huge size.
std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

struct s_text_case {
    std::string got;
    std::string expected;
};

// The texts are all made while the caller builds the vector, before the first comparison. An
// exception in one case therefore ends the test without any comparison, and the number in a
// failure message is the case's position counted from 0.
void check(const std::vector<s_text_case>& cases) {
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

const float f_nan = std::numeric_limits<float>::quiet_NaN();
const double d_inf = std::numeric_limits<double>::infinity();

// Default items pad on the left to a fixed width: 1.5 as FLOAT is 7 characters after 6 blanks, 13
// in all. FLOAT shows six significant digits and DOUBLE eight, with trailing zeros kept. Complex
// values apply the width to each part, and the parentheses and comma come on top, so a COMPLEX
// takes 29 characters. Infinity is spelled Inf for float and Infinity for double.
TEST(FormatElement, DefaultItems) {
    const auto& d = default_format_items;
    check({
        {fmt<u1>(0, d[BYTE]), "   0"},
        {fmt<i2>(-32768, d[INT]), "  -32768"},
        {fmt<i4>(2147483647, d[LONG]), "  2147483647"},
        {fmt<u8>(~0ull, d[ULONG64]), "  18446744073709551615"},
        {fmt<i8>(INT64_MIN, d[LONG64]), "  -9223372036854775808"},
        {fmt<f4>(1.5f, d[FLOAT]), blanks(6) + "1.50000"},
        {fmt<f4>(100000.0f, d[FLOAT]), blanks(6) + "100000."},
        {fmt<f4>(1.0e10f, d[FLOAT]), "  1.00000e+10"},
        {fmt<f8>(0.1, d[DOUBLE]), blanks(6) + "0.10000000"},
        {fmt<f8>(-0.0, d[DOUBLE]), blanks(6) + "-0.0000000"},
        {fmt<f4>(f_nan, d[FLOAT]), blanks(10) + "NaN"},
        {fmt<f4>(-f_nan, d[FLOAT]), blanks(9) + "-NaN"},
        {fmt<f8>(-d_inf, d[DOUBLE]), blanks(7) + "-Infinity"},
        {fmt<f4>(float(d_inf), d[FLOAT]), blanks(10) + "Inf"},
        {fmt<c4>({1.0f, -2.0f}, d[COMPLEX]), "(" + blanks(6) + "1.00000," + blanks(5) + "-2.00000)"},
        {fmt<c8>({0.1, d_inf}, d[DCOMPLEX]), "(" + blanks(6) + "0.10000000," + blanks(8) + "Infinity)"},
        // Powers of ten keep eight digits and a mantissa of 1, also when the double lies below.
        {fmt<f8>(1e-6, d[DOUBLE]), "   1.0000000e-06"},
        {fmt<f8>(1e-7, d[DOUBLE]), "   1.0000000e-07"},
        {fmt<f8>(1e20, d[DOUBLE]), "   1.0000000e+20"},
        {fmt<f8>(1e-11, d[DOUBLE]), "   1.0000000e-11"},
        {fmt<f8>(-1.91701765e17, d[DOUBLE]), "  -1.9170176e+17"},  // the double lies below the tie
        {fmt<f4>(1e-6f, d[FLOAT]), "  1.00000e-06"},
        // Rounding that carries into style e keeps every digit.
        {fmt<f4>(999999.9f, d[FLOAT]), "  1.00000e+06"},
        {fmt<f8>(99999999.9, d[DOUBLE]), "   1.0000000e+08"},
        {fmt<f8>(-99999999.9, d[DOUBLE]), "  -1.0000000e+08"},
    });
}

// A number wider than its field is replaced by stars and not cut. The digits field sets a minimum
// count of digits, while zero fill goes between the sign and the digits up to the width. A plus
// flag shows for u1 but has no effect on u4 and u8. Floating values lose their fraction towards
// zero, so -2.7 gives -2, and NaN gives the smallest 64-bit integer.
TEST(FormatElement, IntegerCodes) {
    check({
        {fmt<i4>(123, make({FMT_I, 2})), "**"},
        {fmt<i4>(-5, make({FMT_I, 1})), "*"},
        {fmt<i4>(5, make({FMT_I, 5, 3})), "  005"},
        {fmt<i4>(-5, make({FMT_I, 5, 3})), " -005"},
        {fmt<i4>(5, make({FMT_I, 5, 3, "+"})), " +005"},
        {fmt<u4>(5, make({FMT_I, 3, -1, "+"})), "  5"},
        {fmt<u8>(5, make({FMT_I, 3, -1, "+"})), "  5"},
        {fmt<u1>(5, make({FMT_I, 3, -1, "+"})), " +5"},
        {fmt<i4>(0, make({FMT_I, 1, 0})), "0"},
        {fmt<i4>(-5, make({FMT_I, 5, -1, "0"})), "-0005"},
        {fmt<i4>(5, make({FMT_I, 5, -1, "0+"})), "+0005"},
        {fmt<i4>(5, make({FMT_I, 5, -1, "0"})), "00005"},
        {fmt<i4>(5, make({FMT_I, 4, -1, "-"})), "5   "},
        {fmt<i1>(-128, make({FMT_I, 0})), "-128"},
        {fmt<i2>(7, make({FMT_I})), blanks(6) + "7"},
        {fmt<f8>(-2.7, make({FMT_I, 0})), "-2"},
        {fmt<f4>(f_nan, make({FMT_I, 0})), "-9223372036854775808"},
        {fmt<f8>(1e300, make({FMT_I})), std::string(12, '*')},
        {fmt<i4>(42, make({FMT_I, 0, 300})).size() == 300 ? "ok" : "bad", "ok"},
    });
}

// Negative numbers show their bit pattern in the width of their own type: -1 is ff as i1 and ffff
// as i2. Floating values are cut to a 64-bit integer first, so -1.5 becomes -1 and prints sixteen
// f. No sign is written, even with the plus flag.
TEST(FormatElement, BinaryOctalHexCodes) {
    check({
        {fmt<u1>(5, make({FMT_B})), blanks(5) + "101"},
        {fmt<i2>(-1, make({FMT_Z})), "   ffff"},
        {fmt<i2>(-1, make({FMT_Z, -1, -1, "u"})), "   FFFF"},
        {fmt<i4>(255, make({FMT_Z, 0})), "ff"},
        {fmt<f8>(-1.5, make({FMT_Z, 0})), std::string(16, 'f')},
        {fmt<i1>(-1, make({FMT_Z, 0})), "ff"},
        {fmt<i4>(8, make({FMT_O, 0, 4})), "0010"},
        {fmt<i4>(-1, make({FMT_Z, 0, -1, "+"})), "ffffffff"},
        {fmt<u8>(~0ull, make({FMT_B})), std::string(64, '1')},
        {fmt<i4>(-1, make({FMT_O, 0})), "37777777777"},
    });
}

// F and E without a width use one that depends on the type: for double 25 characters and 16
// decimals, for float in F 15 characters and 7 decimals. The quoted flag turns both defaults off
// and gives six decimals without padding. F and E always keep the decimal point, hence "2." for
// zero decimals. Integers go through double, which is why the largest u8 prints as
// 18446744073709551616.
TEST(FormatElement, FloatingCodes) {
    // G with width 0 acts as plain %g and ignores the digits; with a width it keeps trailing
    // zeros, and 0 digits count as 1. The exponent is taken after rounding: 99.96 with 2 digits
    // becomes 1.0e+02, whose exponent 2 is no longer below the precision, so style e is used.
    // Exact ties go to the even digit: 0.125 gives 0.12 and 0.375 gives 0.38.
    check({
        {fmt<f8>(1.5, make({FMT_F})), blanks(7) + "1.5000000000000000"},
        {fmt<f4>(1.5f, make({FMT_F})), blanks(6) + "1.5000000"},
        {fmt<f8>(1.5, make({FMT_F, -1, -1, "q"})), "1.500000"},
        {fmt<f8>(1.5, make({FMT_D, 8, 2})), "    1.50"},
        {fmt<f8>(-1.5, make({FMT_F, 10, 2, "0"})), "-000001.50"},
        {fmt<f8>(1.5, make({FMT_F, 8, 2, "+"})), "   +1.50"},
        {fmt<f8>(2.0, make({FMT_F, 0, 0})), "2."},
        {fmt<i4>(5, make({FMT_F, 0})), "5.000000"},
        {fmt<f8>(0.1, make({FMT_G, 0})), "0.1"},
        {fmt<f8>(0.1, make({FMT_G, 0, 3})), "0.1"},
        {fmt<f8>(1.5, make({FMT_G, 10, 3})), "      1.50"},
        {fmt<f8>(1.0e-20, make({FMT_G, 0, -1, "u"})), "1E-20"},
        {fmt<f8>(1.5, make({FMT_E})), "   1.5000000000000000e+00"},
        {fmt<f8>(1.5, make({FMT_E, 0, 2, "u"})), "1.50E+00"},
        {fmt<f4>(1.5f, make({FMT_E, 0})), "1.500000e+00"},
        {fmt<f8>(1e300, make({FMT_F})), std::string(25, '*')},
        // Width 0 and no digits: precision 6, so 301 integer digits, the point and six decimals.
        {std::to_string(fmt<f8>(1e300, make({FMT_F, 0})).size()), "308"},
        {std::to_string(fmt<f8>(1e300, make({FMT_F, 0, 16})).size()), "318"},
        {fmt<f4>(f_nan, make({FMT_F, 6, 2, "+"})), "  +NaN"},
        {fmt<f4>(float(d_inf), make({FMT_F, 6, 2, "+"})), "  +Inf"},
        {fmt<f8>(d_inf, make({FMT_E, 0, 2, "+"})), "+Infinity"},
        {fmt<f8>(d_inf, make({FMT_E, 4})), "****"},
        {fmt<u8>(~0ull, make({FMT_F, 0, 1})), "18446744073709551616.0"},
        {fmt<f8>(1e-6, make({FMT_E, 25, 17, "u"})), "  9.99999999999999955E-07"},
        {fmt<f8>(1e-6, make({FMT_G, 12, 3, "u"})), "    1.00E-06"},
        {fmt<f8>(1e-16, make({FMT_G, 16, 8, "u"})), "   1.0000000E-16"},
        {fmt<f8>(1e-11, make({FMT_G, 25, 17})), "   9.9999999999999994e-12"},
        {fmt<f8>(1e-16, make({FMT_G, 25, 17})), "   9.9999999999999998e-17"},
        {fmt<f8>(1e23, make({FMT_G, 25, 17})), "   9.9999999999999992e+22"},
        // Every integer digit of a large value is exact.
        {fmt<f8>(4.00041699999999983616e20, make({FMT_F, 30, 4})), "    400041699999999983616.0000"},
        {fmt<f8>(1e23, make({FMT_F, 0, 0})), "99999999999999991611392."},
        // G picks the style after rounding: 9.9999999e-5 rounds up to 1.0000e-4, still fixed.
        {fmt<f8>(9.9999999e-5, make({FMT_G, 16, 5, "u"})), "      0.00010000"},
        {fmt<f8>(999999.5, make({FMT_G, 12, 6})), " 1.00000e+06"},
        {fmt<f8>(99.96, make({FMT_G, 0, 2})), "99.96"},  // G0: plain %g
        {fmt<f8>(99.96, make({FMT_G, 9, 2, "+u"})), " +1.0E+02"},
        {fmt<f8>(9.6, make({FMT_G, 6, 1})), "1.e+01"},
        {fmt<f8>(9.6, make({FMT_G, 6, 0})), "1.e+01"},
        {fmt<f8>(99.96, make({FMT_G, 4, 2})), "****"},
        // Ties are decided by the exact binary value.
        {fmt<f8>(217881500000000.0, make({FMT_E, 16, 5, "u"})), "     2.17882E+14"},
        {fmt<f8>(0.125, make({FMT_F, 0, 2})), "0.12"},
        {fmt<f8>(0.375, make({FMT_F, 0, 2})), "0.38"},
        {fmt<f8>(2.5, make({FMT_F, 0, 0})), "2."},
        {fmt<f8>(1.0000000000000002, make({FMT_G, 0, -1})), "1"},
    });
}

// A on a number makes the default text first and then fits that to the width, keeping the first
// characters. The LONG 5 is 11 blanks and a 5, so A10 shows ten blanks and loses the digit, while
// A15 adds three more blanks. For complex values each part is cut separately.
TEST(FormatElement, ACode) {
    check({
        {fmt<i4>(5, make({FMT_A, 10})), blanks(10)},
        {fmt<i4>(5, make({FMT_A, 15})), blanks(14) + "5"},
        {fmt<i4>(5, make({FMT_A})), blanks(11) + "5"},
        {fmt<i4>(5, make({FMT_A, 15, -1, "-"})), blanks(11) + "5" + blanks(3)},
        {fmt<f4>(1.5f, make({FMT_A, 0})), blanks(6) + "1.50000"},
        {fmt<c4>({1, 2}, make({FMT_A, 3})), "(   ,   )"},
    });
}

TEST(FormatElement, StringElements) {
    // Formats a string element with the given item and returns a copy of the result, so both
    // strings can be released before the comparison.
    auto fs = [](const char* text, const s_format_item& item) {
        c_string<32> e{}, t{};
        e.assign_cstr(text);
        format_element<str>(&e, t, item);
        std::string r(t.text(), t.length());
        e.release();
        t.release();
        return r;
    };
    // All codes but A read a number from the text first: "12abc" counts as 12 and "abc" as 0. For
    // FMT_Z, "-1" is read as a 32-bit integer, which gives eight f and not sixteen. A works on the
    // text itself, cutting it after the width or padding it on the left.
    check({
        {fs("12abc", make({FMT_I, 4})), "  12"},
        {fs("abc", make({FMT_F, 0})), "0.000000"},
        {fs("-1", make({FMT_Z})), "    ffffffff"},
        {fs("2.5", make({FMT_F, 6, 2})), "  2.50"},
        {fs("inf", make({FMT_G, 0})), "Infinity"},
        {fs("hello", make({FMT_A})), "hello"},
        {fs("hello", make({FMT_A, 3})), "hel"},
        {fs("hello", make({FMT_A, 7})), "  hello"},
    });
    // A string formatted into itself by A keeps its text.
    c_string<32> self{};
    self.assign_cstr("same");
    // Source and target are the same object here, so clearing the target before reading the source
    // would lose the text.
    format_element<str>(&self, self, make({FMT_A}));
    EXPECT_STREQ(self.text(), "same");
    self.release();
}

TEST(FormatElement, InvalidCodeRaisesInternalError) {
    // The default item of STRING has the code FMT_NONE; only the code is changed below, so nothing
    // else in the item can cause the error.
    const s_format_item blank = default_format_items[STRING];
    int32_t v = 5;
    c_string<32> t{};
    for (int32_t code : {int32_t(FMT_NONE), 9, -1}) {
        s_format_item item = blank;
        item.code = code;
        try {
            format_element<i4>(&v, t, item);
            // Reached only if no error was raised, which would otherwise let the test pass
            // unnoticed.
            ADD_FAILURE() << code;
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, E_INTERN);
        }
        c_string<32> e{};
        try {
            format_element<str>(&e, t, item);
            ADD_FAILURE() << code;
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, E_INTERN);
        }
    }
    t.release();
}

TEST(IntegerDigits, BackwardsIntoBuffer) {
    char buffer[integer_digits_buffer];
    auto digits = [&](auto tag, typename decltype(tag)::value v, int base) {
        // The count goes in as the buffer size and comes back as the number of characters. The
        // digits end at the last byte of the buffer with no terminator after them, so the string
        // has to be built from the pointer and the count.
        uint32_t count = sizeof buffer;
        const char* first = integer_digits<decltype(tag)>(buffer, count, v, base);
        EXPECT_EQ(first + count, buffer + sizeof buffer);
        return std::string(first, count);
    };
    EXPECT_EQ(digits(i1{}, -128, 10), "-128");
    EXPECT_EQ(digits(i2{}, -32768, 10), "-32768");
    EXPECT_EQ(digits(i4{}, INT32_MIN, 10), "-2147483648");
    EXPECT_EQ(digits(i8{}, INT64_MIN, 10), "-9223372036854775808");
    EXPECT_EQ(digits(u8{}, ~0ull, 16), "ffffffffffffffff");
    EXPECT_EQ(digits(u8{}, ~0ull, 2), std::string(64, '1'));
    EXPECT_EQ(digits(u1{}, 5, 2), "101");
    EXPECT_EQ(digits(u4{}, 0, 10), "0");
    // A negative number keeps its minus sign in every base here. The bit pattern that FMT_Z shows
    // for negative values is therefore not the work of integer_digits on a signed type.
    EXPECT_EQ(digits(i4{}, -255, 16), "-ff");
}

// Copies the text and then releases the string it was given, so it suits results that are passed
// straight in and not used again.
std::string take(c_string<96> s) {
    std::string r(s.text(), s.length());
    s.release();
    return r;
}

// These texts have no padding and at most six significant digits, as with %g: 123456 stays whole
// and 1e6 turns into 1e+06. Integers are written in full.
TEST(TextG, PlainTexts) {
    const uint8_t b = 200;
    const int32_t l = INT32_MIN;
    const int64_t q = INT64_MIN;
    const uint64_t uq = ~0ull;
    const float f = 0.1f;
    const s_dcomplex dc{1, 2.5};
    const s_complex c{-1.5f, 1e-5f};
    check({
        {take(double_to_text_g(0.1)), "0.1"},
        {take(double_to_text_g(1e6)), "1e+06"},
        {take(double_to_text_g(123456)), "123456"},
        {take(complex_to_text_g<c8>({1, 2.5})), "(1,2.5)"},
        {take(scalar_to_text(BYTE, &b)), "200"},
        {take(scalar_to_text(LONG, &l)), "-2147483648"},
        {take(scalar_to_text(LONG64, &q)), "-9223372036854775808"},
        {take(scalar_to_text(ULONG64, &uq)), "18446744073709551615"},
        {take(scalar_to_text(FLOAT, &f)), "0.1"},
        {take(scalar_to_text(DCOMPLEX, &dc)), "(1,2.5)"},
        {take(scalar_to_text(COMPLEX, &c)), "(-1.5,1e-05)"},
    });
    c_string<32> s{};
    // STRING is not among the types that scalar_to_text accepts, so it raises instead of returning
    // the text.
    EXPECT_THROW(scalar_to_text(STRING, &s), c_error);
}

// The STRING column and STRING to STRING, through the tables in every variant.
TEST(NumberToStringKernels, AllVariants) {
    struct {
        s_val value;
        std::string text;
    } cases[] = {
        {val<u1>(7), "   7"},
        {val<i2>(5), blanks(7) + "5"},
        {val<i4>(-3), blanks(10) + "-3"},
        {val<f4>(1.5f), blanks(6) + "1.50000"},
        {val<f8>(0.1), blanks(6) + "0.10000000"},
        {c4v(1, 2), "(" + blanks(6) + "1.00000," + blanks(6) + "2.00000)"},
        {val<u8>(1), blanks(21) + "1"},
    };
    for (const auto& c : cases) {
        const size_t fs = esize(c.value.type);
        std::vector<unsigned char> source;
        // The source holds the same value three times, so a kernel that steps wrongly through its
        // elements shows up in the second or third text.
        for (int k = 0; k < 3; ++k) source.insert(source.end(), c.value.bytes, c.value.bytes + fs);
        for (int variant = 0; variant < conv_variant_count; ++variant)
            for (bool plain : {false, true}) {
                auto target = run_conversion(c.value.type, STRING, variant, plain, source, 3, 0);
                for (int k = 0; k < 3; ++k) {
                    // The target comes back as raw bytes that hold c_string objects of 32 bytes
                    // each. No destructor will run for them, so each one is released by hand after
                    // the comparison.
                    auto* s = reinterpret_cast<c_string<32>*>(target.data() + 32 * k);
                    EXPECT_EQ(std::string(s->text(), s->length()), c.text)
                        << type_name(c.value.type) << " variant " << variant;
                    s->release();
                }
            }
    }
}

// The middle source string stays empty while its target already holds text, so copying an empty
// string has to clear the target. The 100 characters of the last one are more than the 32 bytes of
// a c_string object can hold.
TEST(NumberToStringKernels, StringToString) {
    std::vector<c_string<32>> source(3);
    source[0].assign_cstr("alpha");
    source[2].assign_cstr(std::string(100, 'x').c_str());
    std::vector<c_string<32>> target(3);
    target[1].assign_cstr("overwritten");
    conv_plain_table[conv_contiguous][STRING][STRING](3, source.data(), target.data());
    EXPECT_STREQ(target[0].text(), "alpha");
    EXPECT_EQ(target[1].length(), 0u);
    EXPECT_EQ(std::string(target[2].text()), std::string(100, 'x'));
    // The very same object as source and target is left alone.
    void* list[1] = {&source[0]};
    kernel_args args{};
    args.count = 1;
    // This variant finds its elements through lists of pointers. Using one list for both sides
    // makes source and target the same object.
    args.a = list;
    args.b = list;
    conv_table[STRING][STRING][conv_gather_scatter](&args);
    EXPECT_STREQ(source[0].text(), "alpha");
    for (auto& s : source) s.release();
    for (auto& s : target) s.release();
}

TEST(DefaultFormats, TableAndEffectiveWidth) {
    // Clears the table to show that the build call fills it. Other tests read the same table, so
    // the build has to follow within this test.
    default_format_items_clear();
    EXPECT_EQ(default_format_items[FLOAT].code, FMT_NONE);
    default_format_items_build();
    // Both arrays are indexed by type number and need one entry for each type below STRING.
    const int32_t codes[] = {FMT_I, FMT_I, FMT_I, FMT_I, FMT_I, FMT_I, FMT_G, FMT_G, FMT_I, FMT_I, FMT_G, FMT_G};
    const int32_t widths[] = {4, 4, 8, 8, 12, 12, 13, 16, 22, 22, 13, 16};
    for (int t = 0; t < STRING; ++t) {
        EXPECT_EQ(default_format_items[t].code, codes[t]) << t;
        EXPECT_EQ(default_format_items[t].width, widths[t]) << t;
        EXPECT_EQ(default_format_items[t].base, 10);
        EXPECT_FALSE(default_format_items[t].plus || default_format_items[t].left || default_format_items[t].quoted);
    }
    EXPECT_EQ(default_format_items[FLOAT].digits, 6);
    EXPECT_EQ(default_format_items[DCOMPLEX].digits, 8);
    EXPECT_EQ(default_format_items[STRING].code, FMT_NONE);
    // Without a given width the result depends on code and type: B takes one place per bit, 16 for
    // INT and 64 for LONG64. A given width wins, 0 included, and a quoted item without one gets 0.
    EXPECT_EQ(effective_width(make({FMT_B}), INT), 16);
    EXPECT_EQ(effective_width(make({FMT_F}), FLOAT), 15);
    EXPECT_EQ(effective_width(make({FMT_F, -1, -1, "q"}), FLOAT), 0);
    EXPECT_EQ(effective_width(make({FMT_F, 0}), FLOAT), 0);
    EXPECT_EQ(effective_width(make({FMT_I, 9}), FLOAT), 9);
    EXPECT_EQ(effective_width(make({FMT_B}), LONG64), 64);
}

// The floating codes render as C's printf renders the same conversion, for seeded samples.
TEST(FormatElement, FloatingCodesMatchThePrintfOfTheCLibrary) {
    struct s_form {
        s_format_item item;
        const char* printf_format;
    };
    // The first item asks for 17 digits but is compared with "%+g", since G with width 0 ignores
    // them. The others use '#' because F and E keep the decimal point.
    const s_form forms[] = {
        {make({FMT_G, 0, 17, "+"}), "%+g"},
        {make({FMT_E, 0, -1, "u"}), "%#.6E"},
        {make({FMT_E, 0, 16, "u"}), "%#.16E"},
        {make({FMT_E, 0, 2}), "%#.2e"},
        {make({FMT_F, 0, 4}), "%#.4f"},
    };
    // G with a width cannot be compared with printf's own %#g, so these forms go through
    // printf_alternate_g, which needs width, precision and flags separately.
    struct s_g_form {
        s_format_item item;
        int width, precision;
        const char* flags;
    };
    const s_g_form g_forms[] = {
        {make({FMT_G, 25, 17}), 25, 17, ""},
        {default_format_items[DOUBLE], 16, 8, ""},
        {make({FMT_G, 12, 3, "u+"}), 12, 3, "+"},
        {make({FMT_G, 12, 6, "u"}), 12, 6, ""},
    };
    // Large enough for the longest fixed text: a sign, 309 integer digits, the point and four
    // decimals make 315 characters.
    char expected[512];
    // The seed is fixed, so each run checks the same 4000 values and a failure can be repeated.
    for (double x : sample_doubles(4000, 20240613)) {
        for (const s_form& f : forms) {
            std::snprintf(expected, sizeof expected, f.printf_format, x);
            ASSERT_EQ(fmt<f8>(x, f.item), expected) << f.printf_format << " of " << std::hexfloat << x;
        }
        for (const s_g_form& f : g_forms) {
            ASSERT_EQ(fmt<f8>(x, f.item), printf_alternate_g(x, f.flags, f.width, f.precision, f.item.upper))
                << "G" << f.width << "." << f.precision << " of " << std::hexfloat << x;
        }
        const float single = float(x);
        // Many samples lie beyond the float range and turn into infinities. Those are skipped,
        // because printf_alternate_g looks for an exponent in the text and an infinity has none.
        if (!std::isfinite(single)) continue;
        ASSERT_EQ(fmt<f4>(single, default_format_items[FLOAT]), printf_alternate_g(single, "", 13, 6, false))
            << std::hexfloat << single;
    }
}

// Number text keeps its '.' when the thread runs in a locale with a decimal comma.
TEST(FormatElement, DecimalPointIgnoresTheLocale) {
    const locale_t comma = comma_locale();
    if (comma == locale_t(0)) GTEST_SKIP() << "no locale with a decimal comma is installed";
    // Changes the locale of the calling thread only. The checks that follow are EXPECT and not
    // ASSERT, so a failure still reaches the lines that restore the old locale.
    const locale_t old = uselocale(comma);
    EXPECT_EQ(fmt<f4>(1.5f, default_format_items[FLOAT]), "      1.50000");
    EXPECT_EQ(fmt<f8>(0.1, default_format_items[DOUBLE]), "      0.10000000");
    EXPECT_EQ(take(double_to_text_g(0.25)), "0.25");
    EXPECT_EQ(take(complex_to_text_g<c8>({1, 2.5})), "(1,2.5)");
    // The old locale has to be back in place before the other is freed, as a locale must not be
    // freed while a thread uses it.
    uselocale(old);
    freelocale(comma);
}

}  // namespace
}  // namespace tl::test
