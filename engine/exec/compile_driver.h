// The compiler driver: runs one compilation of the current input (a typed command, an EXECUTE
// text, a file of routines) and turns a failure into the error report: the echoed source line,
// a caret line under the offending token, "% Error: " (or "% Error in routine NAME: ") with the
// message and the position line. It finishes each compiled unit (variable cells, linking, the
// "% Compiled routine: " line) and holds the command loop's second try of a line as an implied
// PRINT, whose report is held back until that try fails too.
#pragma once

#include "compiler/compiler.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tl {

class c_out;

// Columns of the token the parser stopped at, within its line.
struct s_error_position {
    int32_t start = 0;
    int32_t end = 0;
};

// What one report is made of.
struct s_report_parts {
    std::string_view text;          // the source text the report shows
    bool echo_text = false;         // repeat the text (file and text inputs, EXECUTE texts)
    int32_t column_offset = 0;      // of the input: a prompt width, or minus the prepended characters
    s_error_position token;
    const char* routine = nullptr;  // current routine (or $MAIN$); null when none
    std::string_view message;
    std::string_view input_name;
    uint32_t line = 0;
    bool quiet = false;             // only the message and the position
};

// The report text, without a final line end.
std::string compile_error_report(const s_report_parts& parts);

// "% Compiled routine: NAME".
std::string compiled_routine_text(const char* name);

// Writes one line on the error unit: out when given, else the compiler's error-unit service.
void write_error_line(c_out* out, std::string_view text);

// Appends n variable cells to a unit whose variable table has exactly n names more than it has
// cells; E_INTERN when the counts are out of step.
void add_variable_cells(c_exec& unit, uint32_t n);

class c_compile_driver {
public:
    // Makes itself the compiler's handler of finished units.
    explicit c_compile_driver(c_compiler& compiler);
    ~c_compile_driver();
    c_compile_driver(const c_compile_driver&) = delete;
    c_compile_driver& operator=(const c_compile_driver&) = delete;

    // Runs the parser with the leading token. A failure's caret goes under the columns the
    // compiler kept of the failing token (error_span_start, error_span_end).
    using parse_fn = int32_t (*)(c_compiler& compiler, int32_t leading_token);
    static int32_t default_parse(c_compiler& compiler, int32_t leading_token);
    parse_fn parse = default_parse;

    // ---- what the executor and the session provide ----
    // Rebinds a unit whose variable cells grew: the executor's rebind of module variables (on the
    // process's executor; nothing without one).
    static void machine_rebind(c_exec& unit, uint32_t added);
    void (*rebind_variables)(c_exec& unit, uint32_t added) = machine_rebind;
    // Links a finished unit for running: the executor's link pass (nothing without an executor).
    static void machine_link(c_exec& unit);
    void (*link_unit)(c_exec& unit) = machine_link;
    // Whether !QUIET is set (no "% Compiled routine: " lines).
    bool (*quiet_messages)() = nullptr;

    // Where reports go; null: the compiler's error-unit service.
    c_out* error_out = nullptr;

    // One compilation of the current input with the target, owner, current routine and request
    // the caller set in the compiler. text is the source shown in reports. report: null writes
    // the report; an empty string receives it instead; a non-empty one is an earlier report that
    // is written in place of this one.
    // Heap CLEANUP calls wait while compiling and run once the compilation is over.
    int32_t compile(int32_t leading_token, std::string_view text, std::string* report);

    // A command over the current input: target the command, variables of its scope.
    int32_t compile_command(c_exec& command, std::string_view text, std::string* report);
    // A file of routines and main-level code over the current input.
    int32_t compile_file();
    // A routine text over the current input, compiled only up to the END of the named routine
    // (interned name, kind 1 procedure or 2 function): whatever follows is never compiled, so a
    // text cannot add routines or main-level code. Errors are reported as for a file.
    int32_t compile_routine_text(const char* routine_name, int32_t kind);
    // Whether the last compilation stopped at the END of the routine it was asked for, with the
    // rest of its input not read.
    bool stopped_at_request() const { return stopped_at_request_; }

    // The command loop's compilation of a line: on failure the line is compiled again as
    // "PRINT, /IMPLIED, " + line from a text source, and the first report shows only when that
    // fails too; not for a call statement whose code failed (failed_statement_stands).
    int32_t compile_command_line(c_exec& command, std::string_view line);
    // After a failed compilation that held its report: true when the text was a call statement
    // whose code failed, which no implied PRINT may replace; its report is then written (unless
    // quiet). False: the caller may try the implied PRINT.
    bool failed_statement_stands(const std::string& report);

    // The end of a unit as the code generator hands it over.
    void finish_unit(c_exec& unit, bool routine);

private:
    int32_t compile_paused(int32_t leading_token, std::string_view text, std::string* report);
    static void finished(c_compiler& compiler, c_exec& unit, bool routine);
    static void flush_main(c_compiler& compiler);
    void flush_added_variables(c_exec* into, bool rebind);
    void discard_partial();
    bool report_requested_errors_ = false;  // compile_routine_text: syntax errors are reported
    bool last_report_quiet_ = false;        // the last failed compilation's report is not shown
    bool stopped_at_request_ = false;

    c_compiler& cc_;
};

// The prefix of the command loop's second try.
inline constexpr std::string_view implied_print_prefix = "PRINT, /IMPLIED, ";

}  // namespace tl
