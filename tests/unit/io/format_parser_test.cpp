/*
 * Compiles format texts and checks the resulting items, the errors for malformed texts, the order
 * in which items are served to values, and the format cache. Items are turned by describe() into a
 * short string, so a whole format can be compared in one table row. walk() does the same for
 * serving: it draws items as a writer with a given number of values would and notes where the
 * format starts again. The parser is reached through a hook that the fixture installs before each
 * test and removes afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/compiled_format.h"
#include "convert/default_formats.h"
#include "convert/format_cache.h"
#include "core/error.h"
#include "io/format_parser.h"

namespace tl::test {
namespace {

// The item code is the index, so the order of the names must follow the numbering of the FMT_
// codes. The range check keeps an unexpected code from reading past the 21 entries.
const char* code_name(int32_t code) {
    static const char* names[] = {"I", "B", "O", "Z", "F", "D", "E", "G", "A", "(", ")",
                                  "$", ":", "/", "txt", "T", "TLR", "X", "", "", "none"};
    return (code >= 0 && code <= 20) ? names[code] : "?";
}

// A compact picture of the items: code, then width.digits when set, repeat when above 1,
// fill '0', plus '+', left '-', upper 'U', C-style 'C', text in brackets.
std::string describe(const s_format& f) {
    std::string out;
    for (const s_format_item& it : f.items) {
        if (!out.empty()) out += ' ';
        // A count of 1 is left out, so (3/) giving plain "/" shows that the parser dropped the 3.
        if (it.repeat > 1) out += std::to_string(it.repeat) + "*";
        out += code_name(it.code);
        if (it.code == FMT_TEXT) {
            out += "[" + std::string(it.text.text(), it.text.length()) + "]";
            // Text items end here, since width, digits and flags are not part of their picture.
            continue;
        }
        if (it.code == FMT_GROUP_OPEN || it.code == FMT_GROUP_CLOSE) continue;
        // For data codes -1 means that no width was given. For T, TL, TR and X it can be a real
        // distance, as in tl giving TLR-1, so their number is printed whatever it is.
        if (it.width != -1 || it.code >= FMT_T) out += std::to_string(it.width);
        if (it.digits != -1) out += "." + std::to_string(it.digits);
        if (it.fill == '0') out += "z";
        if (it.plus) out += "+";
        if (it.left) out += "-";
        if (it.upper) out += "U";
        if (it.quoted) out += "C";
    }
    return out;
}

// Compiling is a separate step from construction: if compile() throws, the object already exists
// and its destructor still destroys the partly built format.
struct FormatText {
    std::string text;
    s_format format;
    explicit FormatText(const std::string& t) : text(t) {}
    ~FormatText() { format.destroy(); }
    void compile() { format.compile(text.data(), uint32_t(text.size())); }
};

class FormatParser : public ::testing::Test {
protected:
    void SetUp() override { install_format_parser(); }
    void TearDown() override { set_format_parser(nullptr); }

    // Meant for formats that must compile; an error leaves this function and fails the calling
    // test.
    std::string compiled(const std::string& text) {
        FormatText f(text);
        f.compile();
        return describe(f.format);
    }
    // The error code and text of a format that must not compile.
    std::pair<int32_t, std::string> failure(const std::string& text) {
        FormatText f(text);
        try {
            f.compile();
        } catch (const c_error& e) {
            return {e.code, e.has(ERROR_ARG_TEXT) ? std::string(e.text) : std::string()};
        }
        // Code 0 matches no row of the error table, and the description shows in the failure
        // message what the text was compiled to.
        return {0, "compiled: " + describe(f.format)};
    }
};

// Positions are folded while compiling. 5X followed by TL3 leaves 5 - 3 = 2 blanks and a move of
// 0, and 2X,3X becomes 0 and 5. Across a colon, 5X and TL7 give 0 and 5 - 7 = -2 behind it. T is
// stored from 0, so T5 becomes 4. A leading zero asks for zero fill, but I05.3 loses it because
// digits are given, while F08.2 keeps it.
TEST_F(FormatParser, CompilesToItems) {
    struct {
        const char* text;
        const char* items;
    } cases[] = {
        {"(I3)", "I3"},
        {"$(I3)", "I3"},
        {"( I3 )", "I3"},
        {"(I3,)", "I3"},
        {"(I3/I4)", "I3 / I4"},
        {"(3/)", "/"},
        {"(/)", "/"},
        {"(I255)", "I255"},
        {"(I05)", "I5z"},
        {"(I5.3)", "I5.3"},
        {"(I05.3)", "I5.3"},
        {"(F08.2)", "F8.2zU"},
        {"(Z)", "ZU"},
        {"(z)", "Z"},
        {"(e12.4)", "E12.4"},
        {"(A05)", "A5"},
        {"(I+5)", "I5+"},
        {"(I-5)", "I5-"},
        {"(I+-5)", "I5+-"},
        {"(3I4)", "3*I4"},
        {"(2(A, F5.1))", "2*( A F5.1U )"},
        {"(5X,TL3,A)", "X2 TLR0 A"},
        {"(2X,3X)", "X0 X5"},
        {"(5X,:,TL7)", "X0 : TLR-2"},
        {"(X)", "X1"},
        {"(0X)", "X0"},
        {"(T5,TR2,tl)", "T4 TLR2 TLR-1"},
        {"(T)", "T0"},
        {"('hello')", "txt[hello]"},
        {"(\"it's\")", "txt[it's]"},
        {"(3Habc,I2)", "txt[abc] I2"},
        {"(%\"a=%5.2f%%\")", "txt[a=] F5.2C txt[%]"},
        {"(%'%d|%-08X|%+s')", "IC txt[|] Z8z-UC txt[|] A+C"},
        {"(%'%08.3d')", "I8.3C"},
        {"(%'x\\ny\\q')", "txt[x\ny\\q]"},
        {"(%'%G%g')", "GUC GC"},
        {"(3$)", "$"},
    };
    for (const auto& c : cases) EXPECT_EQ(compiled(c.text), c.items) << c.text;
}

// The limits are tested from both sides: a width of 255 compiles in the table above and 256 is a
// range error here. Messages are compared letter for letter, so a changed wording in the parser
// needs the same change in this table.
TEST_F(FormatParser, RejectsBadFormats) {
    struct {
        const char* text;
        int32_t code;
        // Compared for E_INVFMT only; the E_RANGE rows leave it empty.
        const char* message;
    } cases[] = {
        {"", E_INVFMT, "empty format"},
        {"I3", E_INVFMT, "missing opening ("},
        {"$", E_INVFMT, "missing opening ("},
        {"(I3) ", E_INVFMT, "extra characters in format"},
        {"(I3", E_INVFMT, "unexpected end of format"},
        {"(2(I3)", E_INVFMT, "unexpected end of format"},
        {"(,I3)", E_INVFMT, "multiple ,'s"},
        {"((,I3))", E_INVFMT, "unexpected ,"},
        {"(I3 I4)", E_INVFMT, "unexpected code"},
        {"(I3 2(I4))", E_INVFMT, "unexpected group specifier"},
        {"(2(I3,))", E_INVFMT, "unexpected )"},
        {"(I256)", E_RANGE, ""},
        {"(F10.256)", E_RANGE, ""},
        {"(0I3)", E_INVFMT, "repeat count <1"},
        {"(0(I3))", E_INVFMT, "repeat count <1"},
        {"(T0)", E_INVFMT, "width <1"},
        {"(I3 4)", E_INVFMT, "unexpected number"},
        {"(.5)", E_INVFMT, "unexpected ."},
        {"(I++3)", E_INVFMT, "extra '+'"},
        {"(I--3)", E_INVFMT, "extra '-'"},
        {"(+I3)", E_INVFMT, "extra '+'"},
        {"('abc)", E_INVFMT, "missing closing '"},
        {"(\"abc)", E_INVFMT, "missing closing \""},
        {"(H)", E_INVFMT, "missing repetition count"},
        {"(5Hab)", E_INVFMT, "not enough chasr for H string"},
        {"(Q)", E_INVFMT, "invalid character"},
        {"(%I3)", E_INVFMT, "invalid character"},
        {"(%'%q')", E_INVFMT, "invalid format code"},
        {"(%'ab\"')", E_INVFMT, "invalid character"},
        {"(%'ab", E_INVFMT, "unexpected end of format"},
        {"(I+)", E_INVFMT, "number expected"},
        {"(268435456X)", E_INVFMT, "number too big"},
        {"()", E_INVFMT, "empty format"},
    };
    for (const auto& c : cases) {
        const auto got = failure(c.text);
        // The text is printed with the code, so a format that compiled by mistake shows its items.
        EXPECT_EQ(got.first, c.code) << c.text << " " << got.second;
        if (c.code == E_INVFMT) {
            EXPECT_EQ(got.second, c.message) << c.text;
        }
    }
}

// The flags are compared as a whole, so a bit set in addition to the expected one fails too. A
// text with a T position has a flag but still no data code.
TEST_F(FormatParser, MarksAndFlags) {
    FormatText a("(I3, $)");
    a.compile();
    EXPECT_TRUE(a.format.has_data_codes);
    EXPECT_EQ(a.format.flags, uint32_t(FORMAT_HAS_DOLLAR));
    FormatText b("('hello', T3)");
    b.compile();
    EXPECT_FALSE(b.format.has_data_codes);
    EXPECT_EQ(b.format.flags, uint32_t(FORMAT_HAS_POSITION));
}

// The codes served for n values (data codes only, with their widths).
std::string walk(s_format& f, int values) {
    // Comes before the first next_item() here, as in the tests that draw items directly.
    f.require_items();
    std::string out;
    int served = 0;
    while (served < values) {
        // false says that a value is still waiting, so at the end of the format the walk goes back
        // and continues. With no data code to come back to, this call raises an error.
        s_format_item* it = f.next_item(false);
        // Codes above FMT_A take no value, so they are passed over without being counted.
        if (it->code > FMT_A) continue;
        if (!out.empty()) out += ' ';
        // Looked at right after the call that served the item, so the ^ lands on the first item
        // after going back and not on those that follow.
        if (f.reverted) out += "^";
        out += code_name(it->code) + std::to_string(it->width);
        ++served;
    }
    // What follows the last value.
    while (s_format_item* it = f.next_item(true)) {
        out += std::string(" +") + code_name(it->code);
        // Stops at the next data code, which would need another value. A colon does not stop the
        // walk: it is served like other items, and ending the output there is left to the caller.
        if (it->code <= FMT_A) break;
    }
    return out;
}

// Going back leads to the last top-level group with its repeat count, or to the start if there is
// none. In (I2, 2(A, F5.1)) the I2 and two rounds of the group serve five values; the sixth is ^A
// and the seventh F5. Then A comes next, because the group has a second round left. In (3I2, I4)
// the fifth value starts again at I2.
TEST_F(FormatParser, WalksWithGroupsAndReversion) {
    struct {
        const char* text;
        int values;
        const char* served;
    } cases[] = {
        {"(I2, 2(A, F5.1))", 7, "I2 A-1 F5 A-1 F5 ^A-1 F5 +A"},
        {"(2(I3, A))", 4, "I3 A-1 I3 A-1"},
        {"(I3, 2(A))", 5, "I3 A-1 A-1 ^A-1 A-1"},
        {"(I3)", 3, "I3 ^I3 ^I3"},
        {"(3I2, I4)", 5, "I2 I2 I2 I4 ^I2 +I"},
        {"(I3, :, 'x')", 1, "I3 +: +txt"},
        {"(I3, 'x', I2)", 1, "I3 +txt +I"},
        {"(2(2(I1), I2))", 6, "I1 I1 I2 I1 I1 I2"},
    };
    for (const auto& c : cases) {
        FormatText f(c.text);
        f.compile();
        EXPECT_EQ(walk(f.format, c.values), c.served) << c.text;
    }
}

// A value that waits for a data code would go round such a format forever. The first pass still
// serves the text, and the error comes when the walk would start again.
TEST_F(FormatParser, FormatWithoutDataLoopsNever) {
    FormatText f("('hello')");
    f.compile();
    f.format.require_items();
    EXPECT_EQ(f.format.next_item(false)->code, FMT_TEXT);
    try {
        f.format.next_item(false);
        FAIL() << "reversion without data codes";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_INFFMT);
    }
    // A group without data codes after its opening loops just the same.
    FormatText g("(I3, 2('x'))");
    g.compile();
    g.format.require_items();
    EXPECT_EQ(g.format.next_item(false)->code, FMT_I);
    EXPECT_EQ(g.format.next_item(false)->code, FMT_TEXT);
    EXPECT_EQ(g.format.next_item(false)->code, FMT_TEXT);
    EXPECT_THROW(g.format.next_item(false), c_error);
}

TEST_F(FormatParser, CacheCompilesOnceAndForgetsFailures) {
    // Paired with the call with 1 at the end, so the lookups in between run with the hook at 0.
    // The checks used here do not leave the test early, so the second call is reached.
    number_format_hook(0);
    std::string good = "(I3)";
    c_string<32> key{};
    key.assign(good.data(), uint32_t(good.size()));
    s_format& f = format_cache_lookup(key.text(), key.length());
    EXPECT_EQ(describe(f), "I3");
    s_format& again = format_cache_lookup(key.text(), key.length());
    // Comparing addresses shows that the second lookup found the stored format; a second compile
    // could have produced equal items at another place.
    EXPECT_EQ(&f, &again);
    c_string<32> bad{};
    bad.assign_cstr("(I3 I4)");
    // The second round shows that a failed compile leaves no entry behind: the same text must
    // raise the same error again instead of returning a half-built format.
    for (int i = 0; i < 2; ++i) {
        try {
            format_cache_lookup(bad.text(), bad.length());
            ADD_FAILURE() << "a bad format compiled";
        } catch (const c_error& e) {
            EXPECT_EQ(std::string(e.text), "unexpected code");
        }
    }
    key.release();
    bad.release();
    number_format_hook(1);
    default_format_items_build();
}

// The first argument is the number of characters to add, not the final width. Adding 2 to "-12"
// gives the five characters of I05, with the zeros placed after the sign. Adding 3 to "12" under
// I-5 puts the blanks on the right.
TEST_F(FormatParser, PadWidensFields) {
    FormatText f("(I05, I-5)");
    f.compile();
    c_string<32> text{};
    text.assign_cstr("-12");
    f.format.items[0].pad(2, true, text);
    EXPECT_STREQ(text.text(), "-0012");
    text.assign_cstr("12");
    f.format.items[1].pad(3, false, text);
    EXPECT_STREQ(text.text(), "12   ");
    text.release();
}

}  // namespace
}  // namespace tl::test
