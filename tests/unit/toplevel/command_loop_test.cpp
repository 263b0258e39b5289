#include "toplevel/command_loop.h"

#include "compiler/compiler.h"
#include "compiler/program_units.h"
#include "core/char_tables.h"
#include "core/keyword_match.h"
#include "exec/compile_driver.h"
#include "exec/machine.h"
#include "host/host_files.h"
#include "objects/heap.h"
#include "session/assembled_session_test.h"
#include "toplevel/builtin_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tl::test {
namespace {

class CommandLoopTest : public AssembledSessionTest {};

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
    ASSERT_EQ(s().command_names.size, command_count);
    for (const auto& c : cases) {
        const int32_t row = match_keyword_abbreviation(c.word, uint32_t(std::strlen(c.word)), s().command_names.data,
                                                       uint32_t(s().command_names.size));
        const int32_t code = row < 0 ? row : int32_t(command_table[row].code);
        EXPECT_EQ(code, c.code) << c.word;
    }
}

TEST_F(CommandLoopTest, LineErrorsAreReportedAndTheLoopGoesOn) {
    const struct {
        const char* line;
        const char* error;  // on unit -2
    } cases[] = {
        {".x", "% Error: illegal command: .x\n"},
        {".re", "% Error: ambiguous command: .re\n"},
        {".", "% Error: empty string not allowed\n"},
        {"  @", "% Error: empty string not allowed\n"},
        {"@  ; a comment", "% Error: empty string not allowed\n"},
        {".step 0", ""},
        {".STEP -2", ""},
        {".s 1x", "% Error: illegal CONTINUE\n"},  // digits then more: the number they begin
        {".step x", "% Error: invalid conversion: x\n"},
        {".step 99999999999", "% Error: invalid conversion: 99999999999\n"},
        {".continue", "% Error: illegal CONTINUE\n"},
        {".skip", "% Error: nothing to skip\n"},
        {".skip 0", ""},
        {".edit, .out", ""},
        {".ret", ""},
        {".go", "% Error: routine is not found: $MAIN$\n"},
        {"@nosuchbatch", "% Error: no such file or directory: nosuchbatch\n"},
        {".compile 'no such'", "% Error: no such file or directory: no such\n"},
        {"   ", ""},
    };
    for (const auto& c : cases) {
        const size_t before = output(-2).size();
        run_text(std::string(c.line) + "\nlast = 1\n");
        EXPECT_EQ(output(-2).substr(before), c.error) << c.line;
        EXPECT_EQ(s().compiler->current_input(), nullptr) << c.line;
    }
    EXPECT_EQ(main_integer("LAST"), 1);
}

TEST_F(CommandLoopTest, StatementsRunAndBareExpressionsPrint) {
    run_text("x = 5\nx\nprint, x + 1\n");
    EXPECT_EQ(output(-1), "       5\n       6\n");
    EXPECT_EQ(main_integer("X"), 5);
    // Finished commands leave the live list.
    EXPECT_EQ(s().commands.size, 0u);
}

TEST_F(CommandLoopTest, UncompilableLineCostsOnlyTheCompilerReport) {
    run_text("y = = 2\nz = 3\n");
    EXPECT_NE(output(-2).find("% Error"), std::string::npos);
    EXPECT_EQ(main_integer("Z"), 3);
    EXPECT_EQ(s().commands.size, 0u);
}

TEST_F(CommandLoopTest, ShellCommandSharesTheConsole) {
    const std::string captured = scratch_.at("shell.txt");
    std::fflush(stdout);
    const int saved = dup(1);
    const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 1);
    close(file);
    run_text("$echo hi\n  $ echo 'a  b' | tr a c\n");
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    EXPECT_EQ(read_file(captured), "hi\nc  b\n");
}

TEST_F(CommandLoopTest, BatchFileErrorStopsOnlyItsLine) {
    scratch_.write_file("boom.pro", "pro boom\n  y = never_set + 1\nend\n");
    scratch_.write_file("batch.pro", ".compile " + scratch_.at("boom.pro") +
                                         "\na = 1\nboom\nd = a + $\n  2\n.x\nlast = d\n");
    scratch_.write_file("batch", "wrong = 1\n");
    ASSERT_TRUE(scratch_.enter());
    run_text("@batch\n");
    const std::string errors = output(-2);
    // Line 3 stopped inside BOOM; the batch file went on at the main level.
    EXPECT_NE(errors.find("NEVER_SET"), std::string::npos) << errors;
    EXPECT_NE(errors.find("% Error: illegal command: .x at " + scratch_.at("batch.pro") + ":\n"), std::string::npos)
        << errors;
    EXPECT_EQ(main_integer("D"), 3);
    EXPECT_EQ(main_integer("LAST"), 3);
    EXPECT_EQ(main_integer("WRONG"), std::nullopt);
    EXPECT_EQ(s().executor->frame_depth(), 0);
    EXPECT_EQ(s().commands.size, 0u);
    EXPECT_EQ(s().compiler->current_input(), nullptr);
}

// Lines the loop handles itself count, and so do lines whose compilation failed: later reports
// name the lines they were read from.
TEST_F(CommandLoopTest, ReportsNameTheirLinesPastLinesThatFailedOrWereNotCompiled) {
    scratch_.write_file("boom.pro", "pro boom\n  y = never_set + 1\nend\n");
    run_text("x = 300b\n"
             "\n"
             ".step 0\n"
             "; a comment\n"
             "@\n"
             "y = (1\n"
             "z = 1 + $\n"
             "  300b\n"
             ".c " + scratch_.at("boom.pro") + "\n"
             "boom\n");
    const std::string errors = output(-2);
    std::vector<int> reported;
    for (size_t at = errors.find("  At :"); at != std::string::npos; at = errors.find("  At :", at + 1))
        reported.push_back(std::stoi(errors.substr(at + 6)));
    EXPECT_EQ(reported, (std::vector<int>{1, 6, 8})) << errors;
    // The routine's own lines are untouched: the traceback names its line 2.
    const std::string where = "BOOM" + std::string(5, ' ') + "       2  ";
    EXPECT_NE(errors.find("% Execution halted at: " + where), std::string::npos) << errors;
    c_machine& m = *s().executor;
    ASSERT_NE(m.frame, nullptr);
    EXPECT_EQ(m.frame->unit, s().procedure_module(s().find_procedure(intern("BOOM"))));
    EXPECT_EQ(int32_t(m.frame->line), 2);
    run_text(".run\n");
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
    EXPECT_NE(errors.find("undefined variable: FIXME", first + 1), std::string::npos) << errors;
    EXPECT_EQ(s().executor->frame_depth(), 0);
}

// A STOP inside EXECUTE shows where it happened; EXECUTE gives 0 and its caller stops after the
// call, so .CONTINUE goes on with the result.
TEST_F(CommandLoopTest, StopInsideExecuteStopsItsCallerAfterTheCall) {
    scratch_.write_file("xs1.pro", "pro xs1\n  a = 1\n  stop\n  print, 'xs1 resumed'\nend\n");
    scratch_.write_file("xs2.pro", "pro xs2\n  r = execute('xs1')\n  print, 'xs2', r\nend\n");
    run_text(".c " + scratch_.at("xs1.pro") + "\n.c " + scratch_.at("xs2.pro") + "\nxs2\n");
    const std::string errors = output(-2);
    EXPECT_NE(errors.find("% STOP in XS1             3"), std::string::npos) << errors;
    EXPECT_NE(errors.find("%         XS2             2"), std::string::npos) << errors;
    EXPECT_EQ(s().executor->stop_kept, 1);
    run_text(".continue\n");
    EXPECT_EQ(output(-1), "xs2       0\n");
    EXPECT_EQ(s().executor->frame_depth(), 0);
}

// A command that fails while $MAIN$ is stopped leaves $MAIN$ stopped, as it leaves a routine.
TEST_F(CommandLoopTest, FailedCommandKeepsAStoppedMainProgram) {
    scratch_.write_file("mq.pro", "b = 2\nstop\nprint, 'mq after', b\nend\n");
    run_text(".run " + scratch_.at("mq.pro") + "\nprint, undefined_zz\n.continue\n");
    EXPECT_NE(output(-2).find("undefined variable: UNDEFINED_ZZ"), std::string::npos) << output(-2);
    EXPECT_EQ(output(-2).find("illegal CONTINUE"), std::string::npos) << output(-2);
    EXPECT_EQ(output(-1), "mq after       2\n");
}

// Whatever ends or replaces a stopped run leaves nothing for .CONTINUE.
TEST_F(CommandLoopTest, ContinueAfterTheStoppedRunIsGoneIsRefused) {
    scratch_.write_file("sp.pro", "pro sp\n  print, 'a'\n  stop\n  print, 'b'\nend\n");
    scratch_.write_file("sm.pro", "print, 'm1'\nstop\nprint, 'm2'\nend\n");
    scratch_.write_file("sc.pro", "print, 'c1'\nsp\nprint, 'c2'\nend\n");
    scratch_.write_file("sg.pro", "print, 'g'\nend\n");
    const std::string sp = scratch_.at("sp.pro"), sm = scratch_.at("sm.pro"), sc = scratch_.at("sc.pro"),
                      sg = scratch_.at("sg.pro");
    const std::string cases[] = {
        ".c " + sp + "\nsp\nretall\n",                          // RETALL went back to the main level
        ".c " + sp + "\nsp\nreturn\n",                          // the stopped routine returned
        ".c " + sp + "\nsp\n.c " + sp + "\n",                   // the stopped routine was compiled again
        ".c " + sp + "\n.c " + sg + "\nsp\n.go\n",             // .GO ran $MAIN$ anew
        ".run " + sm + "\n.rnew " + sm + "\n",                   // $MAIN$ stopped, then renewed
        ".run " + sm + "\n.c " + sm + "\n",                      // $MAIN$ stopped, then compiled again
        ".c " + sp + "\n.run " + sc + "\n.c " + sc + "\n",      // stopped in a routine $MAIN$ called
    };
    // The error output accumulates: each case adds one refusal.
    auto refusals = [&] {
        const std::string errors = output(-2);
        size_t n = 0;
        for (size_t at = errors.find("illegal CONTINUE"); at != std::string::npos;
             at = errors.find("illegal CONTINUE", at + 1))
            ++n;
        return n;
    };
    for (const std::string& c : cases) {
        const size_t before = refusals();
        run_text(c + ".continue\n");
        EXPECT_EQ(refusals(), before + 1) << c << output(-2);
        EXPECT_EQ(s().executor->frame_depth(), 0) << c;
    }
}

TEST_F(CommandLoopTest, ReturnLeavesTheStoppedActivationOrNothing) {
    scratch_.write_file("rc.pro", two_level_routine);
    // Nothing stopped: the line ends and the next one runs.
    run_text("return\nafter = 1\n");
    EXPECT_EQ(main_integer("AFTER"), 1);
    EXPECT_EQ(s().executor->frame_depth(), 0);
    // Stopped two activations deep: the inner one returns and the outer goes on.
    run_text(".c " + scratch_.at("rc.pro") + "\nrc, 1\nreturn\nlast = 2\n");
    EXPECT_EQ(output(-1), "back       1\n");
    EXPECT_EQ(main_integer("LAST"), 2);
    EXPECT_EQ(s().executor->frame_depth(), 0);
}

TEST_F(CommandLoopTest, RunAndRnewCompileTheMainProgram) {
    scratch_.write_file("prog.pro", "m = 41\nm = m + 1\nend\n");
    scratch_.write_file("bad.pro", "pro bad\n  q = = 1\nend\n");
    run_text(".rnew " + scratch_.at("prog") + "\n");
    EXPECT_EQ(main_integer("M"), std::nullopt);  // compiled, not run
    run_text(".go\n");
    EXPECT_EQ(main_integer("M"), 42);
    // A file that fails stops the list: prog is not compiled again and $MAIN$ does not run.
    run_text("m = 0\n.run " + scratch_.at("bad") + " " + scratch_.at("prog") + "\n");
    EXPECT_NE(output(-2).find("% Error"), std::string::npos);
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
    EXPECT_EQ(main_integer("B1"), std::nullopt);  // -e ends the session
    s().eval_text.clear();
    session_run(s());
    EXPECT_EQ(main_integer("B1"), 3);
    EXPECT_TRUE(s().batch_text.empty());
    s().daemon = 1;
    s().startup_text.assign_cstr("d1 = 1\n");
    session_run(s());
    EXPECT_EQ(main_integer("D1"), std::nullopt);
}

TEST_F(CommandLoopTest, ResetSessionGoesThroughTheLifecycle) {
    static int32_t resets = 0;
    resets = 0;
    const session_reset_fn saved = command_loop_session_reset;
    command_loop_session_reset = [](c_session&, int32_t mode) { resets += mode; };
    s().startup_text.assign_cstr("after_reset = 9\n");
    run_text(".reset_session\n.full\n");
    command_loop_session_reset = saved;
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(main_integer("AFTER_RESET"), 9);
}

// The lines of a text that begin with the prefix, in order.
std::vector<std::string> lines_beginning(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, prefix.size(), prefix) == 0) found.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return found;
}

// A traceback's first line: header, then the name in its column and the line number (this
// session knows no file names).
std::string traceback_head(const char* header, const std::string& name, int32_t line) {
    char number[16];
    std::snprintf(number, sizeof number, "%8d  ", line);
    std::string text = std::string("% ") + header + name;
    text.resize(2 + std::strlen(header) + std::max<size_t>(name.size(), 6) + 3, ' ');
    return text + number;
}

// SQ stops on its line 2, calls SQ_IN on line 4; SQ_IN's statements are on lines 2 and 3.
constexpr const char* stepped_routine = "pro sq\n  stop\n  a = 1\n  sq_in\n  b = 2\n  print, 'sq end'\nend\n";
constexpr const char* stepped_callee = "pro sq_in\n  print, 'in'\n  c = 3\nend\n";

TEST_F(CommandLoopTest, StepCommandsStopAfterTheirCount) {
    scratch_.write_file("sq.pro", stepped_routine);
    scratch_.write_file("sq_in.pro", stepped_callee);
    run_text(".c " + scratch_.at("sq.pro") + " " + scratch_.at("sq_in.pro") + "\n");
    struct s_stop {
        const char* name;
        int32_t line;
    };
    const struct {
        const char* commands;  // typed after SQ stopped
        std::vector<s_stop> stops;
        const char* printed;
    } cases[] = {
        {".step", {{"SQ", 3}}, ""},
        {".step 2", {{"SQ", 4}}, ""},
        {".step 3", {{"SQ_IN", 2}}, ""},                               // into the callee
        {".stepover 3", {{"SQ", 5}}, "in\n"},                          // the call's statements do not count
        {".step 5", {{"SQ", 5}}, "in\n"},                              // in and out again
        {".step 3\n.stepover 2", {{"SQ_IN", 2}, {"SQ", 6}}, "in\n"},  // the first one back in SQ does not count
        {".so\n.so", {{"SQ", 3}, {"SQ", 4}}, ""},
        {".step\n.continue", {{"SQ", 3}}, "in\nsq end\n"},
        {".step 9", {}, "in\nsq end\n"},  // runs off the end: the next line is not stepped
    };
    for (const auto& k : cases) {
        const size_t out_before = output(-1).size(), err_before = output(-2).size();
        run_text(std::string("sq\n") + k.commands + "\nlast = 1\n");
        std::vector<std::string> expected;
        for (const s_stop& stop : k.stops) expected.push_back(traceback_head("STEP in ", stop.name, stop.line));
        const std::string errors = output(-2).substr(err_before);
        EXPECT_EQ(lines_beginning(errors, "% STEP in "), expected) << k.commands << "\n" << errors;
        EXPECT_EQ(output(-1).substr(out_before), k.printed) << k.commands;
        run_text(".run\n");
    }
    EXPECT_EQ(main_integer("LAST"), 1);
    EXPECT_EQ(s().executor->modes.step_count, 0);
    // Stepping off the end finishes the stopped command too: nothing is left to continue.
    run_text("sq\n.step 9\n");
    EXPECT_EQ(s().executor->frame_depth(), 0);
    const size_t err_before = output(-2).size();
    run_text(".continue\n");
    EXPECT_NE(output(-2).substr(err_before).find("illegal CONTINUE"), std::string::npos);
}

TEST_F(CommandLoopTest, StopShowsItsValuesAndContinueGoesOnAfterIt) {
    scratch_.write_file("st.pro", "pro st, n\n  stop, 'at', n\n  print, 'after', n\nend\n");
    run_text(".c " + scratch_.at("st.pro") + "\nst, 4\n");
    EXPECT_EQ(output(-1), "at       4\n");
    EXPECT_NE(output(-2).find(traceback_head("STOP in ", "ST", 2) + "\n%         $MAIN$\n"), std::string::npos)
        << output(-2);
    EXPECT_EQ(s().commands.size, 1u);
    run_text(".continue\nstop\n");
    EXPECT_EQ(output(-1), "at       4\nafter       4\n");
    EXPECT_EQ(lines_beginning(output(-2), "% STOP in ").back(), "% STOP in $MAIN$");
    EXPECT_EQ(s().executor->frame_depth(), 0);
    EXPECT_EQ(s().commands.size, 0u);
}

TEST_F(CommandLoopTest, BreakpointsStopCompiledCode) {
    const std::string path = scratch_.at("bp.pro");
    scratch_.write_file("bp.pro", "pro bp\n  a = 1\n  b = 2\n  print, a + b\nend\n");
    const int32_t file = int32_t(s().register_source_file(full_path(path.c_str()).c_str()));
    const std::string stop = traceback_head("BREAKPOINT in ", "BP", 3);
    const struct {
        const char* what;
        bool placed_by_compiling;  // set before the routine is compiled, else armed at once
        bool cleared;
    } cases[] = {
        {"placed when compiled", true, false},
        {"armed in compiled code", false, false},
        {"cleared", false, true},
    };
    for (const auto& k : cases) {
        s().set_breakpoint(file, 3, 1, 0, k.placed_by_compiling ? 1 : 0, "");
        if (k.cleared) s().clear_breakpoints(file, 3);
        if (k.placed_by_compiling) run_text(".c " + path + "\n");
        const size_t out_before = output(-1).size(), err_before = output(-2).size();
        run_text("bp\n");
        const std::vector<std::string> stops = lines_beginning(output(-2).substr(err_before), "% BREAKPOINT in ");
        EXPECT_EQ(stops, k.cleared ? std::vector<std::string>{} : std::vector<std::string>{stop}) << k.what;
        // Stopped before B = 2 ran.
        EXPECT_EQ(output(-1).substr(out_before), k.cleared ? "       3\n" : "") << k.what;
        run_text(".continue\n");
        EXPECT_EQ(output(-1).substr(out_before), "       3\n") << k.what;
        EXPECT_EQ(s().executor->frame_depth(), 0) << k.what;
    }
}

TEST_F(CommandLoopTest, ReferencesIntoMainFollowItsRebuiltVariables) {
    // A stopped routine holds A of $MAIN$ by reference while $MAIN$'s cells are rebuilt.
    scratch_.write_file("pref.pro", "pro pref, v\n  stop\n  v = v + 1\n  print, 'pref v=', v\nend\n");
    scratch_.write_file("rref.pro", "pro rref, v, n\n  if n gt 0 then rref, v, n - 1 else stop\n  v = v + 1\nend\n");
    scratch_.write_file("smallmain.pro", "print, 'small main'\nq1 = 1\nq2 = 'two'\nq3 = [3, 3]\nend\n");
    ASSERT_TRUE(scratch_.enter());
    const struct {
        const char* call;
        const char* printed;  // by PRINT, V at the stop and the routine itself
        int32_t after;
    } cases[] = {
        {"pref, a", "       5\npref v=       6\n", 6},
        // The innermost activation runs on a variable segment.
        {"rref, a, 2", "       5\n", 8},
    };
    for (const auto& k : cases) {
        const size_t before = output(-1).size();
        run_text(std::string("a = 5\n") + k.call + "\n.compile smallmain\nprint, v\n.continue\n");
        EXPECT_EQ(output(-1).substr(before), k.printed) << k.call;
        EXPECT_EQ(main_integer("A"), k.after) << k.call;
        EXPECT_EQ(s().executor->frame_depth(), 0) << k.call;
    }
    EXPECT_EQ(output(-2).find("can not change"), std::string::npos) << output(-2);
}

TEST_F(CommandLoopTest, ReplacingARunningRoutineEndsTheRunAtTheMainLevel) {
    scratch_.write_file("fra.pro", "function fra\n  x = 11\n  v = frb() + 1\n  print, 'fra after frb'\n  return, v\nend\n");
    scratch_.write_file("frb.pro", "function fra\n  return, 22\nend\nfunction frb\n  print, 'frb running'\n  return, 5\nend\n");
    scratch_.write_file("pra.pro", "pro pra\n  prb\n  print, 'pra after prb'\nend\n");
    scratch_.write_file("prb.pro", "pro pra\n  print, 'new pra'\nend\npro prb\n  print, 'prb running'\nend\n");
    ASSERT_TRUE(scratch_.enter());
    const struct {
        const char* first;
        const char* routine;
        const char* again;
        const char* printed_again;
    } cases[] = {
        {"r = fra()", "FRA", "print, fra()", "      22\n"},
        {"pra", "PRA", "pra", "new pra\n"},
    };
    for (const auto& k : cases) {
        const size_t out_before = output(-1).size(), err_before = output(-2).size();
        run_text(std::string(k.first) + "\n");
        const std::string errors = output(-2).substr(err_before);
        EXPECT_NE(errors.find(std::string("% Error: operation failed: ") + k.routine +
                              " compiled again while running, execution returned to the main level\n"),
                  std::string::npos)
            << errors;
        // Nothing ran on: not the callee, not the rest of the replaced caller.
        EXPECT_EQ(output(-1).substr(out_before), "") << k.first;
        EXPECT_EQ(s().executor->frame_depth(), 0) << k.first;
        run_text(std::string(k.again) + "\n");
        EXPECT_EQ(output(-1).substr(out_before), k.printed_again) << k.again;
    }
    EXPECT_FALSE(main_integer("R").has_value());
    // Nothing is left to continue.
    const size_t err_before = output(-2).size();
    run_text(".continue\n");
    EXPECT_NE(output(-2).substr(err_before).find("illegal CONTINUE"), std::string::npos);
}

TEST_F(CommandLoopTest, ResolvingGoesOnToTheRoutineOfTheWantedKind) {
    // A function and a procedure of one name, in either order.
    scratch_.write_file("dual.pro", "function dual, x\n  return, 'func ' + x\nend\npro dual, x\n  print, 'pro ', x\nend\n");
    scratch_.write_file("laud.pro", "pro laud, x\n  print, 'pro ', x\nend\nfunction laud, x\n  return, 'func ' + x\nend\n");
    ASSERT_TRUE(scratch_.enter());
    run_text("dual, 'a'\nprint, dual('b')\nprint, laud('c')\nlaud, 'd'\n");
    EXPECT_EQ(output(-1), "pro a\nfunc b\nfunc c\npro d\n");
    EXPECT_EQ(output(-2).find("% Error"), std::string::npos) << output(-2);
}

TEST_F(CommandLoopTest, RoutinesHiddenByBuiltinsCompileWhereNothingCallsThem) {
    scratch_.write_file("hid.pro", "function findgen, n\n  return, 42\nend\npro hid\n  print, 'hid'\nend\n");
    ASSERT_TRUE(scratch_.enter());
    run_text(".compile hid\nprint, findgen(2)\nhid\n");
    const std::string errors = output(-2);
    EXPECT_EQ(errors.rfind("module is hidden by system routine: FINDGEN\n", 0), 0u) << errors;
    // Its RETURN with a value is a function's: no error follows.
    EXPECT_EQ(errors.find("% Error"), std::string::npos) << errors;
    EXPECT_NE(errors.find("% Compiled routine: HID\n"), std::string::npos) << errors;
    EXPECT_EQ(output(-1), "      0.00000      1.00000\nhid\n");
}

}  // namespace
}  // namespace tl::test
