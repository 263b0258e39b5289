/*
 * Feeds lines of text to the command loop of an assembled session and checks what they leave
 * behind: printed text on unit -1, errors on unit -2, variables of $MAIN$, the live command list,
 * the frame depth and the compiler's current input. Many inputs end with a plain assignment, so
 * the variable's value proves that the loop read on past an earlier error. Tests that need
 * routines or batch files write them to the scratch directory first. Session state carries over
 * between calls within a test, so a routine stopped by one call is still stopped for the next.
 */
#include "session/command_loop.h"

#include "compiler/compile_driver.h"
#include "compiler/compiler.h"
#include "core/char_tables.h"
#include "core/keyword_match.h"
#include "exec/machine.h"
#include "exec/program_units.h"
#include "objects/heap.h"
#include "session/builtin_table.h"
#include "session/assembled_session_test.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace tl::test {
namespace {

class CommandLoopTest : public AssembledSessionTest {};

// A short form may resolve although it fits several commands: .S means .STEP despite .SKIP and
// .STEPOVER, and .C means .COMPILE despite .CONTINUE. .RE stays ambiguous until a third letter
// picks .RES or .RET.
TEST_F(CommandLoopTest, CommandWordsMatchTheirRows) {
    const struct {
        const char* word;
        int32_t code;  // -1 none, -2 ambiguous
    } cases[] = {
        {".C", COMMAND_COMPILE},     {".CO", COMMAND_COMPILE},   {".COM", COMMAND_COMPILE},
        {".CON", COMMAND_CONTINUE},  {".R", COMMAND_RUN},        {".RU", COMMAND_RUN},
        {".RN", COMMAND_RNEW},       {".RE", -2},                {".RES", COMMAND_RESET_SESSION},
        {".RET", COMMAND_RETURN},    {".S", COMMAND_STEP},       {".ST", COMMAND_STEP},
        {".STE", COMMAND_STEP},      {".STEP", COMMAND_STEP},    {".STEPO", COMMAND_STEPOVER},
        {".SK", COMMAND_SKIP},       {".SO", COMMAND_STEPOVER},  {".X", -1},
        {".F", COMMAND_FULL_RESET_SESSION},
    };
    // The row found in command_names is used below as an index into command_table, so the two must
    // agree in length and order.
    ASSERT_EQ(s().command_names.size, command_count);
    for (const auto& c : cases) {
        const int32_t row = match_keyword_abbreviation(c.word, uint32_t(std::strlen(c.word)), s().command_names.data,
                                                       uint32_t(s().command_names.size));
        // A negative row is already the -1 or -2 that the case table expects; using it as an index
        // would read outside the table.
        const int32_t code = row < 0 ? row : int32_t(command_table[row].code);
        EXPECT_EQ(code, c.code) << c.word;
    }
}

TEST_F(CommandLoopTest, LineErrorsAreReportedAndTheLoopGoesOn) {
    const struct {
        const char* line;
        const char* error;  // on unit -2
    } cases[] = {
        {".x", "% Error: illegal command: .x at :\n"},
        {".re", "% Error: ambiguous command: .re at :\n"},
        {".", "% Error: empty string not allowed at :\n"},
        {"  @", "% Error: empty string not allowed at :\n"},
        {"@  ; a comment", "% Error: empty string not allowed at :\n"},
        {".step 0", ""},
        {".STEP -2", ""},
        {".s 1x", "% Error: illegal CONTINUE at :\n"},  // digits then more: the number they begin
        {".step x", "% Error: invalid conversion:  at :\n"},
        {".step 99999999999", "% Error: invalid conversion:  at :\n"},
        {".continue", "% Error: illegal CONTINUE at :\n"},
        {".skip", "% Error: nothing to skip at :\n"},
        {".skip 0", ""},
        {".edit, .out", ""},
        {".ret", ""},
        {".go", "% Error: routine is not found: $MAIN$ at :\n"},
        {"@nosuchbatch", "% Error: no such file or directory: nosuchbatch at :\n"},
        {".compile 'no such'", "% Error: no such file or directory: no such at :\n"},
        {"   ", ""},
    };
    for (const auto& c : cases) {
        // Output on the unit accumulates over the cases, so the length beforehand marks where this
        // case's errors begin. The comparison is exact, so an error from the assignment that
        // follows would show up too.
        const size_t before = output(-2).size();
        run_text(std::string(c.line) + "\nlast = 1\n");
        EXPECT_EQ(output(-2).substr(before), c.error) << c.line;
        // The loop must detach its input from the compiler on the way out, after an error as well.
        EXPECT_EQ(s().compiler->current_input(), nullptr) << c.line;
    }
    EXPECT_EQ(main_integer("LAST"), 1);
}

TEST_F(CommandLoopTest, StatementsRunAndBareExpressionsPrint) {
    run_text("x = 5\nx\nprint, x + 1\n");
    // Each integer is printed right-aligned in eight columns: seven blanks and one digit.
    EXPECT_EQ(output(-1), "       5\n       6\n");
    EXPECT_EQ(main_integer("X"), 5);
    // Finished commands leave the live list.
    EXPECT_EQ(s().commands.size, 0u);
}

TEST_F(CommandLoopTest, UncompilableLineCostsOnlyTheCompilerReport) {
    run_text("y = = 2\nz = 3\n");
    // Just the error prefix is looked for, which leaves the compiler free to word its report.
    EXPECT_NE(output(-2).find("% Error"), std::string::npos);
    EXPECT_EQ(main_integer("Z"), 3);
    EXPECT_EQ(s().commands.size, 0u);
}

TEST_F(CommandLoopTest, ShellCommandSharesTheConsole) {
    const std::string captured = scratch_.at("shell.txt");
    // Text still buffered in stdout must go out before descriptor 1 is redirected, or it would
    // land in the captured file.
    std::fflush(stdout);
    // The shell is a separate process that writes to descriptor 1 itself, so its output is caught
    // by swapping that descriptor, not through the session's units.
    const int saved = dup(1);
    const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 1);
    close(file);
    // The second line has blanks before the $, a quoted double space and a pipe. The result "c  b"
    // shows that the shell received the rest of the line intact.
    run_text("$echo hi\n  $ echo 'a  b' | tr a c\n");
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    EXPECT_EQ(read_file(captured), "hi\nc  b\n");
}

TEST_F(CommandLoopTest, BatchFileErrorStopsOnlyItsLine) {
    scratch_.write_file("boom.pro", "pro boom\n  y = never_set + 1\nend\n");
    // The statement ending in $ continues on the next line, giving d = 1 + 2 = 3. It comes after
    // the failing call to boom, so D also proves that the batch went on.
    scratch_.write_file("batch.pro", ".compile " + scratch_.at("boom.pro") +
                                         "\na = 1\nboom\nd = a + $\n  2\n.x\nlast = d\n");
    // A decoy without the extension: @batch must pick batch.pro, and WRONG would exist in $MAIN$
    // if it did not.
    scratch_.write_file("batch", "wrong = 1\n");
    ASSERT_TRUE(scratch_.enter());
    run_text("@batch\n");
    const std::string errors = output(-2);
    // Line 3 stopped inside BOOM; the batch file went on at the main level.
    EXPECT_NE(errors.find("NEVER_SET"), std::string::npos) << errors;
    // Errors from a batch file name its path after "at", where lines of plain text leave that
    // place empty.
    EXPECT_NE(errors.find("% Error: illegal command: .x at " + scratch_.at("batch.pro") + ":\n"), std::string::npos)
        << errors;
    EXPECT_EQ(main_integer("D"), 3);
    EXPECT_EQ(main_integer("LAST"), 3);
    EXPECT_EQ(main_integer("WRONG"), std::nullopt);
    // Unlike typed text in the next test, a batch file does not leave the failed routine's frame
    // on the stack.
    EXPECT_EQ(s().executor->frame_depth(), 0);
    EXPECT_EQ(s().commands.size, 0u);
    EXPECT_EQ(s().compiler->current_input(), nullptr);
}

TEST_F(CommandLoopTest, StoppedStatementStaysAndLaterLinesSeeTheRoutine) {
    scratch_.write_file("boom.pro", "pro boom\n  y = never_set + 1\nend\n");
    run_text(".c " + scratch_.at("boom.pro") + "\nboom\ninside = 7\n");
    // Stopped inside BOOM: the command waits for .CONTINUE and the next line ran in BOOM.
    EXPECT_GT(s().executor->frame_depth(), 0);
    EXPECT_EQ(s().commands.size, 1u);
    EXPECT_EQ(main_integer("INSIDE"), std::nullopt);
    c_module* boom = s().procedure_module(s().find_procedure(intern("BOOM")));
    ASSERT_NE(boom, nullptr);
    // The assignment created its variable in BOOM's own module, which is why $MAIN$ has none of
    // that name.
    EXPECT_NE(boom->find_variable(intern("INSIDE")), 0u);
    // .RUN without files goes back to the main level.
    run_text(".run\n");
    EXPECT_EQ(s().executor->frame_depth(), 0);
}

// A routine that fails in its innermost activation of two, then prints on the way back.
constexpr const char* two_level_routine =
    "pro rc, n\n  if n eq 0 then x = fixme\n  if n gt 0 then rc, n - 1\n  print, 'back', n\nend\n";

TEST_F(CommandLoopTest, ContinueResumesAStoppedRecursiveActivation) {
    scratch_.write_file("rc.pro", two_level_routine);
    // The prompt's commands in between leave their own segment table installed.
    run_text(".c " + scratch_.at("rc.pro") + "\nrc, 1\n.continue\nfixme = 1\n.continue\n");
    EXPECT_EQ(output(-1), "back       0\nback       1\n");
    const std::string errors = output(-2);
    const size_t first = errors.find("undefined variable: FIXME");
    ASSERT_NE(first, std::string::npos) << errors;
    // Searching from just past the first match proves that the error was reported twice.
    EXPECT_NE(errors.find("undefined variable: FIXME", first + 1), std::string::npos) << errors;
    EXPECT_EQ(s().executor->frame_depth(), 0);
}

TEST_F(CommandLoopTest, ReturnLeavesTheStoppedActivationOrNothing) {
    scratch_.write_file("rc.pro", two_level_routine);
    // Nothing stopped: the line ends and the next one runs.
    run_text("return\nafter = 1\n");
    EXPECT_EQ(main_integer("AFTER"), 1);
    EXPECT_EQ(s().executor->frame_depth(), 0);
    // Stopped two activations deep: the inner one returns and the outer goes on.
    run_text(".c " + scratch_.at("rc.pro") + "\nrc, 1\nreturn\nlast = 2\n");
    // The inner activation is left before its print statement, so "back 0" is missing and just the
    // outer call's line appears.
    EXPECT_EQ(output(-1), "back       1\n");
    EXPECT_EQ(main_integer("LAST"), 2);
    EXPECT_EQ(s().executor->frame_depth(), 0);
}

TEST_F(CommandLoopTest, RunAndRnewCompileTheMainProgram) {
    scratch_.write_file("prog.pro", "m = 41\nm = m + 1\nend\n");
    scratch_.write_file("bad.pro", "pro bad\n  q = = 1\nend\n");
    // The path is given without an extension, and the .pro file is found for it.
    run_text(".rnew " + scratch_.at("prog") + "\n");
    EXPECT_EQ(main_integer("M"), std::nullopt);  // compiled, not run
    run_text(".go\n");
    EXPECT_EQ(main_integer("M"), 42);
    // A file that fails stops the list: prog is not compiled again and $MAIN$ does not run.
    run_text("m = 0\n.run " + scratch_.at("bad") + " " + scratch_.at("prog") + "\n");
    EXPECT_NE(output(-2).find("% Error"), std::string::npos);
    // Running prog would have left 42, so the 0 shows that neither the old nor a new main program
    // ran.
    EXPECT_EQ(main_integer("M"), 0) << output(-2);
    EXPECT_EQ(s().compiler->current_input(), nullptr);
}

TEST_F(CommandLoopTest, VanishedBatchFileIsNoSuchFile) {
    // The search found it; the open does not.
    EXPECT_EQ(error_code_of([&] { read_eval_loop(s(), scratch_.at("gone.pro"), LOOP_INPUT_BATCH_FILE); }), E_NOFILE);
    EXPECT_EQ(s().compiler->current_input(), nullptr);
}

TEST_F(CommandLoopTest, SessionRunReadsStartupThenEvalText) {
    s().startup_text.assign_cstr("s1 = 1\n");
    s().eval_text.assign_cstr("e1 = 2\n");
    s().batch_text.assign_cstr("b1 = 3\n");
    session_run(s());
    EXPECT_EQ(main_integer("S1"), 1);
    EXPECT_EQ(main_integer("E1"), 2);
    // With eval text present, the batch text is left unread. Once the eval text is cleared, the
    // next run reads it and empties it.
    EXPECT_EQ(main_integer("B1"), std::nullopt);  // -e ends the session
    s().eval_text.clear();
    session_run(s());
    EXPECT_EQ(main_integer("B1"), 3);
    EXPECT_TRUE(s().batch_text.empty());
    s().daemon = 1;
    s().startup_text.assign_cstr("d1 = 1\n");
    session_run(s());
    // In daemon mode the startup text is not run, so D1 never comes into being.
    EXPECT_EQ(main_integer("D1"), std::nullopt);
}

TEST_F(CommandLoopTest, ResetSessionGoesThroughTheLifecycle) {
    // The replacement hook is a plain function pointer, so its lambda cannot capture. A static
    // variable can be used without capturing, and the assignment that follows restarts it at zero
    // if the test is repeated in one process.
    static int32_t resets = 0;
    resets = 0;
    const session_reset_fn saved = command_loop_session_reset;
    // The hook adds up the modes it is given, so the 2 expected below is a sum over the calls from
    // both commands, not a count of them. The real reset does not run.
    command_loop_session_reset = [](c_session&, int32_t mode) { resets += mode; };
    s().startup_text.assign_cstr("after_reset = 9\n");
    run_text(".reset_session\n.full\n");
    // The hook is global, so the saved one goes back as soon as the text has run; later tests need
    // it.
    command_loop_session_reset = saved;
    EXPECT_EQ(resets, 2);
    // The startup text was set but never run directly, so this value shows that a reset command
    // makes the loop read it again.
    EXPECT_EQ(main_integer("AFTER_RESET"), 9);
}

}  // namespace
}  // namespace tl::test
