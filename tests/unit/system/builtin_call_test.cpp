// Calls from one built-in into another by name: the target sees the caller's positional values,
// its keywords matched by name into its own slot order (names it lacks dropped), and the result;
// a name no built-in has is E_NOTIMP naming it.
#include "session/started_session_test.h"

#include "core/data_cell.h"
#include "core/error.h"
#include "core/routine_record.h"
#include "exec/arg_frame.h"
#include "session/session.h"
#include "system/builtin_call.h"

#include <gtest/gtest.h>

#include <string>

namespace tl::test {
namespace {

// What the fake target saw: its positional count and which of its keyword slots were given.
struct s_seen {
    int32_t n_args = -1;
    std::string slots;
};
s_seen seen;

const char* const target_keywords[] = {"alpha", "beta", "gamma", nullptr};

void fake_target(c_arg& arg) {
    seen.n_args = arg.n_args;
    seen.slots.clear();
    for (int32_t k = 0; k < arg.n_keywords; ++k) seen.slots += arg.keywords[k] ? char('0' + arg.keywords[k]->value.i4) : '-';
    arg.result->set_long(arg.n_args > 0 ? arg.args[0]->value.i4 * 10 : -1);
}

class BuiltinCall : public StartedSessionTest {
protected:
    void SetUp() override {
        StartedSessionTest::SetUp();
        s().register_function(routine_record{"sf_sys_test_target", 2, 1, 2, target_keywords, fake_target,
                                             routine_no_operator, 0});
        frame.init();
        frame.session = &s();
        frame.heap = s().heap;
        frame.machine = s().executor;
        seen = s_seen{};
    }
    c_arg frame;
};

TEST_F(BuiltinCall, KeywordsMeetTheTargetsSlotsByName) {
    c_data value, one, three, result;
    value.set_long(4);
    one.set_long(1);
    three.set_long(3);
    call_builtin_function(frame, "SYS_TEST_TARGET", {&value}, {{"GAMMA", &three}, {"NOSUCH", &one}, {"ALPHA", &one}},
                          result);
    EXPECT_EQ(seen.n_args, 1);
    EXPECT_EQ(seen.slots, "1-3");
    EXPECT_EQ(result.value.i4, 40);
}

TEST_F(BuiltinCall, AForwardedFrameKeepsItsValuesAndMapsItsKeywords) {
    // The caller's own list: beta, delta, gamma (delta unknown to the target).
    const char* const caller_keywords[] = {"beta", "delta", "gamma", nullptr};
    c_data value, two, five, result;
    value.set_long(7);
    two.set_long(2);
    five.set_long(5);
    c_data* args[] = {&value};
    c_data* slots[] = {&two, &five, nullptr};
    frame.n_args = 1;
    frame.args = args;
    frame.n_keywords = 3;
    frame.keywords = slots;
    frame.result = &result;
    forward_to_builtin(frame, "SYS_TEST_TARGET", caller_keywords);
    EXPECT_EQ(seen.n_args, 1);
    EXPECT_EQ(seen.slots, "-2-");
    EXPECT_EQ(result.value.i4, 70);
}

TEST_F(BuiltinCall, MissingTargetsAndTooFewArgumentsAreErrors) {
    c_data result;
    try {
        call_builtin_function(frame, "SYS_NOT_BUILT_YET", {}, {}, result);
        FAIL() << "no error";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_NOTIMP);
        EXPECT_EQ(std::string(error_message_text(e, nullptr)), "not implemented yet: SYS_NOT_BUILT_YET");
    }
    try {
        call_builtin_function(frame, "SYS_TEST_TARGET", {}, {}, result);
        FAIL() << "no error";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_ARGFEW);
    }
    EXPECT_EQ(seen.n_args, -1);  // never reached
}

}  // namespace
}  // namespace tl::test
