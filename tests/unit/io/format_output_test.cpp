/*
 * Formats lists of values with a compiled format and compares the text left in the fixture's
 * output unit with an exact string. A test hands a format text and value cells to write(), which
 * empties the unit, gets the compiled format from the format cache and runs the formatted writer
 * over both. The table tests build their cells through a function taking the fixture, because the
 * cells come from its helpers. The error tests also look at what remains in the unit after an
 * exception, and the last test calls the writer directly on units it must refuse.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "io/format_output.h"
#include "io/free_format.h"
#include "io/io_test_util.h"
#include "io/print_test_util.h"
#include "io/unit_text_out.h"

namespace tl::test {
namespace {

class FormatOutput : public c_print_fixture {
public:
    // Keeps a copy of the text in formats_ before the lookup, so the characters handed to the
    // cache outlast the caller's temporary string and stay until TearDown.
    s_format& compiled(const std::string& format_text) {
        formats_.emplace_back();
        formats_.back().assign(format_text.data(), uint32_t(format_text.size()));
        return format_cache_lookup(formats_.back().text(), formats_.back().length());
    }
    // The return value is lost when the writer raises, so the error tests call text() themselves
    // afterwards. The unit is emptied before the format is compiled, so a format that fails to
    // compile also leaves empty text.
    std::string write(const std::string& format_text, std::vector<c_data*> values) {
        unit_string_clear(out());
        s_format& f = compiled(format_text);
        // A compiled format must be passed here: with a null pointer in its place the same
        // function prints in the free form.
        unit_print_formatted(out(), int64_t(values.size()), values.data(), &f);
        return text();
    }
    void TearDown() override {
        for (auto& t : formats_) t.release();
        c_print_fixture::TearDown();
    }
    std::vector<c_string<32>> formats_;
};

// Columns count from 0 inside a line and T counts from 1. In (A, 5X, TL3, A) "ab" ends at column
// 2, 5X moves to 7 and TL3 back to 4, so "cd" follows two blanks. TL5 after "abc" would give -2
// and stops at 0, so "d" overwrites "a". In (I2, 2(I3)) the fourth value finds the format used up,
// so a new line starts and the group is taken again, without the I2.
TEST_F(FormatOutput, ItemsBetweenTheValues) {
    struct s_case {
        const char* format;
        std::function<std::vector<c_data*>(FormatOutput&)> values;
        const char* expected;
    };
    const std::vector<s_case> cases = {
        {"(I3)", [](auto& t) { return std::vector<c_data*>{t.int2(1), t.int2(2)}; }, "  1\n  2\n"},
        {"(2I3)", [](auto& t) { return std::vector<c_data*>{t.int2(1), t.int2(2)}; }, "  1  2\n"},
        {"(I2, 2(I3))", [](auto& t) { return std::vector<c_data*>{t.ints({1, 2, 3, 4})}; }, " 1  2  3\n  4\n"},
        {"(I3, /, I3)", [](auto& t) { return std::vector<c_data*>{t.int2(1), t.int2(2)}; }, "  1\n  2\n"},
        {"(A, T10, A)", [](auto& t) { return std::vector<c_data*>{t.str("ab"), t.str("cd")}; }, "ab       cd\n"},
        {"(A, 5X, TL3, A)", [](auto& t) { return std::vector<c_data*>{t.str("ab"), t.str("cd")}; }, "ab  cd\n"},
        {"(A, TR2, A)", [](auto& t) { return std::vector<c_data*>{t.str("ab"), t.str("cd")}; }, "ab  cd\n"},
        {"(A, TL5, A)", [](auto& t) { return std::vector<c_data*>{t.str("abc"), t.str("d")}; }, "dbc\n"},
        // The X's blanks that T backs over are never written.
        {"(A, 4X, T2, A)", [](auto& t) { return std::vector<c_data*>{t.str("abc"), t.str("d")}; }, "adc\n"},
        // Trailing X runs: none at the end, written before a text.
        {"(A, 3X)", [](auto& t) { return std::vector<c_data*>{t.str("ab")}; }, "ab\n"},
        {"(A, 2X, 'z')", [](auto& t) { return std::vector<c_data*>{t.str("ab")}; }, "ab  z\n"},
        {"(I3, :, 'x')", [](auto& t) { return std::vector<c_data*>{t.int2(1)}; }, "  1\n"},
        {"(I3, 'x')", [](auto& t) { return std::vector<c_data*>{t.int2(1)}; }, "  1x\n"},
        {"(F5.1, F5.1)", [](auto& t) { return std::vector<c_data*>{t.complex8(1, 2)}; }, "  1.0  2.0\n"},
        {"(A, I4)", [](auto& t) { return std::vector<c_data*>{t.structure({{"A", t.str("s")}, {"B", t.int2(3)}})}; },
         "s   3\n"},
        {"(I3, $)", [](auto& t) { return std::vector<c_data*>{t.int2(5)}; }, "  5"},
        {"(I3, T6, I2, $)", [](auto& t) { return std::vector<c_data*>{t.int2(5), t.int2(6)}; }, "  5   6"},
        {"('hello')", [](auto&) { return std::vector<c_data*>{}; }, "hello\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(write(c.format, c.values(*this)), c.expected);
    }
}

// The formatted writer leaves -1 behind, while the free form leaves the line width there.
TEST_F(FormatOutput, WrapWidthIsOffAfterAFormattedWrite) {
    write("(I3)", {int2(1)});
    EXPECT_EQ(out().wrap_width, -1);
}

TEST_F(FormatOutput, Errors) {
    struct s_case {
        const char* name;
        const char* format;
        std::function<std::vector<c_data*>(FormatOutput&)> values;
        int32_t code;
        // One-based position of the offending value, or 0 when the error names none.
        int32_t arg_index;
        // An undefined second value leaves nothing written, so it is found before output starts. A
        // null second value is met during the transfer, after "  1" has gone out.
        const char* written;
    };
    const std::vector<s_case> cases = {
        {"undefined value", "(I3)", [](auto& t) { return std::vector<c_data*>{t.int2(1), t.undefined()}; }, E_UNDEF,
         2, ""},
        {"null value", "(I3)", [](auto& t) { return std::vector<c_data*>{t.int2(1), t.null()}; }, E_UNDEF, 2, "  1"},
        {"pointer", "(I3)", [](auto& t) {
             c_data* p = t.cell();
             p->set_pointer(1, 2);
             return std::vector<c_data*>{p};
         }, E_INVTYPE, 0, ""},
        // The text before the reversion that finds no data code stays.
        {"no data code", "('x')", [](auto& t) { return std::vector<c_data*>{t.int2(1)}; }, E_INFFMT, 0, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both start at 0 for each case, so a write that raises nothing shows up as a wrong code
        // instead of repeating the previous result.
        int32_t index = 0;
        int32_t code = 0;
        try {
            write(c.format, c.values(*this));
        } catch (const c_error& e) {
            code = e.code;
            // The index is taken only when the error is marked as having one; otherwise it counts
            // as 0.
            index = e.has(ERROR_ARG_INDEX) ? e.arg_index : 0;
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(index, c.arg_index);
        EXPECT_EQ(text(), c.written);
    }
}

// Both values share one line here, and the 1 is gone when the null raises. In the (I3) row of
// Errors the second value starts a new line, which is why the first value stays there.
TEST_F(FormatOutput, AnErrorInALineSinkLosesThePartialLine) {
    EXPECT_EQ(raised([&] { write("(I3, 2X, I3)", {int2(1), null()}); }).code, E_UNDEF);
    EXPECT_EQ(text(), "");
}

TEST_F(FormatOutput, ClosedAndBinaryUnitsAreRefused) {
    s_format& f = compiled("(I3)");
    c_data* one = int2(1);
    s_private_unit closed(9);
    EXPECT_EQ(raised([&] { unit_print_formatted(closed.unit, 1, &one, &f); }).code, IO_NOTOPEN);
    out().xdr = 1;
    const s_raised r = raised([&] { unit_print_formatted(out(), 1, &one, &f); });
    // Reset before the checks, because the unit belongs to the fixture. raised() hands the error
    // back as a value, so this line is reached although the write fails.
    out().xdr = 0;
    EXPECT_EQ(r.code, IO_INVOP);
    EXPECT_EQ(r.number, -1);
}

}  // namespace
}  // namespace tl::test
