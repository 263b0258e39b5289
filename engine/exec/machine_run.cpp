#include "exec/machine_run.h"

#include "compiler/code_unit.h"
#include "compiler/instr_desc.h"
#include "compiler/program_units.h"
#include "core/allocation_failure.h"
#include "core/error.h"
#include "core/small_vector.h"
#include "exec/arg_binding.h"
#include "exec/arith_warnings.h"
#include "exec/breakpoints.h"
#include "exec/call_api.h"
#include "exec/call_instructions.h"
#include "exec/link_pass.h"
#include "exec/machine.h"
#include "exec/run_loop.h"
#include "ops/driver_helpers.h"
#include "session/error_state.h"

#include <algorithm>
#include <sys/resource.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace tl {

// ---- services of the session: the stand-ins ----------------------------------------------------

namespace {

void no_error_state(c_session*, const c_error&, const char*) {}
const char* no_message(c_session*) { return nullptr; }
int32_t* no_code(c_session*) { return nullptr; }
void no_last_error(c_session*, const char*, size_t) {}
const char* no_source_file(c_session*, c_exec*) { return ""; }
bool never_quiet(c_exec*) { return false; }
const char* no_name(c_session*, uint32_t) { return nullptr; }
int32_t no_execute(c_machine&, const char*) { return 0; }
void no_events(double) {}
void no_timers(c_session*) {}
e_stop_hold no_stop_hold(c_session*, arch::e_signal&) { return STOP_NOT_HELD; }

const char* table_variable_name(const c_exec& unit, uint64_t operand) {
    for (const char* name : unit.variable_names)
        if (unit.find_variable(name) == operand) return name;
    return nullptr;
}

// The names a compiled unit keeps, then those of the module whose variables it uses.
const char* unit_variable_name(c_exec* unit, uint64_t operand) {
    if (!unit) return nullptr;
    if (const char* name = table_variable_name(*unit, operand)) return name;
    if (unit->scope && static_cast<c_exec*>(unit->scope) != unit)
        return table_variable_name(*unit->scope, operand);
    return nullptr;
}

s_run_hooks default_run_hooks() {
    s_run_hooks h{};
    h.set_error_state = no_error_state;
    h.error_state_message = no_message;
    h.error_state_code = no_code;
    h.set_last_error = no_last_error;
    h.unit_source_file = no_source_file;
    h.unit_quiet = never_quiet;
    h.variable_name = unit_variable_name;
    h.sysvar_name = no_name;
    h.common_name = no_name;
    h.execute_text = no_execute;
    h.process_events = no_events;
    h.reap_finished_timers = no_timers;
    h.dispatch_timer_events = no_timers;
    h.hold_stop = no_stop_hold;
    return h;
}

}  // namespace

s_run_hooks run_hooks = default_run_hooks();
void restore_run_hooks() { run_hooks = default_run_hooks(); }

// ---- small helpers -----------------------------------------------------------------------------

namespace {

s_unit_view view_of(c_exec* u) {
    s_unit_view v;
    if (u) machine_hooks.unit_view(u, v);
    return v;
}

bool is_routine_kind(uint32_t kind) { return kind == UNIT_MODULE || kind == UNIT_MAIN; }
bool is_boundary_kind(uint32_t kind) { return kind == UNIT_EXECUTE || kind == UNIT_CALLBACK; }
bool is_builtin_call(uint32_t op) { return op >= OP_SYSFUNC && op <= OP_SYSPRO_BOUND; }
bool is_io_error(int32_t code) { return code >= IO_BAD && code <= IO_WRITE; }

int32_t activations_of(c_exec* u) {
    const s_unit_view v = view_of(u);
    return v.activations ? *v.activations : 0;
}

// Units of the instruction at ip: the header's length, else the descriptor's.
int32_t instruction_size(const code_unit* ip) {
    const int32_t n = ip->length();
    return n > 0 ? n : instruction_length(ip);
}

// The cell of operand unit k, resolved the way the running loop resolves it.
c_data* operand_cell(c_machine& m, const code_unit* ip, int32_t k) {
    if (activations_of(m.unit) > 1) {
        if (ip[k].segment() == 0 || !m.segment_table[ip[k].segment()]) return nullptr;
        return segment_value(m.segment_table, ip[k].operand());
    }
    return ip[k].cell();
}

void write_text(c_machine& m, const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        machine_hooks.write_line(m.err_unit, text.data() + start, end - start);
        start = end + 1;
    }
}

void report_or_clear_math(c_machine& m) {
    // Reported after every run at !EXCEPT 1 and 2; !EXCEPT 2 adds the reports at line changes.
    if (m.except_level >= 1)
        m.check_math("machine_run", MATH_ALL, false, false);
    else
        clear_math();
}

// Pops frames until target is current. A frame of a kind nobody leaves is dropped as it is.
void pop_until(c_machine& m, const s_call_frame* target) {
    while (m.frame > target && m.frame > m.frames) {
        const s_call_frame* before = m.frame;
        if (!m.pop_one_frame() || m.frame == before) m.pop_frame_simple();
    }
}

void pop_current(c_machine& m) {
    if (m.frame == m.frames) return;
    pop_until(m, m.frame - 1);
}

// The frames that decide an error's fate.
struct s_frame_scan {
    s_call_frame* boundary = nullptr;  // innermost EXECUTE, call unit or command typed above one
    s_call_frame* catcher = nullptr;   // innermost other frame with CATCH
    s_call_frame* on_error = nullptr;  // innermost frame with ON_ERROR (not for commands)
    bool inside(const s_call_frame* f) const { return f && (!boundary || f > boundary); }
};

s_frame_scan scan_frames(c_machine& m) {
    s_frame_scan s;
    const bool command_running = view_of(m.unit).kind == UNIT_COMMAND;
    for (s_call_frame* f = m.frames; f <= m.frame; ++f) {
        const uint32_t kind = view_of(f->unit).kind;
        // A command typed at a stop held inside such a unit is a statement of its own: what ends
        // it ends there, and the held code below goes on waiting.
        if (is_boundary_kind(kind) || (kind == UNIT_COMMAND && s.boundary))
            s.boundary = f;
        else if (f->flags & FRAME_CATCH)
            s.catcher = f;
        if ((f->flags & FRAME_ON_ERROR) && !command_running) s.on_error = f;
    }
    return s;
}

// A failed built-in call leaves temporaries among its arguments: they are released here.
void release_call_arguments(c_machine& m) {
    const code_unit* ip = m.ip;
    if (!ip || !is_builtin_call(ip->opcode())) return;
    const int32_t npos = ip[call_layout::counts_unit].i32(0);
    const int32_t nkw = ip[call_layout::counts_unit].i32(1);
    auto release = [&](int32_t k) {
        if (c_data* c = operand_cell(m, ip, k)) c->undef_temp();
    };
    for (int32_t i = 0; i < npos; ++i) release(call_layout::argument_unit(i));
    for (int32_t k = 0; k < nkw; ++k) release(call_layout::keyword_value_unit(npos, k));
    release_literal_copies(m);
}

// Undoes a user-routine call that failed while it was being set up.
void undo_call_progress(c_machine& m) {
    if (m.call_progress & CALL_SEGMENT_PUSHED) {
        m.call_progress &= ~uint32_t(CALL_SEGMENT_PUSHED);
        if (m.segment_top != segment_bottom) {
            const s_segment_header h = s_segment_header::read(m.segments.at(m.segment_top));
            const uint32_t drop = 1 + h.cell_count() + h.skipped;
            m.segment_top = h.previous;
            m.segments.pop(drop);
        }
        if (!(m.call_progress & CALL_FRAME_PUSHED)) m.install_frame_segments(m.unit);
    }
    if (m.call_progress & CALL_FRAME_PUSHED) {
        m.call_progress &= ~uint32_t(CALL_FRAME_PUSHED);
        // The call counted the activation when it pushed the frame.
        const s_unit_view callee = view_of(m.frame->unit);
        if (callee.activations && *callee.activations > 0) --*callee.activations;
        m.pop_frame();
        m.install_frame_segments(m.unit);
    }
}

bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The traceback's lines, innermost frame first, each handed to line(text, length) as it is made:
// a runaway recursion has millions of frames, and its traceback must not need memory for all.
template <class F>
void traceback_lines(c_machine& m, const char* header, int32_t max_frames, F&& line) {
    auto each_row = [&](auto&& row) {
        int32_t rows = 0;
        for (const s_call_frame* f = m.frame; f >= m.frames; --f) {
            if (max_frames > 0 && rows == max_frames) break;
            const s_unit_view v = view_of(f->unit);
            if (!is_routine_kind(v.kind)) continue;
            // The traceback shows the low half of the line word.
            row(v.name ? v.name : "", static_cast<int32_t>(static_cast<uint32_t>(uint64_t(f->line))), f->unit, rows);
            ++rows;
        }
    };
    size_t width = 6;
    each_row([&](const char* name, int32_t, c_exec*, int32_t) { width = std::max(width, std::strlen(name)); });
    const std::string indent(std::strlen(header), ' ');
    std::string text;
    each_row([&](const char* row_name, int32_t row_line, c_exec* unit, int32_t index) {
        text = "% ";
        text += index == 0 ? std::string(header) : indent;
        std::string name = row_name;
        const size_t field = row_line != 0 ? width + 3 : width;
        if (name.size() < field) name.resize(field, ' ');
        text += name;
        if (row_line != 0) {
            char number[16];
            std::snprintf(number, sizeof number, "%8d", row_line);
            text += number;
            text += "  ";
            text += run_hooks.unit_source_file(m.session, unit);
        }
        line(text.data(), text.size());
    });
}

std::string traceback_text(c_machine& m, const char* header, int32_t max_frames) {
    std::string text;
    traceback_lines(m, header, max_frames, [&](const char* line, size_t length) {
        text.append(line, length);
        text += '\n';
    });
    return text;
}

void write_traceback(c_machine& m, file_unit* out, const char* header, int32_t max_frames) {
    traceback_lines(m, header, max_frames,
                    [&](const char* line, size_t length) { machine_hooks.write_line(out, line, length); });
}

// ---- handling errors and signals ---------------------------------------------------------------

struct s_outcome {
    bool restart = false;
    int result = 0;
    bool halted = false;  // stopped with the state kept: a traceback was printed
    bool hold = false;    // a stop inside a unit native code runs, to hold at a prompt of its own
    arch::e_signal signal = arch::SIGNAL_STOP;  // the stop to hold
};

// Whether the instruction's operand unit is `cell` or a reference to it (compared, never read: it
// may be gone).
bool unit_holds(c_machine& m, const code_unit* at, int32_t unit, const c_data* cell) {
    const c_data* v = unit > 0 ? operand_cell(m, at, unit) : nullptr;
    return v && (v == cell || (v->is_ref() && v->target == cell));
}

// The name upper-cased, as messages show names.
std::string upper_name(const char* name) {
    std::string text = name;
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The name of the call's argument or keyword value whose cell is `cell`, else <Expression>.
std::string argument_holding(c_machine& m, const code_unit* call, const c_data* cell, bool* found = nullptr) {
    const int32_t npos = call[call_layout::counts_unit].i32(0);
    const int32_t nkw = call[call_layout::counts_unit].i32(1);
    auto holds = [&](int32_t unit) { return unit_holds(m, call, unit, cell); };
    int32_t unit = 0, keyword = -1;
    for (int32_t i = 0; i < npos && !unit; ++i)
        if (holds(call_layout::argument_unit(i))) unit = call_layout::argument_unit(i);
    for (int32_t k = 0; k < nkw && !unit; ++k)
        if (holds(call_layout::keyword_value_unit(npos, k))) {
            unit = call_layout::keyword_value_unit(npos, k);
            keyword = k;
        }
    if (found) *found = unit != 0;
    std::string name = unit ? m.operand_name(call[unit].operand(), true, m.unit) : "";
    if (!name.empty() && name != "<No name>" && name != "<Expression>") return name;
    // A keyword given an expression is named by the keyword.
    if (keyword >= 0) {
        const int32_t slot = call[call_layout::keyword_name_unit(npos, keyword)].i32(keyword_slot_word);
        const std::string written = m.keyword_name(-(slot + 1));
        if (!written.empty()) return written;
    }
    return "<Expression>";
}

// Whether the failure of the call unit at boundary reaches a CATCH: the unit fails its caller's
// statement, and a frame of the caller's below it holds one before the next EXECUTE or call unit
// (one that fails its own caller's statement passes the failure on further down).
bool caught_beyond(c_machine& m, const s_call_frame* boundary) {
    if (!boundary) return false;
    for (ptrdiff_t b = boundary - m.frames; b > 0;) {
        if (!call_unit_fails_caller(m.frames[b].unit)) return false;
        ptrdiff_t f = b - 1;
        for (; f >= 0; --f) {
            if (is_boundary_kind(view_of(m.frames[f].unit).kind)) break;
            if (m.frames[f].flags & FRAME_CATCH) return true;
        }
        b = f;
    }
    return false;
}

// The code of the error that last ended a call unit whose failure fails its caller's statement.
int32_t call_unit_error_code = 0;

// The error's own code, as a CATCH variable receives it: for the failure of a call unit, whose
// error was handled inside it, the code of that error.
int32_t own_error_code(const c_error& e) {
    const bool unit_failed = e.code == E_MESSAGE && (e.number & MESSAGE_REPORTED);
    return unit_failed && call_unit_error_code != 0 ? call_unit_error_code : e.code;
}

int32_t nth_value_unit(const code_unit* at, int32_t k);

// Whether a built-in call instruction calls a method (CLASS::METHOD) of its first argument.
bool is_method_call(const code_unit* call) {
    const c_syscall* routine = call[call_layout::routine_unit].pointer<const c_syscall>();
    return routine && (routine->call_flags & CALL_METHOD) != 0;
}

s_outcome handle_error(c_machine& m, const c_error& e) {
    s_outcome out;
    c_session* session = m.session;

    // A type error raised where the value's type was not at hand (an instruction, a built-in
    // that does not lay out its arguments) takes the type of the value it names, looked up
    // before the call's temporaries are released.
    const char* named_type = nullptr;
    if (error_text_is_type(e.code) && !e.has(ERROR_ARG_TEXT) && e.has(ERROR_ARG_INDEX) && e.arg_index != 0)
        if (const c_data* value = m.argument_value(e.arg_index)) named_type = message_type_name(value->flags);

    // 1, 2.
    release_call_arguments(m);
    undo_call_progress(m);
    const code_unit* at = m.ip;
    const uint32_t op = at ? at->opcode() : uint32_t(OP_NOP);

    // 3, 4.
    const s_frame_scan scan = scan_frames(m);
    bool quiet = scan.boundary && scan.boundary == m.frame && run_hooks.unit_quiet(m.frame->unit);

    // 5.
    const bool call_failed = at && is_builtin_call(op);
    std::string own, called;
    if (call_failed) {
        const c_syscall* routine = at[call_layout::routine_unit].pointer<const c_syscall>();
        called = machine_hooks.syscall_name(routine);
        if (m.routine_name) {
            const char* name = m.routine_name;
            own = std::strlen(name) > 3 ? name + 3 : "";
            const bool function_call = op == OP_SYSFUNC || op == OP_SYSFUNC_FAST || op == OP_SYSFUNC_BOUND;
            const bool function_name = std::strlen(name) > 1 && (name[1] == 'F' || name[1] == 'f');
            // An alias runs the routine it names with the call's own arguments.
            const bool own_call = same_name(own, called) ||
                                  (routine && routine->aliased && same_name(own, machine_hooks.syscall_name(routine->aliased)));
            m.argument_names = own_call && function_call == function_name ? 1 : 0;
        } else {
            own = called;
        }
    }
    // A name left by a built-in that failed outside a call instruction names nothing now.
    m.routine_name = nullptr;

    // 6. The index checks of the subscript engine and the containers' subscripts know no names: an
    // error raised there that names nothing names the value the instruction subscripts, on every
    // road that subscripts.
    // A type error's text is the offending value's type, which names nothing by itself.
    const bool text_names = e.has(ERROR_ARG_TEXT) && !error_text_is_type(e.code);
    const bool subscript_unnamed = !(e.has(ERROR_ARG_INDEX) && e.arg_index != 0) && !text_names && at &&
                                 op >= OP_CHAIN_GET && op <= OP_TAG_NUM_SET;
    c_error named_range;
    if (subscript_unnamed) {
        named_range.init_copy(e);
        named_range.arg_flags |= ERROR_ARG_INDEX;
        named_range.arg_index = 1;
        // An error about a subscript's own value (its type, not a range) names that subscript,
        // where it is an input of the instruction; one about the value stored names that value.
        if (e.code != E_RANGE && e.has(ERROR_ARG_CELL) && e.cell) {
            const instr_desc& d = instr_desc_table[op];
            auto holds = [&](int32_t unit) { return unit_holds(m, at, unit, e.cell); };
            int32_t found = 0;
            if (d.count_unit == 0) {
                for (int32_t k = 2; k < 2 + d.inputs && !found; ++k)
                    if (holds(k)) found = k - 1;
                if (!found && holds(int32_t(d.length) - 1)) found = d.inputs + 1;
            } else if (op != OP_CHAIN_GET && op != OP_CHAIN_SET) {
                // Numbered as argument_name numbers them: the value operands, then the last one.
                int32_t k = 2;
                for (; nth_value_unit(at, k) && !found; ++k)
                    if (holds(nth_value_unit(at, k))) found = k;
                if (!found && holds(int32_t(instruction_size(at)) - 1)) found = k;
            }
            if (found) {
                named_range.arg_index = found;
            } else if (error_text_is_type(e.code)) {
                // The value subscripted is named: the type of another value would misdescribe it.
                named_range.arg_flags &= ~uint32_t(ERROR_ARG_TEXT);
                named_range.text[0] = 0;
            }
        }
    }
    std::string arg_name;
    bool renamed = subscript_unnamed, count_named = false;
    if (!subscript_unnamed && call_failed && !e.has(ERROR_ARG_INDEX) && !text_names) {
        // A built-in's error that carries only the offending cell, or a count error, would leave
        // its message on an empty name: the cell is named by the argument of the call that holds
        // it (<Expression> when none does), a count error by the routine called.
        if (e.has(ERROR_ARG_CELL) && e.cell) {
            named_range.init_copy(e);
            named_range.arg_flags |= ERROR_ARG_INDEX;
            named_range.arg_index = 1;
            arg_name = argument_holding(m, at, e.cell);
            renamed = true;
        } else if (e.code == E_RANGE && !e.has(ERROR_ARG_CELL | ERROR_ARG_NUMBER | ERROR_ARG_TEXT) &&
                   is_method_call(at)) {
            // A method's position that names nothing is one of its object, argument 1, as a
            // subscript's is one of the value subscripted.
            named_range.init_copy(e);
            named_range.arg_flags |= ERROR_ARG_INDEX;
            named_range.arg_index = 1;
            renamed = true;
        } else if ((e.code == E_ARGFEW || e.code == E_ARGMANY) && !called.empty()) {
            named_range.init_text(e.code, called.c_str());
            named_range.arg_flags |= e.arg_flags;
            named_range.arg_index = e.arg_index;
            named_range.cell = e.cell;
            named_range.number = e.number;
            renamed = count_named = true;
        }
    }
    if (!subscript_unnamed && !call_failed && at && e.has(ERROR_ARG_CELL) && e.cell &&
        !(e.has(ERROR_ARG_INDEX) && e.arg_index != 0) && !text_names && instr_desc_table[op].count_unit == 0) {
        // An instruction's error on one of its inputs (the value a system variable is given)
        // names that input.
        const instr_desc& d = instr_desc_table[op];
        for (int32_t k = 2; k < 2 + d.inputs; ++k) {
            if (unit_holds(m, at, k, e.cell)) {
                named_range.init_copy(e);
                named_range.arg_flags |= ERROR_ARG_INDEX;
                named_range.arg_index = k - 1;
                renamed = true;
                break;
            }
        }
    }
    if (named_type && !subscript_unnamed && !renamed && m.argument_names) {
        named_range.init_copy(e);
        copy_error_text(named_type, named_range.text);
        named_range.arg_flags |= ERROR_ARG_TEXT;
        renamed = true;
    }
    const c_error& reported = renamed ? named_range : e;
    if (arg_name.empty()) arg_name = m.argument_name(reported.has(ERROR_ARG_INDEX) ? reported.arg_index : 0, true);
    // An error about a keyword given an expression names the keyword (beside the type, for a
    // type error).
    if (arg_name == "<Expression>" && m.argument_names && reported.has(ERROR_ARG_INDEX) && reported.arg_index < 0) {
        const std::string keyword = m.keyword_name(reported.arg_index);
        if (!keyword.empty()) arg_name = keyword;
    }
    if (arg_name.empty() && call_failed && m.argument_names == 0 && !e.has(ERROR_ARG_CELL) &&
        e.has(ERROR_ARG_INDEX) && e.arg_index != 0 && e.cell) {
        // A routine serving another that was given one of the call's own values names it as the
        // call does, whatever its position among the routine's own arguments.
        bool found = false;
        std::string held = argument_holding(m, at, e.cell, &found);
        if (found) arg_name = held;
    }
    if (arg_name.empty() && call_failed && m.argument_names == 0 && reported.has(ERROR_ARG_INDEX) &&
        reported.arg_index != 0) {
        // A routine serving another: its argument and keyword numbers need not be the call's, so
        // its value is named as one of its own, not as the caller's variable.
        arg_name = "<Expression>";
    }
    // The names are found: the next error names its arguments again, whatever this one was (a
    // failure passed on from a callback, as MESSAGE does, included).
    m.argument_names = 1;
    bool noname = false;
    // MESSAGE, /NOPRINT (4): nothing at all is written, the traceback neither; a failure reported
    // where it happened (16) still shows where its caller halted.
    bool silent = false;
    if (e.code == E_MESSAGE) {
        noname = (e.number & 1) != 0;
        if (e.number & 4) quiet = true;
        silent = (e.number & 4) && !(e.number & 16);
    } else {
        if (e.code == E_QUIET) quiet = true;
        run_hooks.set_error_state(session, reported, arg_name.c_str());
    }

    // 7.
    const char* state_message = run_hooks.error_state_message(session);
    std::string text = "% Error: ";
    // A count error named by its routine reads as the count check before the call does.
    if (!noname && call_failed && !count_named) {
        text += own;
        if (!same_name(own, called)) text += " (" + called + ")";
        text += ": ";
    }
    text += state_message ? std::string(state_message) : std::string(error_message_text(reported, arg_name.c_str()));
    text += '\n';
    if (scan.on_error && scan.on_error->on_error != 0 && scan.inside(scan.catcher))
        text += traceback_text(m, "Error occured at: ", 0);
    run_hooks.set_last_error(session, text.data(), text.size());

    // 8. ON_IOERROR.
    const s_unit_view running = view_of(m.unit);
    if (is_io_error(e.code) && is_routine_kind(running.kind) && (m.frame->flags & FRAME_ON_IOERROR) && running.code) {
        m.ip = running.code + m.frame->ioerror_target;
        out.restart = true;
        return out;
    }

    // 9.
    m.clear_scratch();

    // 10. CATCH.
    if (scan.inside(scan.catcher)) {
        pop_until(m, scan.catcher);
        m.install_frame_segments(m.unit);
        const s_unit_view v = view_of(m.unit);
        if (v.code) {
            const code_unit* catch_ip = v.code + m.frame->catch_position;
            const int32_t var_unit = catch_ip->opcode() == OP_CATCH ? 2 : call_layout::first_argument;
            c_data* var = operand_cell(m, catch_ip, var_unit);
            if (var && var->is_ref()) var = follow_reference(var);
            // The !NULL placeholder and read-only variables keep their values.
            if (var && !(var->flags & c_data::FIXED_MASK) && var->storage_kind() != STORAGE_CONST)
                var->set_long(own_error_code(e));
            call_unit_error_code = 0;
            m.ip = catch_ip + instruction_size(catch_ip);
            out.restart = true;
            return out;
        }
    }

    // 11. An error that a CATCH of the caller takes once the call unit it ends fails the
    // caller's statement is the caller's to handle, and a caught error is not reported.
    if (!quiet && !caught_beyond(m, scan.boundary)) write_text(m, text);

    // 12. ON_ERROR; unwinding stops at an EXECUTE or call-unit boundary.
    if (scan.inside(scan.on_error)) {
        const s_call_frame* floor = scan.boundary ? scan.boundary : m.frames;
        switch (scan.on_error->on_error) {
        case 1: pop_until(m, floor); break;
        case 2:
            pop_until(m, scan.on_error);
            if (m.frame > floor) pop_current(m);
            break;
        case 3: pop_until(m, scan.on_error); break;
        default: break;
        }
    }

    // 13.
    if (scan.boundary) {
        if (call_unit_fails_caller(scan.boundary->unit)) call_unit_error_code = own_error_code(e);
        pop_until(m, scan.boundary);
        pop_current(m);
        out.result = 0;
    } else {
        // 14.
        if (!silent) write_traceback(m, m.err_unit, "Execution halted at: ", 0);
        call_unit_error_code = 0;
        out.result = 0;
        out.halted = true;
        ++m.error_halts;
    }
    // 15.
    run_hooks.set_last_error(session, text.data(), text.size());
    return out;
}

const char* signal_header(arch::e_signal s) {
    switch (s) {
    case arch::SIGNAL_BREAKPOINT: return "BREAKPOINT in ";
    case arch::SIGNAL_INTERRUPT: return "User interrupt in ";
    case arch::SIGNAL_STEP: return "STEP in ";
    default: return "STOP in ";
    }
}

// A signal raised inside an EXECUTE or call unit that is not held: its frames cannot outlive the
// native caller, so they are unwound through the boundary, the stop's traceback shown first where
// it happened. The native caller then gets 0; an enclosing run stops once the built-in call that
// ran the unit has finished, or is left itself on RETALL and RETURN. An interrupt ends the whole
// statement that called the native code at once, as RETALL leaves it: no later callback runs and
// nothing is assigned, the traceback shown where it halts. A command typed at a held stop is that
// statement itself.
s_outcome signal_at_boundary(c_machine& m, arch::e_signal s, const s_call_frame* boundary) {
    const bool enclosed = m.run_level > 1;
    const bool command = view_of(boundary->unit).kind == UNIT_COMMAND;
    const bool leaving = s == arch::SIGNAL_RETALL || s == arch::SIGNAL_RETURN_STOPPED ||
                         (s == arch::SIGNAL_INTERRUPT && enclosed && !command);
    if (!leaving && !m.stop_shown) write_traceback(m, m.err_unit, signal_header(s), s == arch::SIGNAL_STEP ? 1 : 0);
    m.stop_shown = 0;
    pop_until(m, boundary);
    pop_current(m);
    if (enclosed && leaving) throw s;
    if (enclosed && !command) m.stop_after_call = 1;
    return s_outcome{};
}

// RETALL and RETURN where the frames are as scanned (the stops come to machine_run).
s_outcome leave_by_signal(c_machine& m, arch::e_signal s, const s_frame_scan& scan) {
    s_outcome out;
    if (s == arch::SIGNAL_RETURN_STOPPED) {
        const s_call_frame* target = nullptr;
        for (const s_call_frame* f = m.frame; f > m.frames && !target; --f)
            if (is_routine_kind(view_of(f->unit).kind)) target = f;
        if (scan.boundary && (!target || target <= scan.boundary)) return signal_at_boundary(m, s, scan.boundary);
        if (!target) {
            m.reset_to_main();
        } else {
            pop_until(m, target);
            pop_current(m);
        }
        // The caller continues after its call; the main level with no call to go on from (a
        // RETURN typed when nothing is stopped) has nothing left to run.
        if (is_routine_kind(view_of(m.unit).kind) && m.ip) {
            m.ip += instruction_size(m.ip);
            m.install_frame_segments(m.unit);
            out.restart = true;
            return out;
        }
        out.result = 1;
        return out;
    }
    if (scan.boundary) return signal_at_boundary(m, s, scan.boundary);
    m.reset_to_main();
    out.result = 1;
    return out;
}

s_outcome handle_signal(c_machine& m, arch::e_signal s) {
    s_outcome out;
    release_call_arguments(m);
    const s_frame_scan scan = scan_frames(m);
    switch (s) {
    case arch::SIGNAL_STOP_PRINTED:
    case arch::SIGNAL_STOP:
    case arch::SIGNAL_BREAKPOINT:
    case arch::SIGNAL_STEP:
        if (m.ip) m.ip += instruction_size(m.ip);
        [[fallthrough]];
    case arch::SIGNAL_INTERRUPT:
        // An interrupt a built-in call raised (a READ left waiting, or the check after the call)
        // ends that call: its temporaries are gone, so continuing goes on after it.
        if (s == arch::SIGNAL_INTERRUPT && m.ip && is_builtin_call(m.ip->opcode())) m.ip += instruction_size(m.ip);
        // A stop inside a unit that native code runs while a statement runs: the native caller
        // waits below it, so the stop can wait at a prompt of its own and go on where it is.
        if (scan.boundary && m.run_level > 1 && s != arch::SIGNAL_INTERRUPT) {
            out.hold = true;
            out.signal = s;
            return out;
        }
        if (scan.boundary) return signal_at_boundary(m, s, scan.boundary);
        if (!m.stop_shown) write_traceback(m, m.err_unit, signal_header(s), s == arch::SIGNAL_STEP ? 1 : 0);
        m.stop_shown = 0;
        out.halted = true;
        return out;
    case arch::SIGNAL_RETURN_STOPPED:
    case arch::SIGNAL_RETALL: return leave_by_signal(m, s, scan);
    default: out.result = 1; return out;
    }
}

// The error or signal in flight, handled.
s_outcome handle_thrown(c_machine& m) {
    report_or_clear_math(m);
    if (m.resume_ip) m.ip = m.resume_ip;
    m.resume_ip = nullptr;
    auto recover = [&m](const c_error& e) {
        const c_error caught = e;
        m.stop_after_call = m.stop_shown = 0;
        return handle_error(m, caught);
    };
    try {
        throw;
    } catch (const c_error& e) {
        return recover(e);
    } catch (const std::bad_alloc& e) {
        // Memory outside the counted blocks (standard containers, libraries) ran out.
        return recover(allocation_error(e));
    } catch (const std::length_error& e) {
        // A container asked for more elements than it can ever hold.
        return recover(allocation_error(e));
    } catch (arch::e_signal s) {
        return handle_signal(m, s);
    }
}

// Unwinding the frames an error or a signal leaves runs the CLEANUP of objects they held, which
// may fail or raise RETALL in turn. The outermost run handles that as its own (RETALL still ends
// at the main level, a failure goes to the CATCH or ON_ERROR that is left); an enclosed run passes
// it on to the run that called it, whose native caller leaves the frames between. Handling that
// fails before it has left any frame fails as before.
s_outcome settle(c_machine& m) {
    const int32_t depth = m.frame_depth();
    try {
        return handle_thrown(m);
    } catch (...) {
        if (m.run_level > 1 || m.frame_depth() == depth) throw;
        return settle(m);
    }
}

// A stop to hold: its traceback shown, the lines typed run at a prompt of the session's own (the
// frames and the native callers below stay as they are) until one goes on in the stopped code,
// which then runs on in this run, or leaves it. Without such a prompt (a statement of a batch file
// or a text) the stop unwinds through the boundary.
s_outcome hold_stop(c_machine& m, arch::e_signal s) {
    if (!m.stop_shown) write_traceback(m, m.err_unit, signal_header(s), s == arch::SIGNAL_STEP ? 1 : 0);
    m.stop_shown = 0;
    arch::e_signal left_by = s;
    const e_stop_hold held = run_hooks.hold_stop(m.session, left_by);
    if (held == STOP_RESUMED) {
        // The prompt's commands ran meanwhile under their own segment table.
        m.install_frame_segments(m.unit);
        s_outcome out;
        out.restart = true;
        return out;
    }
    const s_frame_scan scan = scan_frames(m);
    if (held == STOP_LEFT) return leave_by_signal(m, left_by, scan);
    m.stop_shown = 1;  // shown above
    return signal_at_boundary(m, s, scan.boundary);
}

int run_loops(c_machine& m) {
    int rc = activations_of(m.unit) > 1 ? exec_loop_segmented(&m, 0) : exec_loop_direct(&m, 0);
    while (rc != LOOP_STOP) rc = rc == LOOP_SEGMENTED ? exec_loop_segmented(&m, 0) : exec_loop_direct(&m, 0);
    return rc;
}

// The run level of one machine_run; released on every exit.
class c_run_level_scope {
public:
    explicit c_run_level_scope(c_machine& m) : m_(m) { m_.push_run_level(); }
    ~c_run_level_scope() { m_.pop_run_level(); }
    c_run_level_scope(const c_run_level_scope&) = delete;
    c_run_level_scope& operator=(const c_run_level_scope&) = delete;

private:
    c_machine& m_;
};

// A run that stopped keeps its routine frames; a command frame on top goes (the prompt's
// command is finished either way).
void keep_stopped_state(c_machine& m) {
    const uint32_t kind = view_of(m.frame->unit).kind;
    if (is_routine_kind(kind)) {
        m.frame->flags &= ~uint32_t(FRAME_OWNS_EXTRA);
        m.stop_kept = 1;
    } else if (kind == UNIT_COMMAND && m.frame > m.frames) {
        m.frame->flags &= ~uint32_t(FRAME_OWNS_EXTRA);
        machine_hooks.command_pop(m);
        // A stopped routine below stays stopped; a stopped $MAIN$ keeps its state as it was.
        if (m.frame > m.frames) m.stop_kept = 1;
    }
}

}  // namespace

void calls_detail::stop_after_call(c_machine& m) {
    m.stop_after_call = 0;
    m.stop_shown = 1;
    throw arch::SIGNAL_STOP;
}

// ---- machine_run -------------------------------------------------------------------------------

namespace {

// Every call from native code into a routine (EXECUTE, overload and property methods, CLEANUP)
// nests a run on the native stack. A runaway nesting of them is refused before the stack runs
// out: a margin of the stack's limit (a quarter of it, at least 1 MB) stays for the run that
// reports the error and for what the native callers still need.
size_t native_stack_allowance() {
    static const size_t allowance = [] {
        rlimit r{};
        size_t limit = size_t(8) << 20;
        if (getrlimit(RLIMIT_STACK, &r) == 0 && r.rlim_cur != RLIM_INFINITY) limit = size_t(r.rlim_cur);
        const size_t margin = std::max(limit / 4, size_t(1) << 20);
        return limit > 2 * margin ? limit - margin : limit / 2;
    }();
    return allowance;
}

// Where the outermost run's frame lies on the native stack (the stack grows down).
uintptr_t outermost_run_frame = 0;

void check_native_stack(c_machine& m) {
    const char here = 0;
    const uintptr_t at = reinterpret_cast<uintptr_t>(&here);
    if (m.run_level == 0 || outermost_run_frame == 0) {
        outermost_run_frame = at;
        return;
    }
    const size_t used = outermost_run_frame > at ? size_t(outermost_run_frame - at) : 0;
    if (used > native_stack_allowance())
        raise_error_text(E_FAILED, "calls from built-in routines into routines nested too deeply");
}

}  // namespace

int machine_run(c_machine& m) {
    check_native_stack(m);
    // Code run from a built-in (a callback, a method, EXECUTE) raises its errors about its own
    // values, not the built-in's arguments. The frame of the built-in that started this run is
    // what every built-in call of the run leaves, also one that fails (invoke_system does not put
    // it back then).
    struct s_arguments_guard {
        c_machine& m;
        const s_error_arguments* saved = running_error_arguments;
        int64_t builtin_frame = m.builtin_frame;
        ~s_arguments_guard() {
            running_error_arguments = saved;
            m.builtin_frame = builtin_frame;
        }
    } arguments_guard{m};
    running_error_arguments = nullptr;
    // Units -1 and -2 as the session's table has them now; without a table the last ones stay.
    if (file_unit* out = machine_hooks.unit_by_lun(m.session, -1)) m.out_unit = out;
    if (file_unit* err = machine_hooks.unit_by_lun(m.session, -2)) m.err_unit = err;
    c_run_level_scope level(m);
    // A stop left pending by an earlier run (its unit run from native code outside any built-in
    // call) does not carry over into this one.
    if (m.run_level == 1) m.stop_after_call = m.stop_shown = 0;
    for (;;) {
        m.builtin_frame = arguments_guard.builtin_frame;
        clear_math();
        // A hang-up or termination is kept for the session to end on, also through nested runs.
        // A Ctrl+C that came while native code ran between the calls it makes still ends the
        // statement in the next of them: only the outermost run starts afresh.
        if (m.run_level == 1) arch::clear_interrupt_unless_ending();
        m.select_arg_frame();
        const uint64_t now = machine_clock();
        m.clock_run = m.clock_entry = m.clock_switch = now;
        s_outcome out;
        try {
            run_loops(m);
            const uint32_t kind = view_of(m.unit).kind;
            if (m.except_level >= 1 && (kind == UNIT_MAIN || kind == UNIT_COMMAND))
                m.check_math("machine_run", MATH_ALL, false, false);
            else
                clear_math();
            return 1;
        } catch (const c_error&) {
            out = settle(m);
        } catch (const std::bad_alloc&) {
            out = settle(m);
        } catch (const std::length_error&) {
            out = settle(m);
        } catch (arch::e_signal) {
            out = settle(m);
        } catch (...) {
            static const char unknown[] = "machine: unknown exception";
            machine_hooks.write_line(m.err_unit, unknown, sizeof unknown - 1);
            return 0;
        }
        if (out.hold) out = hold_stop(m, out.signal);
        if (out.restart) continue;
        if (out.halted) keep_stopped_state(m);
        return out.result;
    }
}

// ---- the entries on c_machine ------------------------------------------------------------------

int c_machine::run(c_exec* code) {
    if (!code) raise_error(E_NOCOMP);
    const s_unit_view v = view_of(code);
    if (!v.code) raise_error_text(E_NOCOMP, v.name ? v.name : "");
    if (v.activations) {
        if (v.kind == UNIT_CALLBACK) {
            *v.activations = 1;
        } else if (v.scope && v.scope != code) {
            const s_unit_view sv = view_of(v.scope);
            if (sv.activations) *v.activations = *sv.activations;
        }
    }
    const int32_t activations = v.activations ? *v.activations : 0;
    c_exec* const caller = unit;
    const int64_t caller_frame = frame && frames ? frame - frames : -1;
    // The outermost run's base, put back when it ends: a command typed at a stop runs above the
    // stopped frames, which .CONTINUE then runs again.
    struct s_base_guard {
        c_machine& m;
        int64_t saved;
        ~s_base_guard() { m.run_base_frame = saved; }
    } base_guard{*this, run_base_frame};
    if (run_level == 0) run_base_frame = caller_frame;
    if (v.kind != UNIT_MAIN) {
        push_frame(code);
        if (activations > 1) frame->segment = int32_t(segment_top);
        if (v.kind == UNIT_COMMAND) {
            // The prompt's commands share $MAIN$'s compile options and ON_ERROR; CATCH and
            // ON_IOERROR name positions in $MAIN$'s own code and stay there.
            frame->flags = frames[0].flags & ~uint32_t(FRAME_CATCH | FRAME_ON_IOERROR | FRAME_OWNS_EXTRA);
            frame->on_error = frames[0].on_error;
        }
    } else {
        // A new run of $MAIN$ replaces whatever stopped in it before.
        stop_kept = 0;
    }
    unit = code;
    ip = v.code;
    arm_all_breakpoints(*this, true);
    c_saved_segments saved(*this);
    install_frame_segments(code);

    struct s_name_guard {
        c_machine& m;
        const char* saved;
        ~s_name_guard() { m.routine_name = saved; }
    } name_guard{*this, routine_name};
    routine_name = nullptr;
    // A built-in routine that runs language code holds the caller's cells by address until the
    // run ends (EXECUTE's text is the caller's own code and may move them; operators and
    // subscripts hold theirs as c_held_cells, which follow a move). A by-reference argument of
    // the built-in may stand for a variable of a frame further down, whose cells it holds too. A
    // later activation's cells lie in its variable segment, not in the unit's cells.
    // The frames array may be replaced meanwhile: frames are kept by their index.
    struct s_cells_hold {
        c_machine& m;
        c_small_vector<c_exec*, 4> units;      // first activations, held by their unit's count
        c_small_vector<int64_t, 4> segments;  // later activations this hold marked
        explicit s_cells_hold(c_machine& machine) : m(machine) {}
        s_cells_hold(const s_cells_hold&) = delete;
        s_cells_hold& operator=(const s_cells_hold&) = delete;
        void hold(int64_t i) {
            s_call_frame& f = m.frames[i];
            if (!f.unit) return;
            if (f.segment != 0) {
                if (f.flags & FRAME_HELD) return;
                f.flags |= FRAME_HELD;
                segments.push_back(i);
                return;
            }
            c_exec* held = unit_scope(f.unit);
            for (c_exec* u : units)
                if (u == held) return;
            ++held->native_holds;
            units.push_back(held);
        }
        ~s_cells_hold() {
            for (c_exec* held : units) --held->native_holds;
            // A frame popped meanwhile is passed over; one pushed in its place was held by no one.
            for (int64_t i : segments)
                if (m.frames + i <= m.frame) m.frames[i].flags &= ~uint32_t(FRAME_HELD);
        }
    } hold(*this);
    if (run_level > 0 && caller && v.kind != UNIT_EXECUTE && caller_frame >= 0 && builtin_frame == caller_frame) {
        hold.hold(caller_frame);
        // The run level's argument frame is still the waiting built-in's.
        if (const c_arg* a = arg_frame_current; a && caller_frame > 0) {
            auto hold_owner = [&](const c_data* cell) {
                if (!cell) return;
                for (const c_data* at : {cell, static_cast<const c_data*>(cell->is_ref() ? cell->target : nullptr)})
                    if (at)
                        if (const int64_t owner = frame_of_cell(at, caller_frame); owner >= 0) hold.hold(owner);
            };
            for (int32_t k = 0; k < a->n_args && a->args; ++k) hold_owner(a->args[k]);
            for (int32_t k = 0; k < a->n_keywords && a->keywords; ++k) hold_owner(a->keywords[k]);
            hold_owner(a->result);
        }
    }
    const int result = machine_run(*this);
    flush_heap_releases(heap);
    // A RETURN typed while stopped lets the stopped command below finish too: its frame goes.
    const bool finished_command = unit != code && frame > frames && view_of(unit).kind == UNIT_COMMAND;
    if (result == 1 && (unit == code || finished_command) && v.kind != UNIT_MAIN) pop_frame();
    return result;
}

int c_machine::continue_run() {
    if (frame < frames || (frame == frames && !stop_kept) || !ip) raise_error(E_NOCONT);
    stop_kept = 0;
    // The prompt's commands ran meanwhile under their own segment table.
    install_frame_segments(unit);
    const int result = machine_run(*this);
    if (result == 1 && frame > frames) pop_frame();
    return result;
}

int c_machine::step_run() {
    if (frame <= frames || !ip) raise_error(E_NOCONT);
    stop_kept = 0;
    install_frame_segments(unit);
    const int result = machine_run(*this);
    const uint32_t kind = view_of(unit).kind;
    if (kind == UNIT_COMMAND || kind == UNIT_EXECUTE || kind == UNIT_CALLBACK) modes.step_count = 0;
    // Stepped to the end: the stopped command below is finished too, as after .CONTINUE.
    if (result == 1 && frame > frames) pop_frame();
    return result;
}

void c_machine::print_traceback(file_unit* out, const char* header, int32_t max_frames) {
    write_traceback(*this, out, header, max_frames);
}

namespace {

std::string& name_buffer() {
    static std::string text;
    return text;
}

// The operand unit a positive argument index names in a variable-length instruction: the k-th of
// its value operands, the result not counted.
int32_t nth_value_unit(const code_unit* at, int32_t k) {
    int32_t found = 0, seen = 0;
    const int32_t length = instruction_size(at);
    const bool has_result = instr_desc_table[at->opcode()].results != 0;
    try {
        for_each_operand_unit(at, length, [&](int32_t unit_index) {
            if (has_result && unit_index == length - 1) return;
            if (++seen == k) found = unit_index;
        });
    } catch (const c_error&) {
        return 0;
    }
    return found;
}

}  // namespace

namespace {

// The operand unit an argument index of raise_error_arg designates in the instruction at (0 when
// none); passed_on is set instead for a keyword that reached a built-in through _EXTRA, which
// has no unit of its own.
int32_t argument_unit(const code_unit* at, int32_t index, bool& passed_on) {
    passed_on = false;
    const uint32_t op = at->opcode();
    const instr_desc& d = instr_desc_table[op];
    const int32_t k = index < 0 ? -index : index;
    int32_t unit_index = 0;
    if (op >= OP_SYSFUNC && op <= OP_USERPRO) {
        const int32_t npos = at[call_layout::counts_unit].i32(0);
        const int32_t nkw = at[call_layout::counts_unit].i32(1);
        if (index > 0 && k <= npos) {
            unit_index = call_layout::argument_unit(k - 1);
        } else if (index < 0) {
            const bool extras = extra_counts_of(at).total() > 0;
            const c_syscall* routine = (op == OP_SYSFUNC || op == OP_SYSPRO)
                                           ? at[call_layout::routine_unit].pointer<const c_syscall>()
                                           : nullptr;
            const bool any_keyword = routine && (routine->call_flags & CALL_ANY_KEYWORD) != 0;
            for (int32_t j = 0; j < nkw && !unit_index; ++j)
                if (at[call_layout::keyword_name_unit(npos, j)].i32(keyword_slot_word) == k - 1)
                    unit_index = call_layout::keyword_value_unit(npos, j);
            if (!unit_index && extras > 0 && routine && !any_keyword && uint64_t(k - 1) < routine->keywords.size &&
                routine->keywords[k - 1])
                passed_on = true;
        }
    } else if (op == OP_CHAIN_GET || op == OP_CHAIN_SET) {
        // 1 the root, 2 .. n + 1 the subscript values, n + 2 the last operand.
        const int32_t tags = at[7].i32(0), n = at[8].i32(0);
        if (index == 1) unit_index = 2;
        else if (index > 1 && k <= n + 2) unit_index = 9 + tags + (k - 2);
    } else if (d.count_unit == 0) {
        if (index > 0 && k <= d.inputs) unit_index = k + 1;
        // A larger index of a subscript or tag instruction names its last operand (a store's source).
        else if (index > 0 && op >= OP_SUBS_GET && op <= OP_TAG_NUM_SET) unit_index = int32_t(d.length) - 1;
    } else if (index > 0) {
        unit_index = nth_value_unit(at, k);
        if (!unit_index && op >= OP_SUBS_GET && op <= OP_TAG_NUM_SET) unit_index = int32_t(instruction_size(at)) - 1;
    }
    return unit_index;
}

}  // namespace

const char* c_machine::argument_name(int32_t index, bool with_common) {
    name_buffer().clear();
    if (!argument_names || index == 0 || !ip) return name_buffer().c_str();
    bool passed_on = false;
    const int32_t unit_index = argument_unit(ip, index, passed_on);
    if (passed_on) {
        // A keyword passed on through _EXTRA is named by itself.
        name_buffer() = upper_name(ip[call_layout::routine_unit].pointer<const c_syscall>()->keywords[-index - 1]);
        return name_buffer().c_str();
    }
    if (!unit_index) return name_buffer().c_str();
    return operand_name(ip[unit_index].operand(), with_common, unit);
}

const c_data* c_machine::argument_value(int32_t index) {
    if (index == 0 || !ip) return nullptr;
    bool passed_on = false;
    const int32_t unit_index = argument_unit(ip, index, passed_on);
    if (!unit_index) return nullptr;
    const c_data* cell = operand_cell(*this, ip, unit_index);
    if (cell && cell->is_ref() && cell->target) cell = cell->target;
    return cell && cell->is_defined() ? cell : nullptr;
}

const char* c_machine::keyword_name(int32_t index) {
    name_buffer().clear();
    if (!ip || index >= 0) return name_buffer().c_str();
    const uint32_t op = ip->opcode();
    if (op < OP_SYSFUNC || op > OP_USERPRO) return name_buffer().c_str();
    const uint64_t slot = uint64_t(-index - 1);
    // An _EXTRA pair holds a slot of no keyword of the routine's: it is named as written.
    const int32_t npos = ip[call_layout::counts_unit].i32(0), nkw = ip[call_layout::counts_unit].i32(1);
    for (int32_t j = 0; j < nkw; ++j) {
        const code_unit& name_unit = ip[call_layout::keyword_name_unit(npos, j)];
        const char* written = name_unit.name();
        if (uint64_t(name_unit.i32(keyword_slot_word)) != slot || !written || written[0] != '_') continue;
        const std::string upper = upper_name(written);
        if (upper == "_EXTRA" || upper == "_REF_EXTRA" || upper == "_STRICT_EXTRA") {
            name_buffer() = upper;
            return name_buffer().c_str();
        }
    }
    if (op != OP_SYSFUNC && op != OP_SYSPRO) return name_buffer().c_str();
    const c_syscall* routine = ip[call_layout::routine_unit].pointer<const c_syscall>();
    if (!routine || (routine->call_flags & CALL_ANY_KEYWORD) || slot >= routine->keywords.size ||
        !routine->keywords[slot])
        return name_buffer().c_str();
    name_buffer() = upper_name(routine->keywords[slot]);
    return name_buffer().c_str();
}

const char* c_machine::operand_name(uint64_t operand, bool with_common, c_exec* owner) {
    std::string& text = name_buffer();
    const uint32_t segment = operand_segment(operand);
    const uint32_t slot = operand_slot_index(operand);
    auto from_table = [&](const char* fallback) {
        const char* name = run_hooks.variable_name(owner, operand);
        text = name ? name : fallback;
    };
    char buffer[48];
    switch (segment) {
    case 0: text.clear(); break;
    case SEG_VARIABLES: from_table(""); break;
    case 8:
        std::snprintf(buffer, sizeof buffer, "<PtrHeapVar%u>", slot + 1);
        text = buffer;
        break;
    case 9:
        std::snprintf(buffer, sizeof buffer, "<ObjHeapVar%u>", slot + 1);
        text = buffer;
        break;
    case 11: {
        const char* name = run_hooks.sysvar_name(session, slot);
        text = name ? name : "";
        break;
    }
    case 13: text = "DLM variable"; break;
    case 12: from_table("<No name>"); break;
    default:
        if (segment >= 14) {
            from_table("<No name>");
            if (segment >= SEG_COMMON_BASE && with_common) {
                const char* block = run_hooks.common_name(session, segment - SEG_COMMON_BASE);
                text += " (";
                text += block ? block : "";
                text += ")";
            }
        } else {
            text = "<Expression>";
        }
        break;
    }
    return text.c_str();
}

}  // namespace tl
