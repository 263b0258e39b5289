/*
 * Runs language text through execute_text inside an assembled session and checks the returned 0 or
 * 1, what reached output units -1 and -2, and the state of the call-frame stack. Some tests call
 * execute_text straight from C++, others go through run_text so that EXECUTE is itself called from
 * a command; the two routes end differently when a STOP is signalled. The lambda tests follow a
 * text through lambda_source, which builds the routine source, lambda_routine, which compiles it
 * under a numbered name, and make_lambda, which hands that name out as a value. The fixture adds
 * two built-ins and the quiet-run hook before each test and restores the hooks afterwards.
 */
#include "exec/execute_text.h"

#include "compiler/compiler.h"
#include "compiler/program_units.h"
#include "core/char_tables.h"
#include "exec/arg_frame.h"
#include "exec/call_frames.h"
#include "exec/compile_driver.h"
#include "exec/control_signal.h"
#include "exec/lambda_compile.h"
#include "exec/machine.h"
#include "exec/machine_run.h"
#include "objects/heap.h"
#include "session/assembled_session_test.h"
#include "toplevel/builtin_table.h"
#include "toplevel/command_loop.h"

#include <optional>
#include <string>

namespace tl::test {
namespace {

// Built-ins the tests call from language code: a STOP without printing, and ON_ERROR 1 set on
// the calling frame.
void sp_test_stop(c_arg&) { throw arch::SIGNAL_STOP; }
void sp_test_on_error_1(c_arg& arg) {
    arg.machine->frame->flags |= FRAME_ON_ERROR;
    arg.machine->frame->on_error = 1;
}

// The assembled session, with the two test routines and the quiet-execution hook.
class ExecuteTextTest : public AssembledSessionTest {
protected:
    void add_routines(c_session& session) override {
        // Registered with the sp_ prefix, but the texts below call it as test_stop; the same holds
        // for test_on_error_1.
        session.register_procedure(
            routine_record{"sp_test_stop", 1, 0, 0, nullptr, sp_test_stop, routine_no_operator, 0});
        session.register_procedure(
            routine_record{"sp_test_on_error_1", 1, 0, 0, nullptr, sp_test_on_error_1, routine_no_operator, 0});
    }
    void SetUp() override {
        AssembledSessionTest::SetUp();
        // Quiet execution goes through this hook. It is set after the base SetUp, and TearDown
        // puts the hooks back before the session is taken down.
        run_hooks.unit_quiet = execute_unit_quiet;
    }
    void TearDown() override {
        restore_run_hooks();
        AssembledSessionTest::TearDown();
    }

    c_machine& m() { return *s().executor; }

    // No frame of the call stack may hold an EXECUTE unit once EXECUTE has returned.
    bool execute_frame_left() {
        // The range includes m().frame itself, so the lowest frame is checked even when nothing is
        // stacked above it. A frame may have no unit, hence the null test before the kind is read.
        for (const s_call_frame* f = m().frames; f <= m().frame; ++f)
            if (f->unit && f->unit->kind == UNIT_EXECUTE) return true;
        return false;
    }
};

// Empty and comment-only texts count as success. A bare expression such as 3+4 is a syntax error
// without retry, but with retry it succeeds and its value is printed. The two quiet flags act
// separately: quiet_execution silences the undefined variable, quiet_compile the syntax errors,
// and the result stays 0 in both cases.
TEST_F(ExecuteTextTest, ResultsAndReports) {
    const struct {
        const char* text;
        bool quiet_compile, quiet_execution, retry;
        int32_t result;
        const char* out;          // LUN -1
        const char* err_part;     // a part of LUN -2, "" for none expected
    } cases[] = {
        {"", false, false, false, 1, "", ""},
        {"; a comment only", false, false, false, 1, "", ""},
        {"print, 5", false, false, false, 1, "       5\n", ""},
        {"v = undefined_x", false, false, false, 0, "", "% Error: undefined variable: UNDEFINED_X"},
        {"v = undefined_x", false, true, false, 0, "", ""},
        {"3+4", false, false, false, 0, "", "% Error: syntax error"},
        {"3+4", false, false, true, 1, "       7\n", ""},
        {"3+", true, false, true, 0, "", ""},
        {"v = = 1", true, false, false, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The captured output keeps growing over the cases, so the lengths before the call mark
        // where this case's own text begins.
        const std::string out_before = output(-1), err_before = output(-2);
        EXPECT_EQ(execute_text(m(), c.text, c.quiet_compile, c.quiet_execution, c.retry), c.result);
        const std::string out = output(-1).substr(out_before.size());
        const std::string err = output(-2).substr(err_before.size());
        EXPECT_EQ(out, c.out);
        // An empty err_part is a strict demand that nothing at all was written, not a search for
        // an empty part, which would match any output.
        if (*c.err_part) {
            EXPECT_NE(err.find(c.err_part), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        EXPECT_EQ(err.find("Execution halted"), std::string::npos);
        EXPECT_EQ(m().frame, m().frames);
    }
}

TEST_F(ExecuteTextTest, VariablesOfTheTextStayInTheCaller) {
    // q comes into being inside the executed text and is read by the next line of the caller: 42 +
    // 1 gives 43.
    run_text("r = execute('q = 42')\nz = q + 1\n");
    EXPECT_EQ(main_integer("r"), 1);
    EXPECT_EQ(main_integer("q"), 42);
    EXPECT_EQ(main_integer("z"), 43);
}

TEST_F(ExecuteTextTest, AnErrorInsideEndsAtTheExecuteFrame) {
    // The assignment to after stands on the same command line, so its value of 7 shows that the
    // error unwound only as far as EXECUTE, which returned 0 and let the command go on.
    run_text("r = execute('q = nowhere') & after = 7\n");
    EXPECT_EQ(main_integer("r"), 0);
    EXPECT_EQ(main_integer("after"), 7);
    EXPECT_EQ(output(-2).find("Execution halted"), std::string::npos);
    EXPECT_FALSE(execute_frame_left());
}

TEST_F(ExecuteTextTest, OnErrorOneInsideStopsAtTheBoundary) {
    // The body of p sets ON_ERROR 1 on p's own frame and then fails, two calls below the command.
    // The unwinding must end at EXECUTE: r becomes 0, after is still assigned, and the error is
    // reported without the halt message.
    run_text("p = lambdap('x: test_on_error_1 & z = undefined_q')\n"
             "r = execute('call_procedure, p, 1') & after = 3\n");
    EXPECT_EQ(main_integer("r"), 0);
    EXPECT_EQ(main_integer("after"), 3);
    EXPECT_NE(output(-2).find("undefined variable: UNDEFINED_Q"), std::string::npos);
    EXPECT_EQ(output(-2).find("Execution halted"), std::string::npos);
    EXPECT_FALSE(execute_frame_left());
    EXPECT_EQ(m().frame, m().frames);
}

TEST_F(ExecuteTextTest, SignalsInsideLeaveNoExecuteFrame) {
    // Called from native code: the run ends at the boundary.
    EXPECT_EQ(execute_text(m(), "test_stop", false, false, false), 0);
    EXPECT_EQ(m().frame, m().frames);
    // Called from a command: EXECUTE gives 0, then the command stops after its call.
    run_text("r = execute('test_stop') & after = 1\n");
    EXPECT_FALSE(execute_frame_left());
    EXPECT_EQ(main_integer("r"), 0);
    // r was stored before the stop took effect, but the next statement of the same line did not
    // run, so after has no value.
    EXPECT_FALSE(main_integer("after").has_value());
    // The pending stop must be used up by the command that caused it; a count left here would
    // carry over into later commands.
    EXPECT_EQ(m().stop_after_call, 0);
    // A signal from a routine called by the text.
    run_text("p = lambdap('x: test_stop')\nr = execute('call_procedure, p, 1')\n");
    EXPECT_FALSE(execute_frame_left());
    EXPECT_NE(output(-2).find("% STOP in "), std::string::npos);
    // Only EXECUTE frames were checked above, so the stack is brought back to the main level
    // before the fixture is taken down.
    m().reset_to_main();
}

TEST_F(ExecuteTextTest, QuietFormForBreakpointConditions) {
    const std::string err_before = output(-2);
    EXPECT_EQ(execute_text_quietly(m(), "w = 3"), 1);
    EXPECT_EQ(execute_text_quietly(m(), "w = undefined_w"), 0);
    EXPECT_EQ(execute_text_quietly(m(), "w = = 3"), 0);
    // Neither the run error nor the syntax error may add a single character, so the whole output
    // is compared and not just a part of it.
    EXPECT_EQ(output(-2), err_before);
    // The two failing texts also name w as their target, yet the 3 from the first one stays.
    EXPECT_EQ(main_integer("w"), 3);
}

// ---- lambdas ----

TEST(LambdaSource, Concatenation) {
    // The first colon splits the text: what precedes it becomes the parameter list, the rest the
    // body, copied with its spaces. Kind 2 puts RETURN, before the body and kind 1 makes a PRO, so
    // 'a, b:a+b' gives 'FUNCTION N,a, b' and 'RETURN,a+b'. A later colon, as in '? 1 : 2', belongs
    // to the body. The refused texts lack a colon, hold a line break, have a parameter list that
    // is not plain names, or carry an @ outside a closed string literal. An empty parameter list
    // is accepted.
    const struct {
        const char* text;
        int32_t kind;
        const char* source;  // "" refused
    } cases[] = {
        {"x: x*2", 2, "FUNCTION N,x\nCOMPILE_OPT VUV2, HIDDEN\nRETURN, x*2\nEND\n"},
        {"a, b:a+b", 2, "FUNCTION N,a, b\nCOMPILE_OPT VUV2, HIDDEN\nRETURN,a+b\nEND\n"},
        {"x: print, x", 1, "PRO N,x\nCOMPILE_OPT VUV2, HIDDEN\n print, x\nEND\n"},
        {"x: x gt 0 ? 1 : 2", 2, "FUNCTION N,x\nCOMPILE_OPT VUV2, HIDDEN\nRETURN, x gt 0 ? 1 : 2\nEND\n"},
        {": 1", 2, "FUNCTION N,\nCOMPILE_OPT VUV2, HIDDEN\nRETURN, 1\nEND\n"},
        {"x*2", 2, ""},
        {"x: 1\nEND", 2, ""},
        {"x: 1\r", 2, ""},
        {"x\n: 1", 2, ""},
        {"x): x", 2, ""},
        {"x=1: x", 2, ""},
        {"end: 1", 2, ""},
        {"x,,y: x", 2, ""},
        {"x,: x", 2, ""},
        {"1x: 1", 2, ""},
        {"x: @inc", 2, ""},
        {"x: x @inc", 1, ""},
        {"x: 'a' + @inc", 2, ""},
        {"x: \"12 + @inc", 2, ""},
        {"x: '@' + \"@\"", 2, "FUNCTION N,x\nCOMPILE_OPT VUV2, HIDDEN\nRETURN, '@' + \"@\"\nEND\n"},
        {"x: 'it''s @'", 2, "FUNCTION N,x\nCOMPILE_OPT VUV2, HIDDEN\nRETURN, 'it''s @'\nEND\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(lambda_source("N", c.text, c.kind), c.source);
    }
}

TEST_F(ExecuteTextTest, LambdaRoutinesOncePerText) {
    const s_lambda_routine a = lambda_routine(m(), "x: x*2", 2);
    const s_lambda_routine b = lambda_routine(m(), "x: x*2", 2);
    // One extra space makes this a different text: the lookup goes by the exact characters, not by
    // meaning, so a second routine is compiled.
    const s_lambda_routine c = lambda_routine(m(), "x:  x*2", 2);
    EXPECT_TRUE(a.usable);
    EXPECT_STREQ(a.name, "VUV$LAMBDAF1");
    EXPECT_EQ(a.name, b.name);
    EXPECT_STREQ(c.name, "VUV$LAMBDAF2");
    const std::string err = output(-2);
    // Three requests give two reports, because the repeated text was not compiled again.
    EXPECT_EQ(err, "% Compiled routine: VUV$LAMBDAF1\n% Compiled routine: VUV$LAMBDAF2\n");
    const s_lambda_routine p = lambda_routine(m(), "x: print, x", 1);
    // Functions and procedures draw on one counter, so the first procedure gets number 3 and not
    // 1.
    EXPECT_STREQ(p.name, "VUV$LAMBDAP3");
    EXPECT_TRUE(p.usable);
}

TEST_F(ExecuteTextTest, FailedLambdaTexts) {
    // No colon: the routine is made but never usable, also when asked again.
    EXPECT_FALSE(lambda_routine(m(), "x*2", 2).usable);
    EXPECT_FALSE(lambda_routine(m(), "x*2", 2).usable);
    // A body that does not compile is reported by the compiler.
    EXPECT_FALSE(lambda_routine(m(), "x: x +", 2).usable);
    // The number 2 shows that the text without a colon took number 1 once, although it was asked
    // for twice.
    EXPECT_NE(output(-2).find("% Error in routine VUV$LAMBDAF2: "), std::string::npos);
    // Refused texts make no routine at all.
    const uint32_t counter = s().lambda_counter;
    // These texts raise E_INTERN, whereas the text without a colon above came back as an unusable
    // routine.
    EXPECT_EQ(error_code_of([&] { lambda_routine(m(), "x: 1\nfunction g, y", 2); }), E_INTERN);
    EXPECT_EQ(error_code_of([&] { lambda_routine(m(), "x) & pro g & x: 1", 2); }), E_INTERN);
    // The refusal comes before a number is taken, so later lambda names do not shift.
    EXPECT_EQ(s().lambda_counter, counter);
    // make_lambda sets the name before it raises.
    c_data result;
    // The same text was tried at the start of this test, so the name set in result is the one
    // ending in 1 and no new routine is numbered.
    EXPECT_EQ(error_code_of([&] { make_lambda(m(), "x*2", result, 2); }), E_INTERN);
    ASSERT_TRUE(result.is_scalar());
    EXPECT_STREQ(result.string_object()->text(), "VUV$LAMBDAF1");
    result.undef();
}

TEST_F(ExecuteTextTest, ALambdaBodyCannotAddRoutines) {
    // The & separates statements, so the body closes its own routine with end and goes on with a
    // second function. Only the part up to end may take effect, and the lambda itself stays
    // usable.
    const s_lambda_routine r = lambda_routine(m(), "x: x & end & function lx_evil, y & return, y", 2);
    EXPECT_TRUE(r.usable);
    const int32_t evil = s().functions.find(intern("LX_EVIL"));
    // Two outcomes are accepted: the name is absent (a negative index), or it has an entry that is
    // marked compiled but holds no code.
    if (evil >= 0) {
        c_prog* unit = s().functions.at(evil);
        ASSERT_TRUE(unit && unit->compiled);
        EXPECT_TRUE(static_cast<c_module*>(unit)->code.empty());
    }
    EXPECT_EQ(output(-2).find("LX_EVIL"), std::string::npos);
    EXPECT_TRUE(s().main_module->code.empty());
    // Here the statements after end are plain ones that could land in the main program, so its
    // code must still be empty.
    lambda_routine(m(), "x: x & end & print, 'main' & end", 2);
    EXPECT_TRUE(s().main_module->code.empty());
}

TEST_F(ExecuteTextTest, LambdaValuesCallLikeFunctions) {
    // A lambda value is passed to call_function like a function name. The first form takes the
    // text as a string, the second is written directly as parameters and body.
    run_text("f = lambda('x: x*2') & r = call_function(f, 21)\n"
             "g = lambda(a, b: a + b) & t = call_function(g, 2, 3)\n");
    EXPECT_EQ(main_integer("r"), 42);
    EXPECT_EQ(main_integer("t"), 5);
    c_module& main = *s().main_module;
    // The result of find_variable is wider than an index; its low 32 bits are the position among
    // the variables.
    const c_data& r = main.variables()[uint32_t(main.find_variable(intern("r")) & 0xffffffffu)];
    EXPECT_EQ(r.type(), LONG);  // the body compiles with 32-bit integer literals
}

}  // namespace
}  // namespace tl::test
