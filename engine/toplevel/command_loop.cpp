#include "toplevel/command_loop.h"

#include "compiler/compiler.h"
#include "compiler/input_source.h"
#include "compiler/program_units.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/int_text.h"
#include "core/keyword_match.h"
#include "core/memory.h"
#include "core/string_list.h"
#include "core/symbol_table.h"
#include "core/text_split.h"
#include "exec/breakpoints.h"
#include "exec/compile_driver.h"
#include "exec/control_signal.h"
#include "exec/machine.h"
#include "exec/machine_run.h"
#include "host/host_files.h"
#include "host/host_shell.h"
#include "io/console_port.h"
#include "io/file_unit.h"
#include "io/unit_text_out.h"
#include "objects/container_list.h"
#include "objects/heap.h"
#include "session/session.h"
#include "toplevel/console_input.h"
#include "toplevel/input_sources.h"

#include <cstring>
#include <string>

namespace tl {

namespace {

[[noreturn]] void no_session_reset(c_session&, int32_t) {
    raise_error_text(E_NOTIMP, "session reset is not available in this build");
}

// The glob flag that lets file names of .COMPILE and .RUN name environment variables.
constexpr int32_t command_file_glob_flags = 0x4000;
// The signal the loop passes on instead of ignoring it.
constexpr int32_t passed_on_signal = 6;

c_compiler& compiler_of(c_session& s) {
    if (!s.compiler || !s.compile_driver) raise_error_text(E_INTERN, "no compiler for the command loop");
    return *s.compiler;
}

c_machine& executor_of(c_session& s) {
    if (!s.executor) raise_error_text(E_INTERN, "no executor for the command loop");
    return *s.executor;
}

// Pops whatever lies above `below` on the compiler's input stack.
void pop_inputs_to(c_compiler& cc, const c_input* below) {
    while (cc.current_input() != below) {
        const c_input* before = cc.current_input();
        cc.pop_input();
        if (cc.current_input() == before) break;  // the stack is empty
    }
}

struct s_input_restore {
    c_compiler& cc;
    const c_input* below;
    ~s_input_restore() { pop_inputs_to(cc, below); }
};

// A word list released on every way out.
struct s_words {
    c_string_list list{};
    s_words() { list.init(); }
    ~s_words() { list.release(); }
    s_words(const s_words&) = delete;
    s_words& operator=(const s_words&) = delete;
    uint32_t count() const { return list.count; }
    const char* at(uint32_t i) const { return list.at(i); }
};

void write_error_unit_line(c_session& s, const std::string& text) {
    if (!s.units.created()) return;
    file_unit* u = s.units.entry(-2);
    if (u && u->open) unit_write_message_line(*u, text.data(), text.size());
}

// Errors that stopped a line of the current loop: a statement that did not compile, a line that
// failed outside a run. Runs halted by an error count in the executor.
uint64_t line_errors = 0;

void report_line_error(c_session& s, const c_error& error) {
    ++line_errors;
    std::string text = "% Error: ";
    text += error_message_text(error, nullptr);
    // The interactive input and texts have no name: no place is named for them.
    const char* source = s.compiler && s.compiler->current_input() ? s.compiler->current_input()->name() : "";
    if (source && *source) {
        text += " at ";
        text += source;
        text += ':';
    }
    write_error_unit_line(s, text);
}

// Both console streams, and the units writing to them, before a child shares the console.
void flush_console(c_session& s) {
    if (s.units.created()) {
        unit_flush(*s.units.entry(-1));
        unit_flush(*s.units.entry(-2));
    }
    console_flush_all();
}

// ---- stops held where they are ----

// A stop inside code that native code runs, held at the prompt while that native code waits:
// .CONTINUE and the steps go on in the innermost one. Commands that would take the frames
// below it away (a new $MAIN$, a session reset) wait until it has ended.
struct s_held_stop {
    bool resumed = false;
    s_held_stop* outer = nullptr;
};
s_held_stop* held_stop = nullptr;

void refuse_while_held(const char* command) {
    if (!held_stop) return;
    const std::string text = std::string(command) + " while a built-in routine waits on the stopped code";
    raise_error_text(E_FAILED, text.c_str());
}

// ---- live commands ----

void forget_command(c_session& s, c_command* command) {
    c_vector<c_command*>& list = s.commands;
    for (uint64_t i = 0; i < list.size; ++i) {
        if (list[i] != command) continue;
        std::memmove(list.data + i, list.data + i + 1, (list.size - i - 1) * sizeof(c_command*));
        --list.size;
        break;
    }
    delete command;
}

// A command that execution stopped inside waits for .CONTINUE; any other is done with.
void settle_command(c_session& s, c_command* command) {
    if (s.executor && s.executor->find_command_frame(command)) return;
    forget_command(s, command);
}

// Commands that a resumed run finished, or that a return to the main level dropped, have no
// frame any more.
void forget_finished_commands(c_session& s) {
    for (uint64_t i = s.commands.size; i-- > 0;) settle_command(s, s.commands[i]);
}

// ---- statements ----

// What a statement journalled is in the file when it ends, however it ends: also an unfinished
// line (output ending with $), and also for statements of a batch file.
struct s_journal_written {
    ~s_journal_written() {
        if (journal_unit) unit_flush(*journal_unit);
    }
};

void run_statement(c_session& s, std::string_view line, int32_t kind) {
    const s_journal_written journal_written;
    c_machine& m = executor_of(s);
    c_module* scope = dynamic_cast<c_module*>(m.module_at_level(0, nullptr));
    if (!scope) scope = s.main_module;
    auto* command = new c_command(UNIT_COMMAND, scope);
    try {
        s.commands.push_back(command);
    } catch (...) {
        delete command;
        throw;
    }
    try {
        // The line is still the current line of the source on top; a line that is no statement
        // is tried again as an implied PRINT of it.
        const int32_t compiled = s.compile_driver->compile_command_line(*command, line);
        // A batch file goes on at the main level after a failed statement; at a held stop the
        // failed command has left nothing above the held frames.
        const bool back_to_main = kind == LOOP_INPUT_BATCH_FILE && !held_stop;
        if (compiled != 1) {
            ++line_errors;
            if (back_to_main) m.reset_to_main();
        } else {
            // A command's start is a statement start: timer events wait for it.
            if (__atomic_load_n(&m.timer_pending, __ATOMIC_ACQUIRE)) run_hooks.dispatch_timer_events(&s);
            const int ran = m.run(command);
            if (ran == 1) {
                forget_command(s, command);
                if (s.heap) s.heap->flush_pending_releases();
                return;
            }
            if (ran == 0 && back_to_main) m.reset_to_main();
        }
    } catch (...) {
        settle_command(s, command);
        throw;
    }
    settle_command(s, command);
}

// ---- executive commands ----

// The count of .SKIP, .STEP and .STEPOVER: 1 without a second word, else its leading number.
int32_t command_count_argument(const s_words& words) {
    if (words.count() < 2) return 1;
    const char* word = words.at(1);
    const uint32_t length = text_length(word);
    if (length == 0) return 1;
    int32_t value = 0;
    if (parse_long(word, length, &value, nullptr, 10) != 0) raise_error_text(E_INVCONV, word);
    return value;
}

// .COMPILE, .RNEW and .RUN: false once a file fails to compile (the rest are not compiled).
bool compile_named_files(c_session& s, const s_words& words) {
    c_compiler& cc = compiler_of(s);
    int32_t glob_flags = command_file_glob_flags;
    for (uint32_t i = 1; i < words.count(); ++i)
        if (std::strcmp(words.at(i), "-v") == 0) glob_flags = 0;
    for (uint32_t i = 1; i < words.count(); ++i) {
        const char* word = words.at(i);
        if (std::strcmp(word, "-v") == 0) continue;
        const std::string path = s.find_batch_or_source(word, false, glob_flags);
        auto* file = new c_input_file(path.c_str());
        // The state of the text compiled, not of the file after: it may change while it is read.
        s_file_state state;
        const bool state_known = text_state_of(file->rest_text(), state);
        std::string absolute;
        try {
            absolute = full_path(path.c_str()).c_str();
            file->source_id = s.register_source_file(absolute.c_str());
        } catch (...) {
            delete file;
            throw;
        }
        // Whatever this compilation leaves, the file's earlier one no longer tells.
        s.compiled_files.forget(absolute);
        const uint32_t source_id = file->source_id;
        // A failed file is not left on the stack: the next line must not be read from it.
        s_input_restore restore{cc, cc.current_input()};
        cc.push_input(file, 1);
        const int32_t compiled = s.compile_driver->compile_file();
        if (compiled != 1) return false;
        if (state_known) note_file_compiled(s, absolute.c_str(), state, source_id);
    }
    return true;
}

bool main_has_code(const c_session& s) { return s.main_module && s.main_module->code.size > 0; }

void run_main(c_session& s) {
    c_machine& m = executor_of(s);
    m.reset_to_main();
    if (!main_has_code(s)) raise_error_text(E_NOCOMP, s.main_module ? s.main_module->name : "$MAIN$");
    m.run(s.main_module);
}

// A fresh $MAIN$ (name and routine kind kept). Nothing may run in the old one's cells any more:
// the executor goes back to the main level and is pointed at the new cells.
void renew_main(c_session& s) {
    if (!s.main_module) raise_error_text(E_INTERN, "no $MAIN$");
    c_machine& m = executor_of(s);
    m.reset_to_main();
    m.main_code_replaced();
    s.main_module->reset_module();
    if (s.compile_driver->rebind_variables) s.compile_driver->rebind_variables(*s.main_module, 0);
}

void step(c_session& s, int32_t count, char mode) {
    if (count < 1) return;
    c_machine& m = executor_of(s);
    // Nothing stopped: refuse before the step count is set, so the next statement is not stepped.
    if (m.frame_depth() <= 0) raise_error(E_NOCONT);
    m.set_run_mode(mode, count);
    if (held_stop) {
        held_stop->resumed = true;
        return;
    }
    m.step_run();
}

void reset_session(c_session& s) {
    command_loop_session_reset(s, 1);
    const std::string startup(s.startup_text.text(), s.startup_text.length());
    if (!startup.empty()) read_eval_loop(s, startup, LOOP_INPUT_TEXT);
}

void executive_command(c_session& s, std::string_view line) {
    s_words words;
    split_command_words(line.data(), uint32_t(line.size()), words.list);
    if (words.count() == 0 || text_length(words.at(0)) == 1) raise_error(E_EMPTY);
    const char* typed = words.at(0);
    std::string upper(typed, text_length(typed));
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (s.command_names.size == 0) install_command_names(s);
    const int32_t row = match_keyword_abbreviation(upper.data(), uint32_t(upper.size()), s.command_names.data,
                                                   uint32_t(s.command_names.size));
    if (row == keyword_ambiguous) raise_error_text(E_COMAMB, typed);
    if (row < 0 || uint32_t(row) >= command_count) raise_error_text(E_COMNO, typed);

    switch (command_table[row].code) {
    case COMMAND_COMPILE:
        // A file that does not compile stops the line as an error does.
        if (!compile_named_files(s, words)) ++line_errors;
        break;
    case COMMAND_CONTINUE:
    case COMMAND_TRACE:
        if (held_stop) held_stop->resumed = true;
        else executor_of(s).continue_run();
        break;
    case COMMAND_EDIT:
    case COMMAND_OUT:
    case COMMAND_RETURN:
        break;
    case COMMAND_FULL_RESET_SESSION:
    case COMMAND_RESET_SESSION:
        refuse_while_held(command_table[row].name);
        reset_session(s);
        break;
    case COMMAND_GO:
        refuse_while_held(command_table[row].name);
        run_main(s);
        break;
    case COMMAND_RNEW:
        refuse_while_held(command_table[row].name);
        renew_main(s);
        if (!compile_named_files(s, words)) ++line_errors;
        break;
    case COMMAND_RUN: {
        refuse_while_held(command_table[row].name);
        const bool compiled = compile_named_files(s, words);
        if (!compiled) ++line_errors;
        c_machine& m = executor_of(s);
        m.reset_to_main();
        if (compiled && main_has_code(s)) m.run(s.main_module);
        break;
    }
    case COMMAND_SKIP:
        if (const int32_t n = command_count_argument(words); n >= 1) skip_statements(executor_of(s), n);
        break;
    case COMMAND_STEP:
        step(s, command_count_argument(words), 'S');
        break;
    case COMMAND_STEPOVER:
        step(s, command_count_argument(words), 'O');
        break;
    }
    forget_finished_commands(s);
}

// ---- "@" and "$" lines ----

void batch_file(c_session& s, std::string_view rest) {
    if (rest.empty()) raise_error(E_EMPTY);
    s_words words;
    split_command_words(rest.data(), uint32_t(rest.size()), words.list);
    if (words.count() == 0) raise_error(E_EMPTY);
    const std::string path = s.find_batch_or_source(words.at(0), false, 0);
    read_eval_loop(s, path, LOOP_INPUT_BATCH_FILE);
}

void shell_command(c_session& s, std::string_view rest) {
    const bool blank = rest.find_first_not_of(" \t") == std::string_view::npos;
    const std::string command(rest);
    if (console_window) {
        // In the console window the output must show in the window: SPAWN captures it.
        if (blank) return;
        const int32_t spawn = s.find_procedure(global_symbols->intern_cstr("SPAWN", true));
        if (spawn <= 0) raise_error_text(E_NOCOMP, "SPAWN");
        c_data argument;
        argument.set_string(command.data(), uint32_t(command.size()));
        c_data* values[] = {&argument};
        try {
            executor_of(s).call_procedure(spawn, 1, values);
        } catch (...) {
            argument.release();
            throw;
        }
        argument.release();
        return;
    }
    flush_console(s);
    host_run_shell(blank ? nullptr : command.c_str());  // the exit status is not used
}

void handle_line(c_session& s, c_line_source& source, std::string_view line, size_t first, int32_t kind) {
    const char c = line[first];
    if (c == '.' || c == '@' || c == '$') {
        // Not for the scanner: a later compilation from this source must not see it. It is
        // still a line of the source, for the line numbers of later reports.
        source.line().clear();
        compiler_of(s).count_line();
    }
    switch (c) {
    case '.':
        executive_command(s, line);
        break;
    case '@':
        batch_file(s, line.substr(first + 1));
        break;
    case '$':
        shell_command(s, line.substr(first + 1));
        break;
    default:
        run_statement(s, line, kind);
        break;
    }
}

}  // namespace

session_reset_fn command_loop_session_reset = no_session_reset;

void install_command_names(c_session& s) {
    s.command_names.clear();
    for (const s_command_row& row : command_table)
        s.command_names.push_back(global_symbols->intern_cstr(row.name, false));
}

void read_eval_loop(c_session& s, std::string_view text, int32_t kind) {
    c_compiler& cc = compiler_of(s);
    const c_input* below = cc.current_input();
    if (kind == LOOP_INPUT_BATCH_FILE) {
        // Opened only now: a file gone since the search is E_NOFILE.
        const std::string path(text);
        cc.push_input(new c_file_source(path.c_str()), 0);
    } else if (kind == LOOP_INPUT_TEXT) {
        cc.push_input(new c_text_source(text.data(), uint32_t(text.size())), 0);
    } else if (!below) {
        // The interactive input is the bottom of the stack.
        c_input* user = s.user_input ? s.user_input : interactive_input;
        if (user) cc.push_input(user, 0);
    }
    const c_input* ours = cc.current_input();
    // Our own source leaves with us; the interactive input stays at the bottom.
    s_input_restore restore{cc, kind == LOOP_INPUT_TOP ? ours : below};

    for (;;) {
        // Whatever a failed line left above our source is gone before the next line is read.
        pop_inputs_to(cc, ours);
        c_input* top = cc.current_input();
        auto* source = dynamic_cast<c_line_source*>(top);
        if (!source) break;
        if (top->kind == INPUT_INTERACTIVE) {
            set_prompt(false, nullptr);
            mem_large_cache_flush();  // idle: the kept large blocks go back to the system
            list_block_cache_flush();
        }
        if (source->read_line() < 0) break;
        const std::string line(source->line().text(), source->line().length());
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) {
            cc.count_line();  // the scanner never sees a blank line
            continue;
        }
        try {
            handle_line(s, *source, line, first, kind);
        } catch (const c_error& e) {
            report_line_error(s, e);
        } catch (arch::e_signal signal) {
            if (signal == passed_on_signal) throw;
        } catch (...) {
            break;  // as if the source had ended
        }
        // A hang-up or termination stopped the line: the session ends here.
        console_end_if_signalled();
    }
}

e_stop_hold hold_stopped_code(c_session* session, arch::e_signal& left_by) {
    if (!session || !session->compiler || !session->compile_driver || !session->executor) return STOP_NOT_HELD;
    c_session& s = *session;
    c_compiler& cc = *s.compiler;
    c_input* const top = cc.current_input();
    auto* source = dynamic_cast<c_line_source*>(top);
    // A statement of a batch file or a text holds no stop: its source goes on at the main level.
    if (!source || top->kind != INPUT_INTERACTIVE) return STOP_NOT_HELD;
    s_held_stop hold;
    hold.outer = held_stop;
    held_stop = &hold;
    struct s_release {
        s_held_stop& hold;
        ~s_release() { held_stop = hold.outer; }
    } release{hold};
    for (;;) {
        pop_inputs_to(cc, top);
        set_prompt(false, nullptr);
        try {
            if (source->read_line() < 0) return STOP_NOT_HELD;
        } catch (arch::e_signal signal) {
            // Window events handled while the line was read ran code that was interrupted.
            if (signal == passed_on_signal) throw;
            continue;
        }
        const std::string line(source->line().text(), source->line().length());
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) {
            cc.count_line();
            continue;
        }
        try {
            handle_line(s, *source, line, first, LOOP_INPUT_TOP);
        } catch (const c_error& e) {
            report_line_error(s, e);
        } catch (arch::e_signal signal) {
            if (signal == passed_on_signal) throw;
            // RETALL or RETURN typed here ends its command at once: it is carried out where the
            // stop is.
            if (signal == arch::SIGNAL_RETALL || signal == arch::SIGNAL_RETURN_STOPPED) {
                left_by = signal;
                return STOP_LEFT;
            }
        } catch (...) {
            return STOP_NOT_HELD;  // as if the input had ended
        }
        console_end_if_signalled();
        if (hold.resumed) return STOP_RESUMED;
    }
}

// The -e text or the file arguments, run by the loop: whether an error stopped some part of them.
bool given_run_failed(c_session& s, std::string_view text) {
    line_errors = 0;
    const uint64_t halts = executor_of(s).error_halts;
    read_eval_loop(s, text, LOOP_INPUT_TEXT);
    return line_errors != 0 || executor_of(s).error_halts != halts;
}

void session_run(c_session& s) {
    if (s.daemon) return;
    const std::string startup(s.startup_text.text(), s.startup_text.length());
    if (!startup.empty()) read_eval_loop(s, startup, LOOP_INPUT_TEXT);
    // A run given by -e or by file arguments that an error stopped ends with status 1, unless
    // EXIT ends the process first with its own.
    const std::string eval(s.eval_text.text(), s.eval_text.length());
    if (!eval.empty()) {
        if (given_run_failed(s, eval)) process_exit_status = 1;
        return;
    }
    const std::string batch(s.batch_text.text(), s.batch_text.length());
    const bool failed = !batch.empty() && given_run_failed(s, batch);
    s.batch_text.clear();
    read_eval_loop(s, "", LOOP_INPUT_TOP);
    if (failed) process_exit_status = 1;
}

}  // namespace tl
