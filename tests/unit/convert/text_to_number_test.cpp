/*
 * Checks the readers that turn text into integers, reals and complex numbers, and the conversion
 * kernels that use such reading for STRING elements. The tests are mostly tables of a text with
 * its expected value and the number of characters consumed. That count runs from the start of the
 * text, leading blanks included, which lets a caller go on reading behind the number. Output
 * variables start with values no row expects, so a result that was never written shows up. The
 * last test repeats some reads under a locale with a decimal comma.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <clocale>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

#include "conv_test_util.h"
#include "convert/text_to_number.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/int_text.h"

namespace tl::test {
namespace {

// An engine text for the readers, released at scope end.
struct s_text {
    c_string<32> s{};
    explicit s_text(const std::string& t) { s.assign(t.data(), static_cast<uint32_t>(t.size())); }
    ~s_text() { s.release(); }
    const char* text() const { return s.text(); }
    uint32_t length() const { return s.length(); }
};

// Makes numbers that are too large: 11 nines exceed 32 bits, and 20 nines exceed the largest
// unsigned 64-bit value, which also has 20 digits.
const std::string nines(int n) { return std::string(static_cast<size_t>(n), '9'); }

// In "  42xyz" the count 4 is two blanks and two digits. A number out of range is clamped to the
// nearest limit, yet all its digits are consumed. Without a digit the result is 0 with nothing
// consumed, and a sign must stand directly before its digit, so "- 5" fails.
TEST(ParseInteger, LongReader) {
    struct {
        std::string text;
        int32_t value;
        uint32_t consumed;
    } cases[] = {
        {"  42xyz", 42, 4},
        {"xyz", 0, 0},
        {nines(11), INT32_MAX, 11},
        {"-" + nines(11), INT32_MIN, 12},
        {"-2147483648", INT32_MIN, 11},
        {"2147483648", INT32_MAX, 10},
        {"+17", 17, 3},
        {"", 0, 0},
        {"- 5", 0, 0},
    };
    for (const auto& c : cases) {
        s_text t(c.text);
        int32_t v = 12345;
        uint32_t n = 999;
        parse_integer<i4>(t.text(), t.length(), &v, &n, 10);
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(n, c.consumed) << c.text;
    }
}

// The 8-bit and 16-bit readers do not clamp to their own range but keep the low bits of a wider
// result. The count pointer may be null, as it is in these helpers.
TEST(ParseInteger, NarrowAndWideReaders) {
    auto u1r = [](const std::string& s) {
        s_text t(s);
        uint8_t v = 0;
        parse_integer<u1>(t.text(), t.length(), &v, nullptr, 10);
        return int(v);
    };
    auto i1r = [](const std::string& s) {
        s_text t(s);
        int8_t v = 0;
        parse_integer<i1>(t.text(), t.length(), &v, nullptr, 10);
        return int(v);
    };
    auto u2r = [](const std::string& s) {
        s_text t(s);
        uint16_t v = 0;
        parse_integer<u2>(t.text(), t.length(), &v, nullptr, 10);
        return int(v);
    };
    auto i2r = [](const std::string& s) {
        s_text t(s);
        int16_t v = 0;
        parse_integer<i2>(t.text(), t.length(), &v, nullptr, 10);
        return int(v);
    };
    auto u4r = [](const std::string& s) {
        s_text t(s);
        uint32_t v = 0;
        parse_integer<u4>(t.text(), t.length(), &v, nullptr, 10);
        return v;
    };
    auto i8r = [](const std::string& s) {
        s_text t(s);
        int64_t v = 0;
        parse_integer<i8>(t.text(), t.length(), &v, nullptr, 10);
        return v;
    };
    EXPECT_EQ(u1r("256"), 0);
    EXPECT_EQ(u1r("-1"), 255);
    EXPECT_EQ(i1r("200"), -56);
    EXPECT_EQ(u2r("70000"), 4464);
    EXPECT_EQ(i2r(nines(11)), -1);  // 2^31 - 1 saturated, low 16 bits
    EXPECT_EQ(u4r("-1"), 4294967295u);
    EXPECT_EQ(u4r("4294967296"), 4294967295u);
    // The digits are read first and the sign is applied after. 4294967296 is already too large, so
    // the maximum is returned despite the minus, while -4294967295 fits and wraps to 2^32 -
    // 4294967295 = 1.
    EXPECT_EQ(u4r("-4294967296"), 4294967295u);
    EXPECT_EQ(u4r("-4294967295"), 1u);
    EXPECT_EQ(i8r("-5"), -5);
    // The signed 64-bit reader goes through the unsigned range: the largest unsigned value has all
    // bits set, which is -1 when taken as signed. Twenty nines clamp to the same bits.
    EXPECT_EQ(i8r("18446744073709551615"), -1);
    EXPECT_EQ(i8r(nines(20)), -1);
}

// This reader reports a status as well. Blank text is told apart from unreadable text, a number
// that is too big still gives the maximum and its full length, and "-1" wraps without an error.
TEST(ParseUlong64, Status) {
    struct {
        std::string text;
        int32_t status;
        uint64_t value;
        uint32_t consumed;
    } cases[] = {
        {"xyz", E_INVCONV, 0, 0},
        {"   ", E_EMPTY, 0, 0},
        {"", E_EMPTY, 0, 0},
        {nines(20), E_TOOBIG, ~0ull, 20},
        {"12abc", 0, 12, 2},
        {"-1", 0, ~0ull, 2},
    };
    for (const auto& c : cases) {
        s_text t(c.text);
        uint64_t v = 7;
        uint32_t n = 99;
        EXPECT_EQ(parse_ulong64(t.text(), t.length(), &v, &n, 10), c.status) << c.text;
        // The value is compared only if something was read, so the table's 0 is no promise about v
        // after a failure.
        if (c.consumed > 0) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        EXPECT_EQ(n, c.consumed) << c.text;
    }
}

// A d or D works as the exponent letter: 1.5d3 is 1500. The rule reaches into hexadecimal text
// too, so 0x1d is expected to give 30, the value of 0x1e. Overflow yields infinity with status 0,
// and a failed read sets the value to 0 with nothing consumed, even after blanks.
TEST(TextToReal, DoubleReader) {
    const double inf = INFINITY;
    struct {
        std::string text;
        double value;
        int32_t status;
        uint32_t consumed;
    } cases[] = {
        {"1.5d3", 1500.0, 0, 5},
        {"1D-2", 0.01, 0, 4},
        {"2.5", 2.5, 0, 3},
        {"0x1d", 30.0, 0, 4},
        {"dog", 0.0, E_INVCONV, 0},
        {"1e400", inf, 0, 5},
        {"   ", 0.0, E_EMPTY, 0},
        {"", 0.0, E_EMPTY, 0},
        {"  -7.25e1xyz", -72.5, 0, 9},
        {"-inf", -inf, 0, 4},
        {"d", 0.0, E_INVCONV, 0},
    };
    for (const auto& c : cases) {
        s_text t(c.text);
        double v = 99.0;
        uint32_t n = 99;
        EXPECT_EQ(text_to_double(t.text(), t.length(), &v, &n), c.status) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(n, c.consumed) << c.text;
    }
    // NaN is tested apart from the table because it compares unequal to itself.
    s_text nan_text("nan");
    double v = 0;
    EXPECT_EQ(text_to_double(nan_text.text(), nan_text.length(), &v, nullptr), 0);
    EXPECT_TRUE(std::isnan(v));
}

// 3.4e39 is finite as a double but above the float range of about 3.4e38, so it becomes infinity
// without an error status.
TEST(TextToReal, FloatReader) {
    struct {
        std::string text;
        float value;
        uint32_t consumed;
    } cases[] = {
        {"3.4e39", INFINITY, 6},
        {"1d1", 10.0f, 3},
        {"0.1", 0.1f, 3},
    };
    for (const auto& c : cases) {
        s_text t(c.text);
        float v = 99.0f;
        uint32_t n = 99;
        EXPECT_EQ(text_to_float(t.text(), t.length(), &v, &n), 0) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(n, c.consumed) << c.text;
    }
}

TEST(TextToReal, LongTextWithDIsCopied) {
    std::string text = std::string(300, ' ') + "2.5d2";
    s_text t(text);
    double v = 0;
    uint32_t n = 0;
    EXPECT_EQ(text_to_double(t.text(), t.length(), &v, &n), 0);
    EXPECT_EQ(v, 250.0);
    // The count refers to the caller's text: 300 blanks and the 5 characters of the number.
    EXPECT_EQ(n, 305u);
    EXPECT_STREQ(t.text() + 300, "2.5d2");  // the text itself is never changed
}

// A second part is read only inside parentheses, so "1.5,2" stops after 3 characters with an
// imaginary part of 0. Within them a blank can replace the comma, and the second number and the
// closing parenthesis may be absent. "(abc)" consumes just the parenthesis, and blank text
// consumes its blanks, unlike in the real readers.
TEST(TextToComplex, Pairs) {
    struct {
        std::string text;
        double re, im;
        uint32_t consumed;
    } cases[] = {
        {"(1,2)", 1, 2, 5},
        {"  (1.5 , -2 )", 1.5, -2, 13},
        {"(3)", 3, 0, 3},
        {"(3,)", 3, 0, 4},
        {"(1 2)", 1, 2, 5},
        {"4", 4, 0, 1},
        {"1.5,2", 1.5, 0, 3},
        {"(abc)", 0, 0, 1},
        {"(1d1,2D1)", 10, 20, 9},
        {"", 0, 0, 0},
        {"   ", 0, 0, 3},
        {"(2,3", 2, 3, 4},
    };
    for (const auto& c : cases) {
        s_text t(c.text);
        s_dcomplex d{9, 9};
        uint32_t n = 99;
        text_to_dcomplex(t.text(), t.length(), &d, &n);
        EXPECT_EQ(d.re, c.re) << c.text;
        EXPECT_EQ(d.im, c.im) << c.text;
        EXPECT_EQ(n, c.consumed) << c.text;
        // The single-precision reader must consume the same characters and give the same parts,
        // rounded to float.
        s_complex f{9, 9};
        n = 99;
        text_to_complex(t.text(), t.length(), &f, &n);
        EXPECT_EQ(f.re, float(c.re)) << c.text;
        EXPECT_EQ(f.im, float(c.im)) << c.text;
        EXPECT_EQ(n, c.consumed) << c.text;
    }
}

// STRING row of the tables: unreadable text is 0, trailing characters are ignored.
TEST(StringToNumberKernels, AllVariants) {
    // One text for each outcome: a plain number, an unreadable one, a fraction, a negative number
    // and a complex pair.
    const std::vector<std::string> texts = {"12", "x7", "3.9", "-1", "(1.5,2)"};
    std::vector<c_string<32>> strings(texts.size());
    for (size_t k = 0; k < texts.size(); ++k)
        strings[k].assign(texts[k].data(), static_cast<uint32_t>(texts[k].size()));
    std::vector<unsigned char> source(strings.size() * 32);
    // The copies do not own any text. The strings remain the owners, so they are released only
    // after the last conversion.
    std::memcpy(source.data(), strings.data(), source.size());  // the string objects, moved as bytes

    // Integer targets read the digits up to the point, so 3.9 gives 3. -1 wraps in the unsigned
    // types, to 255 or 65535 for example, and the pair is readable only for the two complex types.
    struct {
        int type;
        std::vector<s_val> expected;
    } cases[] = {
        {LONG, {val<i4>(12), val<i4>(0), val<i4>(3), val<i4>(-1), val<i4>(0)}},
        {DOUBLE, {val<f8>(12), val<f8>(0), val<f8>(3.9), val<f8>(-1), val<f8>(0)}},
        {ULONG64, {val<u8>(12), val<u8>(0), val<u8>(3), val<u8>(~0ull), val<u8>(0)}},
        {LONG64, {val<i8>(12), val<i8>(0), val<i8>(3), val<i8>(-1), val<i8>(0)}},
        {BYTE, {val<u1>(12), val<u1>(0), val<u1>(3), val<u1>(255), val<u1>(0)}},
        {SBYTE, {val<i1>(12), val<i1>(0), val<i1>(3), val<i1>(-1), val<i1>(0)}},
        {UINT, {val<u2>(12), val<u2>(0), val<u2>(3), val<u2>(65535), val<u2>(0)}},
        {INT, {val<i2>(12), val<i2>(0), val<i2>(3), val<i2>(-1), val<i2>(0)}},
        {ULONG, {val<u4>(12), val<u4>(0), val<u4>(3), val<u4>(4294967295u), val<u4>(0)}},
        {FLOAT, {val<f4>(12), val<f4>(0), val<f4>(3.9f), val<f4>(-1), val<f4>(0)}},
        {COMPLEX, {c4v(12, 0), c4v(0, 0), c4v(3.9f, 0), c4v(-1, 0), c4v(1.5f, 2)}},
        {DCOMPLEX, {c8v(12, 0), c8v(0, 0), c8v(3.9, 0), c8v(-1, 0), c8v(1.5, 2)}},
    };
    // The expected bytes are the same for all variants and for both values of plain; neither may
    // change a result.
    for (const auto& c : cases)
        for (int variant = 0; variant < conv_variant_count; ++variant)
            for (bool plain : {false, true}) {
                const auto target =
                    run_conversion(STRING, c.type, variant, plain, source, static_cast<int64_t>(texts.size()));
                const size_t ts = esize(c.type);
                for (size_t k = 0; k < texts.size(); ++k)
                    EXPECT_EQ(std::memcmp(target.data() + k * ts, c.expected[k].bytes, ts), 0)
                        << texts[k] << " -> " << type_name(c.type) << " variant " << variant;
            }
    for (auto& s : strings) s.release();
}

// Given a text that could not be read, this picks the error: nothing but white space counts as
// empty, and a single other character makes it a failed conversion.
TEST(TextToNumber, FailureStatus) {
    EXPECT_EQ(parse_failure_status("", 0), E_EMPTY);
    EXPECT_EQ(parse_failure_status(" \t\n", 3), E_EMPTY);
    EXPECT_EQ(parse_failure_status(" x ", 3), E_INVCONV);
}

// Numbers read with a '.' decimal point whatever the thread's locale is; skipped when no
// locale with a decimal comma is installed.
TEST(TextToReal, DecimalPointIgnoresTheLocale) {
    const locale_t comma = comma_locale();
    if (comma == locale_t(0)) GTEST_SKIP() << "no locale with a decimal comma is installed";
    // uselocale changes the current thread only. The checks below are EXPECTs, which do not leave
    // the test, so a failed one still lets the old locale be restored.
    const locale_t old = uselocale(comma);
    double d = 0;
    float f = 0;
    uint32_t n = 0;
    s_text a("2.5"), b("1,5"), c("1.5d2");
    EXPECT_EQ(text_to_double(a.text(), a.length(), &d, &n), 0);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(n, 3u);
    text_to_double(b.text(), b.length(), &d, &n);
    EXPECT_EQ(d, 1.0);  // the comma ends the number
    EXPECT_EQ(n, 1u);
    text_to_float(c.text(), c.length(), &f, &n);
    EXPECT_EQ(f, 150.0f);
    EXPECT_EQ(n, 5u);
    s_dcomplex z{};
    // The comma has two possible meanings here, and it must still separate the two parts.
    s_text p("(1.5, 2.25)");
    text_to_dcomplex(p.text(), p.length(), &z, &n);
    EXPECT_EQ(z.re, 1.5);
    EXPECT_EQ(z.im, 2.25);
    // The old locale goes back first, because a locale must not be freed while the thread is using
    // it.
    uselocale(old);
    freelocale(comma);
}

}  // namespace
}  // namespace tl::test
