/*
 * Checks how !ERROR_STATE is filled, by errors that were caught and by the two MESSAGE calls, one
 * taking a text and one a name. Codes are stored negated there, so registry code 176 shows as
 * -176. The MESSAGE calls write the variable first and then raise E_MESSAGE, whose number carries
 * the flags. After a write, expect_copies checks that !ERR and !ERR_STRING followed.
 */
#include "session/error_state.h"

#include "core/error.h"
#include "session/sysvar_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace tl::test {
namespace {

struct ErrorState : SysvarFixture {
    // The base SetUp has to run before define(), which creates the variables that the accessors
    // below read.
    void SetUp() override {
        SysvarFixture::SetUp();
        define();
        ASSERT_NE(table.error_state, nullptr);
        ASSERT_EQ(table.error_state, &var("!ERROR_STATE"));
    }
    // A pointer, because the functions under test also accept null, meaning that the variables do
    // not exist yet.
    c_sysvar_table* variables() { return &table; }
    std::string name() { return tag_string("!ERROR_STATE", "NAME"); }
    std::string block() { return tag_string("!ERROR_STATE", "BLOCK"); }
    int32_t code() { return tag_element<int32_t>("!ERROR_STATE", "CODE"); }
    std::string msg() { return tag_string("!ERROR_STATE", "MSG"); }
    // !ERR and !ERR_STRING repeat CODE and MSG, and keep their protection.
    void expect_copies() {
        c_data& err = var("!ERR");
        c_data& text = var("!ERR_STRING");
        ASSERT_TRUE(err.is_scalar() && err.type() == LONG);
        ASSERT_TRUE(text.is_scalar() && text.type() == STRING);
        EXPECT_EQ(err.value.i4, code());
        EXPECT_EQ(text_of(text), msg());
        // Comparing the whole mask shows that a write changed the value without dropping the
        // protection or adding another mark.
        EXPECT_EQ(err.flags & c_data::MISC_MASK, sysvar_fixed);
        EXPECT_EQ(text.flags & c_data::MISC_MASK, sysvar_fixed);
    }

    // The E_MESSAGE error an operation raises (its number carries the flags).
    template <typename F>
    c_error raised(F&& f) {
        // Returns a copy, so the error can be examined after the handler ends. Only a c_error is
        // caught; anything else fails the test by itself.
        try {
            f();
        } catch (const c_error& e) {
            return e;
        }
        ADD_FAILURE() << "nothing raised";
        // Lets the caller's checks run on after the failure has been recorded.
        return c_error();
    }
};

TEST_F(ErrorState, StartsAsSuccess) {
    EXPECT_EQ(name(), "VUV_M_SUCCESS");
    EXPECT_EQ(block(), "VUV_MBLK_CORE");
    EXPECT_EQ(code(), 0);
    EXPECT_EQ(msg(), "");
    // The prefix kept in the structure is "% ", while the separate variable !MSG_PREFIX starts
    // empty.
    EXPECT_EQ(tag_string("!ERROR_STATE", "MSG_PREFIX"), "% ");
    EXPECT_EQ(text_of(var("!MSG_PREFIX")), "");
    expect_copies();
}

TEST_F(ErrorState, CaughtErrorsFillNameCodeAndMessage) {
    // arg_name fills the %s of a format and the error's number its %d: lun 5 gives "write error,
    // lun: 5".
    const struct {
        c_error error;
        const char* arg_name;
        const char* name;
        int32_t code;
        const char* msg;
    } cases[] = {
        {c_error::with_arg(E_UNDEF, 1), "UNDEFVAR", "VUV_M_UNDEF", -176, "undefined variable: UNDEFVAR"},
        {c_error::with_number(IO_WRITE, 5), nullptr, "VUV_M_WRITE", -196, "write error, lun: 5"},
        {c_error::with_number(E_OOM, 64), nullptr, "VUV_M_OOM", -142, "out of memory: allocating 64 bytes failed"},
        {c_error::plain(E_SUCCESS), nullptr, "VUV_M_SUCCESS", 0, ""},
    };
    // Nothing is reset between the rows, so the success row at the end must itself wipe the name,
    // code and message of the out of memory row.
    for (const auto& c : cases) {
        set_error_state(variables(), messages, c.error, c.arg_name);
        EXPECT_EQ(name(), c.name);
        EXPECT_EQ(block(), "VUV_MBLK_CORE");
        EXPECT_EQ(code(), c.code);
        EXPECT_EQ(msg(), c.msg);
        expect_copies();
        // The system tags are not touched.
        EXPECT_EQ(tag_string("!ERROR_STATE", "MSG_PREFIX"), "% ");
        EXPECT_EQ(tag_element<int32_t>("!ERROR_STATE", "SYS_CODE", 1), 0);
    }
    // Without the variable nothing happens.
    EXPECT_NO_THROW(set_error_state(nullptr, messages, c_error::plain(E_UNDEF), nullptr));
}

TEST_F(ErrorState, MessageWithAText) {
    // Any text is filed under the code of VUV_M_USER_ERR, 180, shown as -180. A null text puts the
    // success state back and raises nothing, and MESSAGE_NO_RAISE stores the text without raising.
    const struct {
        const char* text;
        int32_t flags;
        bool raises;
        const char* name;
        int32_t code;
        const char* msg;
    } cases[] = {
        {"P: oops", 0, true, "VUV_M_USER_ERR", -180, "P: oops"},
        {"quiet", MESSAGE_NOPRINT | MESSAGE_NONAME, true, "VUV_M_USER_ERR", -180, "quiet"},
        {"info", MESSAGE_NO_RAISE, false, "VUV_M_USER_ERR", -180, "info"},
        {nullptr, 0, false, "VUV_M_SUCCESS", 0, ""},  // /RESET
    };
    for (const auto& c : cases) {
        if (c.raises) {
            const c_error e = raised([&] { message_by_text(variables(), messages, c.text, c.flags); });
            EXPECT_EQ(e.code, E_MESSAGE);
            EXPECT_EQ(e.arg_flags, 5u);
            EXPECT_EQ(e.number, c.flags);
        } else {
            EXPECT_NO_THROW(message_by_text(variables(), messages, c.text, c.flags));
        }
        // These checks follow the raise, so they hold only if the variable was written before the
        // error was thrown.
        EXPECT_EQ(name(), c.name);
        EXPECT_EQ(block(), "VUV_MBLK_CORE");
        EXPECT_EQ(code(), c.code);
        EXPECT_EQ(msg(), c.msg);
        expect_copies();
    }
    // Before the variable exists the error is still raised.
    EXPECT_EQ(raised([&] { message_by_text(nullptr, messages, "x", 2); }).number, 2);
    // With neither a text nor a variable there is nothing to reset and nothing to raise.
    EXPECT_NO_THROW(message_by_text(nullptr, messages, nullptr, 0));
}

TEST_F(ErrorState, MessageByName) {
    const char* names[] = {"A", "B"};
    const char* formats[] = {"fa", "fb %d"};
    // The core block ends at 196, so A gets 197 and B 198, which the last row shows as -198.
    define_msgblk(messages, "MYB", "", 2, names, formats, false);
    // The calls here give no values for the formats, and MSG shows them with %s and %d still in
    // place.
    const struct {
        const char* block;  // null: the core block
        const char* name;
        const char* block_shown;
        int32_t code;
        const char* msg;
    } cases[] = {
        {nullptr, "VUV_M_UNDEF", "VUV_MBLK_CORE", -176, "undefined variable: %s"},
        {nullptr, "VUV_M_USER_ERR", "VUV_MBLK_CORE", -180, "%s"},
        {"MYB", "B", "MYB", -198, "fb %d"},
    };
    for (const auto& c : cases) {
        c_data block, name_cell;
        if (c.block) block.set_string_cstr(c.block);
        name_cell.set_string_cstr(c.name);
        const c_error e = raised([&] { message_by_name(variables(), messages, c.block ? &block : nullptr, name_cell, 4, 0, 0); });
        EXPECT_EQ(e.code, E_MESSAGE);
        EXPECT_EQ(e.number, 4);
        EXPECT_EQ(name(), c.name);
        // The local cell named block hides the fixture's method, hence this->.
        EXPECT_EQ(this->block(), c.block_shown);
        EXPECT_EQ(code(), c.code);
        EXPECT_EQ(msg(), c.msg);
        expect_copies();
        block.release();
        name_cell.release();
    }
}

TEST_F(ErrorState, MessageByNameFailures) {
    const struct {
        const char* block;
        const char* name;
        int32_t code;
        const char* text;
    } cases[] = {
        {"NOSUCH", "VUV_M_UNDEF", E_INTERN, "message block not found"},
        {"vuv_mblk_core", "VUV_M_UNDEF", E_INTERN, "message block not found"},  // exact block names
        {nullptr, "", E_EMPTY, ""},
        {nullptr, "vuv_m_undef", E_NOMSGNAME, "vuv_m_undef"},
    };
    for (const auto& c : cases) {
        // Puts the success state back before each row, so that a failing call that wrote anything
        // would show in the name check below.
        message_by_text(variables(), messages, nullptr, 0);
        c_data block, name_cell;
        if (c.block) block.set_string_cstr(c.block);
        name_cell.set_string_cstr(c.name);
        const c_error e = raised([&] { message_by_name(variables(), messages, c.block ? &block : nullptr, name_cell, 0, 0, 0); });
        EXPECT_EQ(e.code, c.code) << c.name;
        EXPECT_STREQ(e.text, c.text);
        if (c.code == E_EMPTY) {
            // The error points at the caller's own cell, so name_cell must stay alive until this
            // comparison is done.
            EXPECT_EQ(e.cell, &name_cell);
        }
        EXPECT_EQ(name(), "VUV_M_SUCCESS");  // nothing written
        block.release();
        name_cell.release();
    }
    // Without the variable MESSAGE's error comes at once, whatever the names.
    c_data bad;
    bad.set_string_cstr("NOSUCH");
    // The one cell serves as block and as name, and neither exists. E_MESSAGE instead of "message
    // block not found" shows that the missing variable is noticed before any search.
    const c_error e = raised([&] { message_by_name(nullptr, messages, &bad, bad, 9, 0, 0); });
    EXPECT_EQ(e.code, E_MESSAGE);
    EXPECT_EQ(e.number, 9);
    bad.release();
}

}  // namespace
}  // namespace tl::test
