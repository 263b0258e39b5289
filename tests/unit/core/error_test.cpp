/*
 * Checks how errors are built, thrown, turned into message text and given a name for the value at
 * fault. A c_error carries a code plus optional position, cell, number and text, with arg_flags
 * telling which are present, and error_message_text combines them with the code's format in
 * error_table and a name from the caller. The throwing tests catch the c_error and inspect its
 * fields. Type errors also read the global running_error_arguments, which one test swaps for its
 * own cells and puts back afterwards.
 */
#include "core/error.h"

#include "core/data_cell.h"

#include <gtest/gtest.h>

#include <string>

namespace tl {
namespace {

TEST(ErrorTable, HasEveryCodeWithNameAndFormat) {
    EXPECT_STREQ(error_table[E_SUCCESS].name, "E_SUCCESS");
    EXPECT_STREQ(error_table[E_OOM].format, "out of memory: allocating %n bytes failed");
    // These numbers are pinned, so a renumbering fails here even when the table's names move along
    // with it.
    EXPECT_EQ(E_OOM, 142);
    EXPECT_EQ(E_QUIET, 150);
    EXPECT_EQ(E_UNDEF, 176);
    EXPECT_EQ(E_UNKNOWN, 179);
    EXPECT_EQ(IO_WRITE, 196);
    EXPECT_STREQ(error_table[IO_WRITE].name, "IO_WRITE");
    for (int code = 0; code < error_table_size; ++code) {
        // This has to be an ASSERT: a null name must end the test before the size check below
        // builds a std::string from it, which is undefined for a null pointer.
        ASSERT_NE(error_table[code].name, nullptr) << code;
        ASSERT_NE(error_table[code].format, nullptr) << code;
        EXPECT_GT(std::string(error_table[code].name).size(), 2u) << code;
    }
}

struct s_format_case {
    c_error error;
    const char* arg_name;
    const char* expected;
};

c_error text_error(int32_t code, const char* text) { return c_error::with_text(code, text); }

TEST(ErrorMessageText, FillsPresentPlaceholdersAndDropsOthers) {
    // The caller's arg_name counts only when the error carries a position: E_UNDEF with position 2
    // and "B" ends in "B", while the plain E_UNDEF ignores the same "B". Text carried by the error
    // is used without a position, so E_ARGFEW with "Y" shows "Y" although "X" was passed.
    // INT64_MIN is there because its magnitude does not fit a signed 64-bit number.
    const s_format_case cases[] = {
        {c_error::with_number(E_OOM, 1000), "", "out of memory: allocating 1000 bytes failed"},
        {c_error::with_number(E_OOM, INT64_MIN), "",
         "out of memory: allocating -9223372036854775808 bytes failed"},
        {text_error(E_INTERN, "boom"), "", "internal error: boom"},
        {c_error::with_arg(E_ARGFEW, 1), "", "too few arguments: "},
        {text_error(E_ARGFEW, "Y"), "X", "too few arguments: Y"},
        {c_error::plain(E_SUCCESS), "X", ""},
        {c_error::plain(E_QUIET), "X", ""},
        {c_error::with_arg(E_UNDEF, 2), "", "undefined variable: "},
        {c_error::with_arg(E_UNDEF, 2), "B", "undefined variable: B"},
        {c_error::plain(E_UNDEF), "B", "undefined variable: "},
        {c_error::with_arg_text(E_SCALAR_TYPE, 1, "STRING"), "A", "scalar STRING required: A"},
        {c_error::with_number(E_INVSIZE, -3), "", "invalid size: -3"},
        // A placeholder left empty keeps the blanks around it, but none trail the message.
        {c_error::with_arg(E_INVTYPE, 1), "A", "invalid type: A"},
        {text_error(E_INVTYPE, "INT"), "", "invalid type:  INT"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(error_message_text(c.error, c.arg_name)), c.expected)
            << c.error.name();
    }
}

// A placeholder left without its own data at the end of a message takes the name the error carries
// in another form, so the message does not end on an empty name.
TEST(ErrorMessageText, EndingPlaceholderWithoutDataTakesTheNameCarriedOtherwise) {
    const s_format_case cases[] = {
        {c_error::with_arg(E_NOSTRUCT, 1), "S", "struct not allowed: S"},
        {c_error::with_arg(E_ARGFEW, 1), "X", "too few arguments: X"},
        {text_error(E_ARGMANY, "CATCH"), "", "too many arguments: CATCH"},
        {text_error(E_RANGE, "LONG"), "", "range error: LONG"},
        {c_error::with_arg(E_INVSIZE, 2), "<Expression>", "invalid size: <Expression>"},
        {c_error::with_arg(E_INVDIM, 2), "N", "invalid dimension: N"},
        {c_error::with_arg_text(E_SCALAR_TYPE, 2, "OBJREF"), "", "scalar OBJREF required: "},
        {c_error::with_arg_text(E_INVTYPE, 1, "INT"), "A", "invalid type: A INT"},
        {text_error(E_INVDIM, "DIMENSION"), "", "invalid dimension: DIMENSION"},
        {c_error::with_number(E_INVDIM, 4), "", "invalid dimension:  4"},
        {c_error::plain(E_RANGE), "X", "range error: "},
        {text_error(E_FORVAR, "I"), "", "FOR variable  changed: I"},
        // A name given as empty text is shown quoted.
        {text_error(E_INVNAME, ""), "", "invalid name: ''"},
        {c_error::with_arg_text(E_INVNAME, 1, ""), "N", "invalid name: N"},
        {text_error(E_MESSAGE, ""), "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(error_message_text(c.error, c.arg_name)), c.expected)
            << c.error.name();
    }
}

TEST(ErrorMessageText, FormatWithoutPercentComesBackUnchanged) {
    c_error e = c_error::with_text(E_EQUARR, "ignored");
    // The number flag is added by hand, so text, a number and a caller's name are all on offer and
    // still none of them may reach the message.
    e.arg_flags |= ERROR_ARG_NUMBER;
    EXPECT_STREQ(error_message_text(e, "X"), error_table[E_EQUARR].format);
}

// The flags are single bits: 1 for the position, 2 for the cell, 4 for the number and 8 for the
// text. The combined forms add up, so with_arg_text gives 8 + 1 = 9. with_number gives 4 + 1 = 5
// because it also marks a position, which it sets to 0.
TEST(ErrorConstruction, FormsSetTheirFlags) {
    EXPECT_EQ(c_error::plain(E_FAILED).arg_flags, 0u);
    EXPECT_EQ(c_error::with_arg(E_FAILED, 3).arg_flags, 1u);
    EXPECT_EQ(c_error::with_cell(E_FAILED, nullptr).arg_flags, 2u);
    c_error n = c_error::with_number(E_FAILED, 7);
    EXPECT_EQ(n.arg_flags, 5u);
    EXPECT_EQ(n.arg_index, 0);
    EXPECT_EQ(c_error::with_text(E_FAILED, "t").arg_flags, 8u);
    EXPECT_EQ(c_error::with_arg_text(E_FAILED, 2, "t").arg_flags, 9u);
}

TEST(ErrorConstruction, LongTextIsCutTo255Characters) {
    std::string long_text(300, 'x');
    c_error e = c_error::with_text(E_FAILED, long_text.c_str());
    EXPECT_EQ(std::string(e.text), std::string(255, 'x'));
    char buffer[error_text_capacity];
    // The return value is the count of characters kept, not the source length: 300 characters give
    // 255, and "abc" gives 3.
    EXPECT_EQ(copy_error_text(long_text.c_str(), buffer), 255u);
    EXPECT_EQ(copy_error_text("abc", buffer), 3u);
}

TEST(ErrorConstruction, CopyKeepsEveryField) {
    c_error a = c_error::with_arg_text(E_INVTAG, 4, "TAG");
    // with_arg_text leaves the number flag unset, so this value also shows that init_copy copies a
    // field the flags do not mark as present.
    a.number = 9;
    c_error b;
    b.init_copy(a);
    EXPECT_EQ(b.code, a.code);
    EXPECT_EQ(b.arg_flags, a.arg_flags);
    EXPECT_EQ(b.arg_index, 4);
    EXPECT_EQ(b.number, 9);
    EXPECT_STREQ(b.text, "TAG");
}

TEST(ErrorRaise, ThrowsByValue) {
    try {
        raise_error_number(E_OOM, 12);
        // FAIL returns from the test without throwing, so a raise that wrongly came back is
        // reported here and not taken for a caught error.
        FAIL();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_OOM);
        EXPECT_EQ(e.number, 12);
    }
}

// An error whose message names a type gets the type of the value it names: a cell's, or the
// running built-in's argument or keyword at the position raised.
TEST(ErrorRaise, TypeErrorsCarryTheTypeOfTheValueTheyName) {
    c_data number, text, boolean, reference;
    number.set_long(3);
    text.set_string_cstr("x");
    boolean.set_byte(1);
    // The subkind bits are added to the flags set_byte leaves behind. They make this byte cell
    // count as "BOOLEAN", the type expected for position -2.
    boolean.flags |= c_data::SUBKIND_BOOLEAN << c_data::SUBKIND_SHIFT;
    reference.flags = c_data::FLAGS_REF;
    // A reference is named by the type of its target, so position 2 below expects "STRING".
    reference.target = &text;
    c_data* args[] = {&number, &reference};
    c_data* keywords[] = {nullptr, &boolean};
    const s_error_arguments running{2, 2, args, keywords};
    struct s_case {
        int32_t code;
        int32_t position;
        const char* text;  // null: no text
    };
    // Positive positions count arguments from 1 and negative ones count keywords, so 2 is args[1]
    // and -2 is keywords[1]. No type is attached when the keyword is null (-1), the position is
    // past the count (3) or it is 0. E_RANGE gets none even for a valid position, since its
    // message names no type.
    const s_case cases[] = {
        {E_INVTYPE, 1, "LONG"}, {E_INVTYPE, 2, "STRING"}, {E_INVTYPE, -2, "BOOLEAN"},
        {E_INVTYPE, -1, nullptr}, {E_INVTYPE, 3, nullptr}, {E_INVTYPE, 0, nullptr},
        {E_RANGE, 1, nullptr},
    };
    // The pointer is global while running is a local of this test, so the earlier value is kept
    // here and put back once the position lookups are done.
    const s_error_arguments* saved = running_error_arguments;
    running_error_arguments = &running;
    for (const auto& c : cases) {
        try {
            raise_error_arg(c.code, c.position);
            FAIL();
        } catch (const c_error& e) {
            EXPECT_EQ(e.arg_index, c.position);
            EXPECT_EQ(e.has(ERROR_ARG_TEXT), c.text != nullptr) << c.position;
            if (c.text) {
                EXPECT_STREQ(e.text, c.text);
            }
        }
    }
    // Outside a built-in nothing is known of the positions.
    running_error_arguments = nullptr;
    try {
        raise_error_arg(E_INVTYPE, 1);
    } catch (const c_error& e) {
        EXPECT_FALSE(e.has(ERROR_ARG_TEXT));
    }
    // A helper's unnamed type error named for an argument takes that argument's type.
    running_error_arguments = &running;
    c_error unnamed = c_error::plain(E_INVTYPE);
    name_argument_if_unnamed(unnamed, 2);
    EXPECT_STREQ(unnamed.text, "STRING");
    running_error_arguments = saved;
    // A cell error reads its type from the cell's own flags, so it works with the running
    // arguments already restored.
    for (c_data* cell : {&number, &text, &boolean}) {
        try {
            raise_error_cell(E_INVTYPE, cell);
        } catch (const c_error& e) {
            EXPECT_EQ(e.cell, cell);
            EXPECT_STREQ(e.text, message_type_name(cell->flags));
        }
    }
    EXPECT_STREQ(error_on_cell(E_RANGE, &text).text, "");
    // This comes last because reference.target and the checks above still use the cell.
    text.undef();
}

TEST(ErrorNaming, CellErrorNamesTheArgumentOnlyForTheHandedCell) {
    c_data handed, other;
    struct s_case {
        c_error error;
        bool named;
    };
    // The match is by cell address: only an error holding &handed gains position -3. An error with
    // another cell, a position, a text or nothing at all passes through without it.
    const s_case cases[] = {
        {c_error::with_cell(E_STRING, &handed), true},
        {c_error::with_cell(E_INVDIM, &handed), true},
        {c_error::with_cell(E_STRING, &other), false},
        {c_error::with_arg(E_STRING, 2), false},
        {c_error::with_text(E_INTERN, "no value"), false},
        {c_error::plain(E_RANGE), false},
    };
    for (const auto& c : cases) {
        try {
            naming_argument_for_cell(-3, &handed, [&] { throw c.error; });
            FAIL();
        } catch (const c_error& e) {
            EXPECT_EQ(e.has(ERROR_ARG_INDEX) && e.arg_index == -3, c.named) << c.error.name();
            // Gaining a position does not cost the error its cell, so handlers further out can
            // still compare the pointer.
            EXPECT_EQ(e.cell, c.error.cell);
        }
    }
}

TEST(ErrorNaming, TextGoesToErrorsThatNameNothing) {
    c_data cell;
    struct s_case {
        c_error error;
        const char* expected;
        bool renamed;
    };
    // Position 0 counts as naming nothing, so that E_SCALAR is renamed, while position 2 or a text
    // of its own keeps an error as it was. A cell alone does not count as a name either.
    const s_case cases[] = {
        {c_error::plain(E_UNDEF), "undefined variable: function result", true},
        {c_error::with_arg(E_SCALAR, 0), "scalar required: function result", true},
        {c_error::with_cell(E_INVTYPE, &cell), "invalid type:  function result", true},
        {c_error::with_arg(E_SCALAR, 2), "scalar required: ", false},
        {c_error::with_text(E_SCALAR, "X"), "scalar required: X", false},
    };
    for (const auto& c : cases) {
        try {
            naming_text("function result", [&] { throw c.error; });
            FAIL();
        } catch (const c_error& e) {
            EXPECT_EQ(std::string(error_message_text(e, "")), c.expected) << c.error.name();
            EXPECT_EQ(e.code, c.error.code);
            // A renamed error is one of the text form only: no cell or argument left for catchers.
            EXPECT_EQ(e.arg_flags, c.renamed ? uint32_t(ERROR_ARG_TEXT) : c.error.arg_flags);
        }
    }
    // When the callable does not throw, its return value is handed back.
    EXPECT_EQ(naming_text("function result", [] { return 7; }), 7);
}

}  // namespace
}  // namespace tl
