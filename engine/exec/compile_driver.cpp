#include "exec/compile_driver.h"

#include "compiler/compile_services.h"
#include "compiler/input_source.h"
#include "core/error.h"
#include "core/out_dest.h"
#include "exec/link_pass.h"
#include "exec/machine.h"
#include "exec/method_lookup.h"
#include "host/terminal_charset.h"
#include "objects/heap.h"

#include <algorithm>
#include <vector>

namespace tl {

namespace {

// Drivers by compiler, so the compiler's end-of-unit callback finds its driver.
std::vector<std::pair<c_compiler*, c_compile_driver*>>& drivers() {
    static std::vector<std::pair<c_compiler*, c_compile_driver*>> list;
    return list;
}

c_compile_driver* driver_of(c_compiler& cc) {
    for (auto it = drivers().rbegin(); it != drivers().rend(); ++it)
        if (it->first == &cc) return it->second;
    return nullptr;
}

// Carets stand under the characters as the terminal shows them: a wide character takes two
// columns, a tab stays a tab so the caret line reaches the same tab stop. A line the report
// repeats is shown as written; one typed at the prompt as the line editor showed it.
void append_caret_line(std::string& out, const s_report_parts& p) {
    const e_shown_by shown = p.echo_text ? e_shown_by::output : e_shown_by::line_editor;
    int32_t start = p.token.start;
    int32_t end = p.token.end;
    if (p.column_offset > 0) {
        out.append(size_t(p.column_offset), ' ');
    } else {
        // Characters the caller put in front of the text shift the columns left.
        start += p.column_offset;
        end += p.column_offset;
    }
    if (start < 0) start = 0;
    const c_terminal_charset_scope charset;
    const std::string_view text = p.text;
    const size_t token_start = std::min(size_t(start), text.size());
    size_t at = 0;
    // The characters wholly before the token; one the token starts inside is the token's.
    while (at < token_start) {
        if (text[at] == '\t') {
            out += '\t';
            ++at;
            continue;
        }
        const s_character_columns c = character_columns(text, at, shown);
        if (at + c.bytes > token_start) break;
        out.append(size_t(c.columns), ' ');
        at += c.bytes;
    }
    // The token's own columns, up to the end of the character it ends in; past the text's end
    // (the end of input) each position is one.
    int32_t width = 0;
    while (at < text.size() && at < size_t(std::max(end, 0))) {
        const s_character_columns c = character_columns(text, at, shown);
        width += c.columns;
        at += c.bytes;
    }
    if (end > start && size_t(end) > text.size()) width += end - int32_t(std::max(size_t(start), text.size()));
    // A token of no width (end of input) still gets its mark.
    out.append(size_t(width > 0 ? width : 1), '^');
    out += '\n';
}

}  // namespace

std::string compile_error_report(const s_report_parts& p) {
    std::string out;
    if (!p.quiet) {
        if (p.echo_text) {
            out += p.text;
            out += '\n';
        }
        // Columns of text the caller prepended do not count against the text's length.
        const int32_t start = p.column_offset < 0 ? p.token.start + p.column_offset : p.token.start;
        if (start >= 0 && p.text.size() >= size_t(start)) append_caret_line(out, p);
    }
    if (p.routine) {
        out += "% Error in routine ";
        out += p.routine;
        out += ": ";
    } else {
        out += "% Error: ";
    }
    out += p.message;
    out += "\n  At ";
    out += p.input_name;
    out += ':';
    out += std::to_string(p.line);
    return out;
}

std::string compiled_routine_text(const char* name) {
    std::string out = "% Compiled routine: ";
    out += name ? name : "";
    return out;
}

void write_error_line(c_out* out, std::string_view text) {
    if (out) {
        out->write(text.data(), uint32_t(text.size()));
        out->write_newline();
        return;
    }
    compiler_hooks.write_error_line(text.data(), text.size());
}

void add_variable_cells(c_exec& unit, uint32_t n) { unit.add_variable_cells(n); }

// ---- the driver --------------------------------------------------------------------------------

c_compile_driver::c_compile_driver(c_compiler& compiler) : cc_(compiler) {
    drivers().emplace_back(&compiler, this);
    cc_.unit_finished = finished;
    cc_.flush_main = flush_main;
}

c_compile_driver::~c_compile_driver() {
    auto& list = drivers();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->second == this) {
            list.erase(it);
            break;
        }
    }
    if (!driver_of(cc_)) {
        cc_.unit_finished = nullptr;
        cc_.flush_main = nullptr;
    }
}

void c_compile_driver::finished(c_compiler& cc, c_exec& unit, bool routine) {
    if (c_compile_driver* d = driver_of(cc)) d->finish_unit(unit, routine);
}

void c_compile_driver::flush_main(c_compiler& cc) {
    if (c_compile_driver* d = driver_of(cc)) d->flush_added_variables(cc.main_unit, true);
}

void c_compile_driver::machine_rebind(c_exec& unit, uint32_t added) {
    if (global_machine) rebind_module_variables(*global_machine, &unit, added);
}

void c_compile_driver::machine_link(c_exec& unit) {
    if (global_machine) link_code(*global_machine, &unit, LINK_RUN);
}

int32_t c_compile_driver::default_parse(c_compiler& cc, int32_t leading_token) { return cc.run_parser(leading_token); }

void c_compile_driver::flush_added_variables(c_exec* into, bool rebind) {
    const uint32_t added = cc_.added_variables;
    cc_.added_variables = 0;
    if (added == 0 || !into) return;
    add_variable_cells(*into, added);
    if (rebind && rebind_variables && into != cc_.null_unit) rebind_variables(*into, added);
}

void c_compile_driver::finish_unit(c_exec& unit, bool routine) {
    // A routine a built-in hides went into $NULL$: nothing was made to announce.
    if (routine && !cc_.current_routine_hidden && !(quiet_messages && quiet_messages()))
        write_error_line(error_out, compiled_routine_text(&unit == cc_.main_unit ? "$MAIN$" : unit.name));
    // A routine keeps the variables compiled for it; a command's go to its scope, $MAIN$'s to itself.
    flush_added_variables(routine ? &unit : cc_.owner, !routine);
    // $MAIN$'s new code rebuilt its cells: code running in its variables must find them again.
    if (routine && &unit == cc_.main_unit && rebind_variables) rebind_variables(unit, 0);
    if (routine && &unit == cc_.main_unit && global_machine) global_machine->main_code_replaced();
    if (link_unit) link_unit(unit);
    if (routine && &unit != cc_.main_unit && !cc_.current_routine_hidden && global_machine && global_machine->session)
        if (c_module* module = as_module(&unit)) take_over_inherited_method(*global_machine->session, *module);
}

void c_compile_driver::discard_partial() {
    if (cc_.null_unit) cc_.null_unit->reset_module();
    if (c_exec* t = cc_.target) {
        if (t->command_like() && t != cc_.null_unit) t->reset();
        t->option_flags = cc_.options;
    }
    cc_.reset();
}

namespace {

// Objects released while compiling keep their CLEANUP until the compilation is over: the
// compiler's own state must not be re-entered by user code.
struct s_heap_cleanup_pause {
    c_heap* heap = global_heap;
    uint8_t saved = heap ? heap->cleanup_lookup : 1;
    s_heap_cleanup_pause() {
        if (heap) heap->cleanup_lookup = 0;
    }
    ~s_heap_cleanup_pause() {
        if (heap) heap->cleanup_lookup = saved;
    }
};

}  // namespace

int32_t c_compile_driver::compile(int32_t leading_token, std::string_view text, std::string* report) {
    const int32_t result = compile_paused(leading_token, text, report);
    if (c_heap* heap = global_heap; heap && heap->cleanup_lookup) heap->flush_pending_releases();
    return result;
}

int32_t c_compile_driver::compile_paused(int32_t leading_token, std::string_view text, std::string* report) {
    s_heap_cleanup_pause pause;
    int32_t result = 0;
    std::string pending;
    cc_.reset();
    cc_.added_variables = 0;
    cc_.main_ended = 0;  // the end of $MAIN$ code belongs to one compilation
    cc_.error_span_start = cc_.error_span_end = 0;
    cc_.error_line = 0;
    cc_.call_statement_failed = false;
    last_report_quiet_ = false;
    stopped_at_request_ = false;
    try {
        result = parse(cc_, leading_token);
    } catch (const c_error& e) {
        c_input* input = cc_.current_input();
        const c_exec* target = cc_.target;
        const bool command_like = target && target->command_like();
        // While a routine is searched for, a syntax error just ends the search.
        const bool silent = cc_.requested_kind != 0 && e.code == E_SYNTAX && !report_requested_errors_;
        const bool quiet = e.code == E_QUIET || (command_like && target->quiet_compile == 1);
        last_report_quiet_ = quiet;
        // Names the failed text added stay defined.
        try {
            flush_added_variables(cc_.owner, true);
        } catch (const c_error&) {
            // Out of step counts must not hide the report of the compilation itself.
        }
        if (!silent) {
            s_report_parts parts;
            parts.text = text;
            parts.echo_text = (target && target->kind == UNIT_EXECUTE) ||
                              (input && (input->kind != INPUT_INTERACTIVE || input->echo_lines));
            // The line number is the low half of the line word.
            uint32_t line = uint32_t(cc_.error_line ? cc_.error_line : cc_.line_counter);
            parts.token = s_error_position{cc_.error_span_start, cc_.error_span_end};
            // An error in a later line of a continued statement is shown under that line, not
            // under the statement's first.
            std::string_view scanned;
            if (!text.empty() && input && line != uint32_t(cc_.statement_line) && input->scanned_line(scanned))
                parts.text = scanned;
            // A text of several lines (an EXECUTE text holding line ends) shows the line that
            // holds the error, which the caret's columns count in.
            if (parts.text.find('\n') != std::string_view::npos && input && input->kind == INPUT_TEXT)
                parts.text = input->line_text(line);
            // A file compiled whole shows its offending line, as a typed one is shown.
            if (text.empty() && input && input->kind == INPUT_FILE) {
                parts.text = input->line_text(line);
                // The file ended where a statement or routine still went on: the report shows
                // the last line that has text, marked after its end.
                if (parts.text.empty()) {
                    const uint32_t past = line;
                    while (parts.text.empty() && line > 1) parts.text = input->line_text(--line);
                    if (parts.text.empty()) line = past;
                    const int32_t end = int32_t(parts.text.size());
                    parts.token = s_error_position{end, end};
                }
            }
            parts.column_offset = input ? input->column_offset : 0;
            parts.routine = cc_.current_routine ? cc_.current_routine->name : nullptr;
            const std::string message = error_message_text(e, "");
            parts.message = message;
            parts.input_name = input ? input->name() : "";
            parts.line = line;
            parts.quiet = quiet;
            std::string built = compile_error_report(parts);
            if (report && report->empty())
                *report = std::move(built);
            else if (report && !quiet)
                pending = *report;  // the caller's earlier report is the one shown
            else if (!quiet)
                pending = std::move(built);
        }
        // The rest of an included file is not read after an error in it.
        cc_.pop_included_inputs();
        discard_partial();
        result = 0;
    } catch (c_compiler::e_target t) {
        try {
            flush_added_variables(cc_.owner, true);
        } catch (const c_error&) {
        }
        cc_.reset();
        result = t == c_compiler::TARGET_DONE ? 1 : 0;
        stopped_at_request_ = result == 1;
    } catch (...) {
        write_error_line(error_out, "compiler: unknown exception");
        result = 0;
    }
    cc_.end_command_line();
    cc_.last_token = TOKEN_LINE_END;
    if (!pending.empty()) write_error_line(error_out, pending);
    return result;
}

int32_t c_compile_driver::compile_command(c_exec& command, std::string_view text, std::string* report) {
    cc_.requested_kind = 0;
    cc_.target = &command;
    cc_.owner = command.scope ? static_cast<c_exec*>(command.scope) : &command;
    cc_.current_routine = nullptr;
    cc_.variables_to_main = 0;
    const int32_t result = compile(TOKEN_COMMAND, text, report);
    // The command may be deleted once run; a later reset must not read it.
    if (cc_.owner == &command) cc_.owner = nullptr;
    cc_.target = nullptr;
    return result;
}

int32_t c_compile_driver::compile_file() {
    cc_.requested_kind = 0;
    cc_.variables_to_main = 1;
    cc_.owner = cc_.main_unit;
    cc_.current_routine = cc_.main_unit;
    cc_.target = cc_.null_unit;
    return compile(TOKEN_MODULE, "", nullptr);
}

int32_t c_compile_driver::compile_routine_text(const char* routine_name, int32_t kind) {
    struct s_request_end {
        c_compile_driver& d;
        ~s_request_end() {
            d.report_requested_errors_ = false;
            d.cc_.requested_kind = 0;
            d.cc_.requested_name = nullptr;
        }
    } request_end{*this};
    cc_.requested_kind = kind;
    cc_.requested_name = routine_name;
    report_requested_errors_ = true;
    cc_.owner = cc_.main_unit;
    cc_.current_routine = cc_.main_unit;
    cc_.target = cc_.null_unit;
    return compile(TOKEN_MODULE, "", nullptr);
}

// A call statement that failed is no expression to print: its own error stands.
bool c_compile_driver::failed_statement_stands(const std::string& report) {
    if (!cc_.call_statement_failed) return false;
    if (!last_report_quiet_ && !report.empty()) write_error_line(error_out, report);
    return true;
}

int32_t c_compile_driver::compile_command_line(c_exec& command, std::string_view line) {
    std::string report;
    if (c_input* input = cc_.current_input()) input->statement_abandoned = false;
    if (compile_command(command, line, &report) == 1) return 1;
    if (c_input* input = cc_.current_input(); input && input->statement_abandoned) {
        input->statement_abandoned = false;
        return 0;
    }
    if (failed_statement_stands(report)) return 0;
    std::string retry(implied_print_prefix);
    retry += line;
    auto* source = new c_input_string(retry.data(), retry.size());
    source->column_offset = -int32_t(implied_print_prefix.size());
    cc_.push_input(source, 0);
    int32_t result = 0;
    try {
        result = compile_command(command, line, &report);
    } catch (...) {
        cc_.pop_input();
        throw;
    }
    cc_.pop_input();
    return result;
}

}  // namespace tl
