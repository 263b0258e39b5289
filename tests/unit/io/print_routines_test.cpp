/*
 * Drives sp_print and sp_printf through hand-built argument frames and compares the text in a
 * string sink, the stored transfer count or the raised error with literal expectations. Most tests
 * are tables of cases whose lambdas build their cells only when the loop reaches them, so the
 * cells belong to the running test's fixture. run() is the common path: it fills a frame, picks
 * the routine and returns what the sink holds. The sink keeps its text from call to call within a
 * test, so the loops that compare text clear it before each case.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "io/free_format.h"
#include "io/io_test_util.h"
#include "io/print_routines.h"
#include "io/print_test_util.h"
#include "io/unit_text_out.h"

namespace tl::test {
namespace {

// These are indexes into s_frame::keywords, which has three slots. A further keyword would also
// need that array and the n_keywords value set in get() enlarged.
enum : int32_t { KW_FORMAT = 0, KW_IMPLIED = 1, KW_TRANSFER = 2 };

class PrintRoutines : public c_print_fixture {
public:
    // Runs PRINT (unit < -2) or PRINTF on that unit.
    std::string run(bool printf_form, std::vector<c_data*> args, c_data* format = nullptr, bool implied = false,
                    c_data* transfer = nullptr) {
        // The frame lives only for this call and borrows the cells; the fixture frees them in
        // TearDown.
        s_frame frame;
        frame.args = std::move(args);
        frame.keywords[KW_FORMAT] = format;
        // An absent keyword is a null slot, so implied = false is passed as "not given" and not as
        // a byte of zero.
        frame.keywords[KW_IMPLIED] = implied ? byte(1) : nullptr;
        frame.keywords[KW_TRANSFER] = transfer;
        if (printf_form)
            sp_printf(frame.get());
        else
            sp_print(frame.get());
        // This is the whole sink, including text left by earlier calls in the same test. When the
        // routine raises, this point is not reached and a test has to read text() itself.
        return text();
    }
    std::string print(std::vector<c_data*> args, c_data* format = nullptr, bool implied = false) {
        return run(false, std::move(args), format, implied);
    }
    std::string printf_out(std::vector<c_data*> args, const char* format = nullptr) {
        // The unit is PRINTF's first positional argument, so each value moves up by one: the
        // second value handed to this helper is argument 3 of the routine.
        args.insert(args.begin(), long4(-1));
        return run(true, std::move(args), format ? str(format) : nullptr);
    }
};

// args is a function because cells can only be made by a live fixture, while the table is built
// before any case runs. expected is the complete output with its final line end.
struct s_print_case {
    const char* name;
    std::function<std::vector<c_data*>(PrintRoutines&)> args;
    const char* format;  // FORMAT keyword, null when absent
    bool implied;
    const char* expected;
};

// A leading "$(I3)" string acts as a format only when a value follows it and implied is off;
// otherwise it is printed as text. The last two cases differ only by the colon: with one value,
// (I3, :, "x") ends at the colon and gives "  1", while (I3, "x") goes on to the literal and gives
// "  1x".
TEST_F(PrintRoutines, PrintWritesTheFreeAndFormattedForms) {
    // The free-form expectations follow from field widths: a byte takes 4 columns, an INT 8 and a
    // LONG 12, so byte 1 and long 1 fill 16 columns. An array ends its line before a following
    // scalar, but a scalar lets a following array continue on its line. A blank line separates the
    // pages of a three-dimensional array.
    const std::vector<s_print_case> cases = {
        {"no arguments", [](auto&) { return std::vector<c_data*>{}; }, nullptr, false, "\n"},
        {"byte and long fields", [](auto& t) { return std::vector<c_data*>{t.byte(1), t.long4(1)}; }, nullptr, false,
         "   1           1\n"},
        {"array then scalar", [](auto& t) { return std::vector<c_data*>{t.ints({2, 3}), t.int2(1)}; }, nullptr, false,
         "       2       3\n       1\n"},
        {"scalar then array", [](auto& t) { return std::vector<c_data*>{t.int2(1), t.ints({2, 3})}; }, nullptr, false,
         "       1       2       3\n"},
        {"two strings", [](auto& t) { return std::vector<c_data*>{t.str("a"), t.str("b")}; }, nullptr, false, "ab\n"},
        {"string array", [](auto& t) { return std::vector<c_data*>{t.strs({"a", "b"})}; }, nullptr, false, "a b\n"},
        {"string rows", [](auto& t) { return std::vector<c_data*>{t.strs({"a", "b", "c", "d"}, {2, 2})}; }, nullptr,
         false, "a b\nc d\n"},
        {"pointer", [](auto& t) {
             c_data* p = t.cell();
             // Of the two numbers only the second, 9, shows up in the printed name.
             p->set_pointer(2, 9);
             return std::vector<c_data*>{p};
         }, nullptr, false, "<PtrHeapVar9>\n"},
        {"string after string", [](auto& t) { return std::vector<c_data*>{t.str("ab"), t.strs({"c", "d"})}; },
         nullptr, false, "ab c d\n"},
        {"number then string", [](auto& t) { return std::vector<c_data*>{t.int2(1), t.str("a")}; }, nullptr, false,
         "       1a\n"},
        {"pages", [](auto& t) { return std::vector<c_data*>{t.indgen(INT, {2, 2, 2})}; }, nullptr, false,
         "       0       1\n       2       3\n\n       4       5\n       6       7\n"},
        {"structure", [](auto& t) { return std::vector<c_data*>{t.structure({{"A", t.int2(1)}, {"B", t.int2(2)}})}; },
         nullptr, false, "{       1       2}\n"},
        {"null", [](auto& t) { return std::vector<c_data*>{t.null()}; }, nullptr, false, "!NULL\n"},
        {"null implied", [](auto& t) { return std::vector<c_data*>{t.null()}; }, nullptr, true, "null\n"},
        {"int implied", [](auto& t) { return std::vector<c_data*>{t.int2(1)}; }, nullptr, true, "       1\n"},
        {"float implied", [](auto& t) { return std::vector<c_data*>{t.float4(1.0f)}; }, nullptr, true,
         "       1.0000000\n"},
        {"format argument", [](auto& t) { return std::vector<c_data*>{t.str("$(I3)"), t.int2(5)}; }, nullptr, false,
         "  5\n"},
        {"format argument alone is text", [](auto& t) { return std::vector<c_data*>{t.str("$(I3)")}; }, nullptr,
         false, "$(I3)\n"},
        {"format argument ignored when implied", [](auto& t) { return std::vector<c_data*>{t.str("$(I3)"), t.int2(5)}; },
         nullptr, true, "$(I3)\n       5\n"},
        {"empty FORMAT is no format", [](auto& t) { return std::vector<c_data*>{t.int2(5)}; }, "", false,
         "       5\n"},
        {"FORMAT keyword", [](auto& t) { return std::vector<c_data*>{t.int2(5)}; }, "(I3)", false, "  5\n"},
        {"text format without values", [](auto&) { return std::vector<c_data*>{}; }, "('hello')", false, "hello\n"},
        {"colon stops", [](auto& t) { return std::vector<c_data*>{t.int2(1)}; }, "(I3, :, \"x\")", false, "  1\n"},
        {"no colon", [](auto& t) { return std::vector<c_data*>{t.int2(1)}; }, "(I3, \"x\")", false, "  1x\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the clear, the text of the earlier cases would stand in front of this one and
        // the comparison would fail.
        unit_string_clear(out());
        // A null format passes no keyword, while "" still makes a string cell; the empty FORMAT
        // case depends on that difference.
        EXPECT_EQ(print(c.args(*this), c.format ? str(c.format) : nullptr, c.implied), c.expected);
    }
}

// When values remain at the end of a format, a new line starts and the format is taken up again at
// its last group. With (I2, 2(I3)) and 1 to 4, I2 writes " 1", the group writes "  2  3", and 4 is
// then written by the group's I3 as "  4", not by I2.
TEST_F(PrintRoutines, PrintfWritesOnItsUnit) {
    struct s_case {
        const char* name;
        std::function<std::vector<c_data*>(PrintRoutines&)> values;
        const char* format;
        const char* expected;
    };
    // The unit counts as an argument here, so "$(I3)" serves as a format from three arguments on:
    // unit, format, value. With the unit and the string alone it is printed as text.
    const std::vector<s_case> cases = {
        {"unit alone", [](auto&) { return std::vector<c_data*>{}; }, nullptr, "\n"},
        {"free form", [](auto& t) { return std::vector<c_data*>{t.int2(1), t.int2(2)}; }, nullptr,
         "       1       2\n"},
        {"reversion starts lines", [](auto& t) { return std::vector<c_data*>{t.int2(1), t.int2(2)}; }, "(I3)",
         "  1\n  2\n"},
        {"two per line", [](auto& t) { return std::vector<c_data*>{t.int2(1), t.int2(2)}; }, "(2I3)", "  1  2\n"},
        {"reversion to the last group",
         [](auto& t) { return std::vector<c_data*>{t.int2(1), t.int2(2), t.int2(3), t.int2(4)}; }, "(I2, 2(I3))",
         " 1  2  3\n  4\n"},
        {"format argument", [](auto& t) { return std::vector<c_data*>{t.str("$(I3)"), t.int2(5)}; }, nullptr,
         "  5\n"},
        {"format argument needs three arguments", [](auto& t) { return std::vector<c_data*>{t.str("$(I3)")}; },
         nullptr, "$(I3)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unit_string_clear(out());
        EXPECT_EQ(printf_out(c.values(*this), c.format), c.expected);
    }
}

// The $ holds back the line end, so the sink still has "  5" on an open line when PRINT adds "x"
// and closes it. The sink must not be cleared between the two calls.
TEST_F(PrintRoutines, DollarLeavesTheLineOpenForTheNextPrint) {
    printf_out({int2(5)}, "(I3, $)");
    EXPECT_EQ(print({str("x")}), "  5x\n");
}

TEST_F(PrintRoutines, PrintfWritesToAFileUnit) {
    c_temp_dir dir;
    const std::string path = dir.file("out.txt");
    // The unit is opened in the fixture's own table, which global_lun_table points to during the
    // test, so PRINTF finds it by the number 3.
    unit_open(*table_.entry(3), path.c_str(), UK_FILE_WRITE, 0);
    // run() would return the text of the sink, which is not the target here, so the frame is
    // filled by hand.
    s_frame frame;
    frame.args = {long4(3), int2(7), str("ab")};
    frame.keywords[KW_FORMAT] = str("(I2, 1X, A)");
    sp_printf(frame.get());
    // The unit is closed before the file is read back, so the result cannot depend on output still
    // held by the unit.
    unit_close(*table_.entry(3));
    EXPECT_EQ(read_file(path), " 7 ab\n");
}

// The count is in elements, not in format codes used: three array elements and a string give 4, a
// structure gives one for each of its three tags, and a complex value gives 1 although it takes
// two F5.1 codes. Nulls and implied output add nothing.
TEST_F(PrintRoutines, TransferCountIsStored) {
    struct s_case {
        const char* name;
        std::function<std::vector<c_data*>(PrintRoutines&)> values;
        const char* format;
        bool implied;
        int64_t expected;
    };
    const std::vector<s_case> cases = {
        {"array and string", [](auto& t) { return std::vector<c_data*>{t.ints({1, 2, 3}), t.str("a")}; }, nullptr,
         false, 4},
        {"implied counts nothing", [](auto& t) { return std::vector<c_data*>{t.ints({1, 2, 3})}; }, nullptr, true, 0},
        {"null is not counted", [](auto& t) { return std::vector<c_data*>{t.null(), t.int2(1)}; }, nullptr, false, 1},
        {"three tags", [](auto& t) {
             return std::vector<c_data*>{t.structure({{"A", t.int2(1)}, {"B", t.int2(2)}, {"C", t.int2(3)}})};
         }, "(3I3)", false, 3},
        {"complex is one element", [](auto& t) { return std::vector<c_data*>{t.complex8(1, 2)}; }, "(F5.1, F5.1)",
         false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh variable, so a count left by an earlier case cannot pass for this
        // one's.
        c_data* count = variable();
        run(false, c.values(*this), c.format ? str(c.format) : nullptr, c.implied, count);
        // The count is read through the i8 member of the value, which only makes sense when the
        // type is LONG64.
        EXPECT_EQ(count->type(), LONG64);
        EXPECT_EQ(count->value.i8, c.expected);
    }
}

TEST_F(PrintRoutines, TransferCountIsStoredWhenAnErrorEndsTheTransfer) {
    c_data* count = variable();
    // The values 1 and 2 go out before the null raises, so the count must be 2. Under a format a
    // null is an undefined value, unlike in free form, where it prints as !NULL.
    const s_raised r = raised([&] { run(false, {int2(1), int2(2), null()}, str("(I3)"), false, count); });
    EXPECT_EQ(r.code, E_UNDEF);
    EXPECT_EQ(count->value.i8, 2);
    // The error path has to leave auto_flush at 1 on the unit as well.
    EXPECT_EQ(out().auto_flush, 1);
}

TEST_F(PrintRoutines, Errors) {
    struct s_case {
        const char* name;
        std::function<void(PrintRoutines&)> action;
        int32_t code;
        const char* message;
        // Text the sink must hold after the error. It is empty throughout, so in the undefined
        // value case the 5 in front of it must not appear either.
        const char* written;
    };
    // LUN 200 is outside the table's range, whereas 5 is a valid number that the fixture has not
    // opened; the two raise different codes.
    const std::vector<s_case> cases = {
        {"format without parenthesis", [](auto& t) { t.print({t.int2(5)}, t.str("I3")); }, E_INVFMT,
         "missing opening (", ""},
        {"values with a format without data codes", [](auto& t) { t.print({t.int2(5)}, t.str("('x')")); }, E_INFFMT,
         "", ""},
        {"format keyword not a string", [](auto& t) { t.print({t.int2(5)}, t.int2(3)); }, E_STRING, "", ""},
        {"undefined value", [](auto& t) { t.print({t.int2(5), t.undefined()}); }, E_UNDEF, "", ""},
        {"unit out of range", [](auto& t) { t.run(true, {t.long4(200), t.int2(1)}); }, E_RANGE, "", ""},
        {"unit not open", [](auto& t) { t.run(true, {t.long4(5), t.int2(1)}); }, IO_NOTOPEN, "", ""},
        {"object with a format", [](auto& t) {
             c_data* o = t.cell();
             o->set_objref(1, 2);
             t.printf_out({o}, "(I3)");
         }, E_INVTYPE, "OBJREF", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unit_string_clear(out());
        const s_raised r = raised([&] { c.action(*this); });
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text, c.message);
        EXPECT_EQ(text(), c.written);
    }
}

// Positions start at 1 and count all positional arguments, the unit and a leading format string
// included. For the unit, "$(I3)", 5 and an undefined value the position is 4. A format given by
// keyword shifts nothing, so the same two values are reported as 2 by PRINT and 3 by PRINTF.
TEST_F(PrintRoutines, AnUndefinedValueIsNamedByItsPositionAmongTheArguments) {
    struct s_case {
        const char* name;
        std::function<void(PrintRoutines&)> action;
        int32_t position;
    };
    const std::vector<s_case> cases = {
        {"print", [](auto& t) { t.print({t.int2(5), t.undefined()}); }, 2},
        {"print, format first", [](auto& t) { t.print({t.str("$(I3)"), t.int2(5), t.undefined()}); }, 3},
        {"print, format keyword", [](auto& t) { t.print({t.int2(5), t.undefined()}, t.str("(I3)")); }, 2},
        {"print, implied", [](auto& t) { t.print({t.int2(5), t.undefined()}, nullptr, true); }, 2},
        {"printf", [](auto& t) { t.run(true, {t.long4(-1), t.int2(5), t.undefined()}); }, 3},
        {"printf, unit only before", [](auto& t) { t.run(true, {t.long4(-1), t.undefined()}); }, 2},
        {"printf, format second", [](auto& t) {
             t.run(true, {t.long4(-1), t.str("$(I3)"), t.int2(5), t.undefined()});
         }, 4},
        {"printf, format keyword", [](auto& t) { t.printf_out({t.int2(5), t.undefined()}, "(I3)"); }, 3},
        {"printf, format and null", [](auto& t) { t.printf_out({t.int2(5), t.null()}, "(I3)"); }, 3},
        {"printf, implied", [](auto& t) {
             t.run(true, {t.long4(-1), t.int2(5), t.undefined()}, nullptr, true);
         }, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const s_raised r = raised([&] { c.action(*this); });
        EXPECT_EQ(r.code, E_UNDEF);
        EXPECT_EQ(r.arg_index, c.position);
    }
}

// The error carries the LUN itself, 5, in its number field.
TEST_F(PrintRoutines, UnitNotOpenNamesTheLun) {
    const s_raised r = raised([&] { run(true, {long4(5), int2(1)}); });
    EXPECT_EQ(r.number, 5);
}

TEST_F(PrintRoutines, ImpliedPrintEntryPrintsOneValue) {
    // This entry takes a value directly, without a frame, and writes to the same sink. A structure
    // is spread over lines, with its tags indented and its strings quoted.
    implied_print(nullptr, *structure({{"A", int2(1)}, {"B", str("x")}}));
    EXPECT_EQ(text(), "{\n    \"A\": 1,\n    \"B\": \"x\"\n}\n");
}

}  // namespace
}  // namespace tl::test
