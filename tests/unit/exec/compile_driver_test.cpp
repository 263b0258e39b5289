#include "exec/compile_driver.h"

#include "compiler/program_units.h"

#include "compiler/compiler_test_util.h"
#include "core/char_tables.h"
#include "core/out_dest.h"
#include "exec/breakpoints.h"
#include "exec/machine_hooks.h"
#include "objects/heap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

namespace tl::test {
namespace {

class CompileDriver : public ::testing::Test {
protected:
    void SetUp() override {
        fill_char_tables();
        saved_ = global_symbols;
        symbols_.init(4096);
        install_global_symbols(&symbols_);
        // The stand-in routine tables outlive a test; their modules carry names of its symbols.
        compile_standin::reset();
        driver.error_out = &out;
    }
    void TearDown() override {
        while (cc.current_input()) cc.pop_input();
        compile_standin::reset();
        install_global_symbols(saved_);
        symbols_.destroy();
    }
    // An interactive input (the prompt's width as its offset), owned here.
    void push_interactive(const std::string& line, int32_t prompt) {
        interactive = std::make_unique<c_input_string>(line.data(), line.size());
        interactive->kind = INPUT_INTERACTIVE;
        interactive->column_offset = prompt;
        cc.push_input(interactive.get(), 0);
    }
    std::string output() const { return std::string(out.text(), out.length()); }

    c_compiler cc;
    c_compile_driver driver{cc};
    c_out_buff out;
    std::unique_ptr<c_input_string> interactive;

private:
    c_symbol_table symbols_{};
    c_symbol_table* saved_ = nullptr;
};

TEST_F(CompileDriver, ReportsOfFailedCompilations) {
    struct report_case {
        const char* what;
        const char* text;
        int32_t kind;       // input kind
        int32_t offset;     // column offset of the input
        uint32_t target;    // target kind
        const char* routine;
        int32_t quiet;
        const char* expected;
    };
    const report_case cases[] = {
        {"typed command", "a = = b", INPUT_INTERACTIVE, 4, UNIT_COMMAND, nullptr, 0,
         "        ^\n% Error: syntax error (syntax error)\n  At :1\n"},
        {"typed command with a tab", "\tb = = 1", INPUT_INTERACTIVE, 4, UNIT_COMMAND, nullptr, 0,
         "    \t    ^\n% Error: syntax error (syntax error)\n  At :1\n"},
        {"text input in a routine", "a = = b", INPUT_TEXT, 0, UNIT_COMMAND, "P", 0,
         "a = = b\n    ^\n% Error in routine P: syntax error (syntax error)\n  At :1\n"},
        {"EXECUTE text", "x = 3 + )", INPUT_INTERACTIVE, 0, UNIT_EXECUTE, "$MAIN$", 0,
         "x = 3 + )\n        ^\n% Error in routine $MAIN$: syntax error (syntax error)\n  At :1\n"},
        {"quiet command", "a = = b", INPUT_INTERACTIVE, 4, UNIT_COMMAND, nullptr, 1, ""},
        {"quiet flag of a routine target does not count", "a = = b", INPUT_TEXT, 0, UNIT_MODULE, nullptr, 1,
         "a = = b\n    ^\n% Error: syntax error (syntax error)\n  At :1\n"},
        {"prepended text", "PRINT, a b", INPUT_TEXT, -3, UNIT_COMMAND, nullptr, 0,
         "PRINT, a b\n         ^\n% Error: syntax error (syntax error)\n  At :1\n"},
    };
    for (const auto& k : cases) {
        out.string().clear();
        // With a negative offset the scanner reads the prepended characters too.
        std::string scanned = k.offset < 0 ? std::string(size_t(-k.offset), ' ') + k.text : k.text;
        auto* source = new c_input_string(scanned.data(), scanned.size());
        source->kind = k.kind;
        source->column_offset = k.offset;
        std::unique_ptr<c_input_string> owned(k.kind == INPUT_INTERACTIVE ? source : nullptr);
        cc.push_input(source, 0);
        std::unique_ptr<c_exec> target;
        if (k.target == UNIT_MODULE)
            target = std::make_unique<c_module>(nullptr, ROUTINE_PROCEDURE);
        else
            target = std::make_unique<c_command>(k.target, cc.main_unit);
        target->quiet_compile = k.quiet;
        c_module routine{k.routine ? global_symbols->intern_cstr(k.routine) : nullptr, ROUTINE_PROCEDURE};
        cc.target = target.get();
        cc.owner = cc.main_unit;
        cc.current_routine = k.routine ? &routine : nullptr;
        EXPECT_EQ(driver.compile(TOKEN_COMMAND, k.text, nullptr), 0) << k.what;
        cc.pop_input();
        cc.target = cc.null_unit;
        cc.current_routine = nullptr;
        EXPECT_EQ(output(), k.expected) << k.what;
    }
}

// The caret line stands under the offending character as a UTF-8 terminal shows it.
TEST_F(CompileDriver, CaretColumnsAreTerminalColumns) {
    struct caret_case {
        const char* text;
        s_error_position token;
        int32_t offset;
        const char* caret;
    };
    const caret_case cases[] = {
        {"x = 'ab' + )", {11, 12}, 0, "           ^"},
        {"print, '\xc3\xa9' + ", {14, 14}, 0, "             ^"},                      // two bytes, one column
        {"x = '\xe4\xb8\xad\xe6\x96\x87' + )", {15, 16}, 0, "             ^"},        // wide: two columns
        {"y = '\xf0\x9f\x98\x80' + * 3", {15, 16}, 4, "                 ^"},          // wide emoji, after a prompt
        {"x = 1 + \xe4\xb8\xad", {8, 9}, 0, "        ^^"},                          // a wide token's both columns
        {"s = '\xe6\x97\xa5' + 300b", {12, 16}, 0, "           ^^^^"},
        {"x = 'e\xcc\x81' + )", {12, 13}, 0, "          ^"},                          // combining: no column
        {"x = '\xe9\xff' + )", {11, 12}, 0, "                 ^"},                   // no character: \xE9, \xFF
        {"\tx = '\xe4\xb8\xad' + )", {13, 14}, 0, "\t           ^"},
        {"a \xc3\xa9", {4, 4}, 0, "   ^"},                                        // end of input
        {"PRINT, '\xc3\xa9' b", {15, 16}, -3, "           ^"},                       // prepended characters
    };
    for (const auto& k : cases) {
        s_report_parts p;
        p.text = k.text;
        p.token = k.token;
        p.column_offset = k.offset;
        p.message = "m";
        const std::string report = compile_error_report(p);
        EXPECT_EQ(report.substr(0, report.find('\n')), k.caret) << k.text;
    }
}

// A line typed at the prompt stands as the line editor showed it (a control character as ^A, a
// character with no glyph as \U+0378, a byte that is no character as \xE9); a line the report
// repeats as a terminal shows it written out (a control character takes no column).
TEST_F(CompileDriver, CaretColumnsFollowWhoShowedTheLine) {
    struct caret_case {
        const char* text;
        s_error_position token;
        bool echoed;
        const char* caret;
    };
    const caret_case cases[] = {
        {"x = '\x01' + )", {10, 11}, false, "           ^"},
        {"x = '\x01' + )", {10, 11}, true, "         ^"},
        {"x = '\x7f\x1b' + )", {11, 12}, false, "             ^"},
        {"x = '\x7f\x1b' + )", {11, 12}, true, "         ^"},
        {"x = '\xcd\xb8' + )", {11, 12}, false, "                ^"},
        {"x = '\xcd\xb8' + )", {11, 12}, true, "          ^"},
        {"x = '\xe4\xb8\xad\x01' + )", {13, 14}, false, "             ^"},
        // A byte that is no character: the editor shows it as \xE9, a terminal one mark for it; so
        // each byte of a code past U+10FFFF.
        {"x = '\xe9\xff' + )", {11, 12}, false, "                 ^"},
        {"x = '\xe9\xff' + )", {11, 12}, true, "           ^"},
        {"x = '\xf4\x90\x80\x80' + )", {13, 14}, false, "                         ^"},
        {"x = '\xf4\x90\x80\x80' + )", {13, 14}, true, "             ^"},
    };
    for (const auto& k : cases) {
        s_report_parts p;
        p.text = k.text;
        p.token = k.token;
        p.echo_text = k.echoed;
        p.message = "m";
        const std::string report = compile_error_report(p);
        const size_t caret_line = k.echoed ? report.find('\n') + 1 : 0;
        EXPECT_EQ(report.substr(caret_line, report.find('\n', caret_line) - caret_line), k.caret) << k.text << k.echoed;
    }
}

TEST_F(CompileDriver, ReportParts) {
    s_report_parts p;
    p.text = "PRINT, a b";
    p.token = {9, 10};
    p.message = "syntax error (syntax error)";
    p.input_name = "x.pro";
    p.line = 7;
    p.echo_text = true;
    // Characters the caller put in front move the caret left.
    p.column_offset = -3;
    EXPECT_EQ(compile_error_report(p), "PRINT, a b\n      ^\n% Error: syntax error (syntax error)\n  At x.pro:7");
    // A text shorter than the token's column gets no caret line (files pass an empty text).
    p.text = "";
    p.column_offset = 0;
    EXPECT_EQ(compile_error_report(p), "\n% Error: syntax error (syntax error)\n  At x.pro:7");
    p.quiet = true;
    p.routine = "FOO";
    EXPECT_EQ(compile_error_report(p), "% Error in routine FOO: syntax error (syntax error)\n  At x.pro:7");
    EXPECT_EQ(compiled_routine_text("FOO"), "% Compiled routine: FOO");
}

// A source file in the scratch directory, removed again.
struct temp_file {
    char path[64] = "/tmp/tl_driver_XXXXXX.pro";
    explicit temp_file(const char* body) {
        int fd = mkstemps(path, 4);
        EXPECT_GE(fd, 0);
        if (fd < 0) return;
        const ssize_t n = ssize_t(std::strlen(body));
        EXPECT_EQ(write(fd, body, size_t(n)), n);
        close(fd);
    }
    ~temp_file() { std::remove(path); }
};

// A file's errors show the offending line and the caret, as typed ones do; past the last line
// there is no line to show.
TEST_F(CompileDriver, FileReports) {
    const struct { const char* what; const char* body; bool quiet; int32_t result; std::string expected; } cases[] = {
        {"error in a procedure", "pro p\n  a = = b\nend\n", false, 0,
         "  a = = b\n      ^\n% Error in routine P: syntax error (syntax error)\n  At @:2\n"},
        {"line ends of two characters", "pro p\r\n\ta = = b\r\nend\r\n", false, 0,
         "\ta = = b\n\t    ^\n% Error in routine P: syntax error (syntax error)\n  At @:2\n"},
        {"two routines", "pro p\n  a = 1\nend\nfunction f\n  return, 2\nend\n", false, 1,
         "% Compiled routine: P\n% Compiled routine: F\n"},
        {"with !QUIET", "pro p\n  a = 1\nend\n", true, 1, ""},
        // Errors found once the line end is scanned name the line it ends, not the next one.
        {"header error", "; lnx\npro lnx, a, a\n  print, a\nend\n", false, 0,
         "pro lnx, a, a\n             ^\n% Error in routine LNX: name already defined: A\n  At @:2\n"},
        {"duplicate keyword", "pro p, k=a, k=b\n\n  print, a\nend\n", false, 0,
         "pro p, k=a, k=b\n               ^\n% Error in routine P: duplicate keyword: K\n  At @:1\n"},
        {"continued header", "pro p, a, $\n  a\nend\n", false, 0,
         "  a\n   ^\n% Error in routine P: name already defined: A\n  At @:2\n"},
        {"statement error", "pro p\n  s = {a: 0}\n  catch, s.a\n  x = 1\nend\n", false, 0,
         "  catch, s.a\n            ^\n% Error in routine P: named variable required\n  At @:3\n"},
        {"syntax error at a line end", "pro p\n  a = 1 +\n  b = 2\nend\n", false, 0,
         "  a = 1 +\n         ^\n% Error in routine P: syntax error (syntax error)\n  At @:2\n"},
        {"missing END", "pro p\n  a = 1\n", false, 0,
         "  a = 1\n       ^\n% Error in routine P: syntax error (syntax error)\n  At @:2\n"},
        {"missing END after blank lines", "pro p\n  a = 1\n\n\n", false, 0,
         "  a = 1\n       ^\n% Error in routine P: syntax error (syntax error)\n  At @:2\n"},
        {"open block at the end", "pro p\n  if 1 then begin\n    b = 2", false, 0,
         "    b = 2\n         ^\n% Error in routine P: syntax error (syntax error)\n  At @:3\n"},
    };
    for (const auto& k : cases) {
        out.string().clear();
        temp_file file(k.body);
        std::string expected = k.expected;
        if (size_t at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, file.path);
        driver.quiet_messages = k.quiet ? +[] { return true; } : nullptr;
        cc.push_input(new c_input_file(file.path), 1);
        EXPECT_EQ(driver.compile_file(), k.result) << k.what;
        cc.pop_input();
        EXPECT_EQ(output(), expected) << k.what;
    }
}

// The scanner restarts after a failed parse; the failing token's columns must outlive that.
TEST_F(CompileDriver, FailedParseKeepsTheTokenColumns) {
    const struct { const char* text; int32_t start, end; } cases[] = {
        {"a = = b\n", 4, 5}, {"x = 3 + )\n", 8, 9}, {"print, a b\n", 9, 10},
        {"abc = 1 +\n", 9, 10},  // the line end
    };
    for (const auto& k : cases) {
        cc.push_input(new c_input_string(k.text, std::strlen(k.text)), 0);
        c_command target{UNIT_COMMAND, cc.main_unit};
        cc.target = &target;
        cc.owner = cc.main_unit;
        EXPECT_THROW(cc.run_parser(TOKEN_COMMAND), c_error) << k.text;
        EXPECT_EQ(cc.span_start, 0) << k.text;  // the restart cleared the live span
        EXPECT_EQ(cc.error_span_start, k.start) << k.text;
        EXPECT_EQ(cc.error_span_end, k.end) << k.text;
        cc.reset();
        cc.pop_input();
        cc.target = cc.null_unit;
    }
    cc.push_input(new c_input_string("a = 1\n", 6), 0);
    c_command target{UNIT_COMMAND, cc.main_unit};
    cc.target = &target;
    cc.owner = cc.main_unit;
    EXPECT_EQ(cc.run_parser(TOKEN_COMMAND), 1);
    EXPECT_EQ(cc.error_span_start, 0);
    EXPECT_EQ(cc.error_span_end, 0);
    cc.pop_input();
    cc.target = cc.null_unit;
}

TEST_F(CompileDriver, PopIncludedInputs) {
    auto* outer = new c_input_string("a\n", 2);
    cc.push_input(outer, 1);
    cc.pop_included_inputs();  // nothing included: stays
    EXPECT_EQ(cc.current_input(), outer);
    cc.push_input(new c_input_string("b\n", 2), 1, true);
    cc.push_input(new c_input_string("c\n", 2), 1, true);
    cc.pop_included_inputs();
    EXPECT_EQ(cc.current_input(), outer);
    cc.pop_input();
}

std::string& included_path() {
    static std::string path;
    return path;
}

// After an error inside an @ file the rest of that file is dropped: reading goes on in the
// file that included it.
TEST_F(CompileDriver, ErrorInAnIncludedFileReturnsToTheIncludingFile) {
    const auto saved_search = c_compiler::batch_search;
    char inc_path[64] = "/tmp/tl_driver_incXXXXXX.pro";
    const int fd = mkstemps(inc_path, 4);
    ASSERT_GE(fd, 0);
    const char inc_body[] = "x = 1\ny = = 2\nz = 3\n";
    EXPECT_EQ(write(fd, inc_body, sizeof inc_body - 1), ssize_t(sizeof inc_body - 1));
    close(fd);
    included_path() = inc_path;
    c_compiler::batch_search = [](const char*, std::string& path) {
        path = included_path();
        return true;
    };
    const std::string outer_body = "@inc\nw = 4\n";
    auto* outer = new c_input_string(outer_body.data(), outer_body.size());
    outer->kind = INPUT_FILE;
    cc.push_input(outer, 1);
    EXPECT_EQ(driver.compile_file(), 0);
    EXPECT_EQ(cc.current_input(), outer);
    EXPECT_NE(output().find("syntax error"), std::string::npos) << output();
    cc.pop_input();
    c_compiler::batch_search = saved_search;
    std::remove(inc_path);
}

TEST_F(CompileDriver, HeldReportShowsOnlyWhenTheRetryFails) {
    c_command command{UNIT_COMMAND, cc.main_unit};
    push_interactive("a = = b\n", 4);
    EXPECT_EQ(driver.compile_command_line(command, "a = = b"), 0);
    EXPECT_EQ(output(), "        ^\n% Error: syntax error (syntax error)\n  At :1\n");
    cc.pop_input();

    // A bare expression is no statement, but prints as one.
    out.string().clear();
    push_interactive("1 + 2\n", 4);
    EXPECT_EQ(driver.compile_command_line(command, "1 + 2"), 1);
    EXPECT_EQ(output(), "");
    EXPECT_FALSE(command.code.empty());
    cc.pop_input();
}

// A call statement that parses but cannot be compiled is no expression: its own report shows at
// once, with no implied PRINT compiled in its place; a name that is a variable still prints.
TEST_F(CompileDriver, FailedCallStatementIsNotPrinted) {
    c_command command{UNIT_COMMAND, cc.main_unit};
    push_interactive("call_procedure\n", 4);
    EXPECT_EQ(driver.compile_command_line(command, "call_procedure"), 0);
    EXPECT_EQ(output(), "                  ^\n% Error: too few arguments: CALL_PROCEDURE\n  At :1\n");
    EXPECT_TRUE(command.code.empty());
    EXPECT_EQ(cc.main_unit->find_variable(global_symbols->intern_cstr("CALL_PROCEDURE")), 0u);
    cc.pop_input();

    bool added = false;
    cc.main_unit->add_variable(global_symbols->intern_cstr("CALL_METHOD"), added);
    out.string().clear();
    push_interactive("call_method, 'm'\n", 4);
    EXPECT_EQ(driver.compile_command_line(command, "call_method, 'm'"), 1);
    EXPECT_EQ(output(), "");
    EXPECT_FALSE(command.code.empty());
    cc.pop_input();
}

// Each command of a command input is read from the next line, however the compilation of the
// one before it ended: its report names the line it was read from.
TEST_F(CompileDriver, CommandLinesCountHoweverTheirCompilationEnds) {
    const struct {
        const char* text;       // one command, continued over a second line with $
        uint32_t report_line;   // 0: it compiles
    } commands[] = {
        {"a = 1", 0},
        {"b = 300b", 2},              // fails inside its line
        {"c = (1", 3},                // fails at its line end
        {"d = 1 + $\n  2", 0},
        {"e = 1 + $\n  300b", 7},     // fails on its second line
        {"f = 1 + $\n  (2", 9},       // fails at the end of its second line
        {"3 + 4", 0},                 // compiled again as an implied PRINT
        {"g = = 1", 11},              // the implied PRINT fails too
        {"h = 2 & i = 3", 0},
        {"j = 300b", 13},
    };
    std::string text;
    for (const auto& k : commands) text += std::string(k.text) + "\n";
    auto* source = new c_input_string(text.data(), text.size());
    cc.push_input(source, 0);
    for (const auto& k : commands) {
        out.string().clear();
        c_command command{UNIT_COMMAND, cc.main_unit};
        const std::string_view first_line(k.text, std::strcspn(k.text, "\n"));
        EXPECT_EQ(driver.compile_command_line(command, first_line), k.report_line ? 0 : 1) << k.text;
        const std::string report = output();
        const size_t at = report.rfind("  At :");
        EXPECT_EQ(at == std::string::npos ? 0u : uint32_t(std::stoul(report.substr(at + 6))), k.report_line)
            << k.text << "\n" << report;
        EXPECT_EQ(cc.current_input(), source) << k.text;
    }
    EXPECT_EQ(uint32_t(cc.line_counter), 14u);
    cc.pop_input();
}

std::vector<int32_t>& linked_start_lines() {
    static std::vector<int32_t> lines;
    return lines;
}

// The statement starts of a routine, which tracebacks read, name the line each statement
// begins on: past continued lines and around an @ file.
TEST_F(CompileDriver, RoutineStatementStartsNameTheirLines) {
    const auto saved_search = c_compiler::batch_search;
    temp_file included("b = 2\nc = 3\n");
    included_path() = included.path;
    c_compiler::batch_search = [](const char*, std::string& path) {
        path = included_path();
        return true;
    };
    linked_start_lines().clear();
    driver.link_unit = [](c_exec& unit) {
        for (uint64_t p = 0; p < unit.code.size; p += uint64_t(unit.code[p].length())) {
            const code_unit* header = &unit.code[p];
            if (is_statement_start(header->opcode())) linked_start_lines().push_back(statement_line_number(header));
        }
    };
    const std::string body = "pro p\n  a = 1 + $\n    2\n\n  @inc\n  d = 4 + $\n  5\nend\n";
    cc.push_input(new c_input_string(body.data(), body.size()), 1);
    EXPECT_EQ(driver.compile_file(), 1) << output();
    cc.pop_input();
    // Lines 1 and 2 of the @ file sit between lines 2 and 6 of the routine.
    EXPECT_EQ(linked_start_lines(), (std::vector<int32_t>{2, 1, 2, 6}));
    c_compiler::batch_search = saved_search;
}

TEST_F(CompileDriver, FailedCommandKeepsItsNewVariables) {
    c_command command{UNIT_COMMAND, cc.main_unit};
    const uint64_t before = cc.main_unit->variable_slots;
    push_interactive("y = xnew + )\n", 4);
    std::string report;
    EXPECT_EQ(driver.compile_command(command, "y = xnew + )", &report), 0);
    cc.pop_input();
    EXPECT_NE(report, "");
    EXPECT_GT(cc.main_unit->variable_slots, before);
    EXPECT_NE(cc.main_unit->find_variable(global_symbols->intern_cstr("XNEW")), 0u);
    EXPECT_EQ(cc.main_unit->variable_count, cc.main_unit->variable_slots);
    EXPECT_EQ(cc.main_unit->cells.size, cc.main_unit->cell_count());
    EXPECT_TRUE(command.code.empty());
}

TEST_F(CompileDriver, ReportIntoTheCallersString) {
    c_command command{UNIT_COMMAND, cc.main_unit};
    command.quiet_compile = 1;
    push_interactive("a = = b\n", 4);
    std::string report;
    EXPECT_EQ(driver.compile_command(command, "a = = b", &report), 0);
    // Quiet: only the message and the position, and nothing written.
    EXPECT_EQ(report, "% Error: syntax error (syntax error)\n  At :1");
    EXPECT_EQ(output(), "");
    cc.pop_input();
}

TEST_F(CompileDriver, SilentStopsAndOtherFailures) {
    const struct { const char* what; int32_t (*parse)(c_compiler&, int32_t); int32_t result; const char* expected; } cases[] = {
        {"quiet error", [](c_compiler&, int32_t) -> int32_t { raise_error(E_QUIET); }, 0, ""},
        {"routine compiled", [](c_compiler&, int32_t) -> int32_t { throw c_compiler::TARGET_DONE; }, 1, ""},
        {"silent stop", [](c_compiler&, int32_t) -> int32_t { throw c_compiler::TARGET_SILENT; }, 0, ""},
        {"foreign exception", [](c_compiler&, int32_t) -> int32_t { throw 5; }, 0,
         "compiler: unknown exception\n"},
    };
    push_interactive("x\n", 4);
    for (const auto& k : cases) {
        out.string().clear();
        driver.parse = k.parse;
        EXPECT_EQ(driver.compile(TOKEN_COMMAND, "x", nullptr), k.result) << k.what;
        EXPECT_EQ(output(), k.expected) << k.what;
    }
    cc.pop_input();
}

TEST_F(CompileDriver, SyntaxErrorsEndARoutineSearchSilently) {
    cc.push_input(new c_input_string("pro p\n a = = b\nend\n", 19), 1);
    cc.requested_kind = ROUTINE_PROCEDURE;
    cc.requested_name = global_symbols->intern_cstr("P");
    cc.owner = cc.main_unit;
    cc.target = cc.null_unit;
    EXPECT_EQ(driver.compile(TOKEN_MODULE, "", nullptr), 0);
    EXPECT_EQ(output(), "");
    cc.pop_input();
    cc.requested_kind = 0;
}


uint8_t cleanup_lookup_seen = 2;

TEST_F(CompileDriver, HeapCleanupWaitsWhileCompiling) {
    c_heap heap;
    install_heap(&heap);
    push_interactive("x\n", 4);
    int32_t (*cases[])(c_compiler&, int32_t) = {
        [](c_compiler&, int32_t) -> int32_t {
            cleanup_lookup_seen = global_heap->cleanup_lookup;
            return 0;
        },
        [](c_compiler&, int32_t) -> int32_t {
            cleanup_lookup_seen = global_heap->cleanup_lookup;
            raise_error(E_SYNTAX);
        },
    };
    for (auto parse : cases) {
        cleanup_lookup_seen = 2;
        driver.parse = parse;
        driver.compile(TOKEN_COMMAND, "x", nullptr);
        EXPECT_EQ(cleanup_lookup_seen, 0);
        EXPECT_EQ(heap.cleanup_lookup, 1);  // back on afterwards, on success and on error
    }
    cc.pop_input();
    install_heap(nullptr);
}

}  // namespace
}  // namespace tl::test
