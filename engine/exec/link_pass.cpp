#include "exec/link_pass.h"

#include "compiler/instr_desc.h"
#include "compiler/program_units.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/symbol_table.h"
#include "exec/machine.h"

#include <cstring>

namespace tl {

// ---- hooks ---------------------------------------------------------------------------------------

namespace {

void* no_system_routine(c_session*, int32_t, int32_t) { return nullptr; }
c_exec* no_user_routine(c_session*, int32_t, int32_t) { return nullptr; }
int32_t no_routines(c_session*, int32_t) { return 0; }
bool no_routine_entry(c_session*, int32_t, int32_t, s_routine_entry&) { return false; }
s_breakpoint* no_breakpoints(c_session*, int32_t& count) {
    count = 0;
    return nullptr;
}

constexpr s_link_hooks default_link_hooks = {
    program_unit_code, resize_program_unit_code, program_unit_source_id, program_unit_callback_words, no_system_routine,
    no_user_routine, no_routines, no_routine_entry, no_breakpoints,
};

bool is_command_like(uint32_t kind) { return (kind & 1) != 0; }

s_unit_view view_of(c_exec* unit) {
    s_unit_view v;
    if (unit) machine_hooks.unit_view(unit, v);
    return v;
}

// The placeholder every builder writes: the undefined constant.
constexpr uint64_t placeholder_operand = make_operand(SEG_CONSTANTS, CONST_UNDEF);

void write_placeholder(code_unit& u) {
    u.clear();
    u.set_operand(placeholder_operand);
}

}  // namespace

s_link_hooks link_hooks = default_link_hooks;

void restore_link_hooks() { link_hooks = default_link_hooks; }

namespace detail {
void raise_bad_tail() { raise_error(E_INTERN); }
}  // namespace detail

// ---- saved segment bases -------------------------------------------------------------------------

namespace {
// The saved tables now alive, innermost first (they end in the reverse order of their making).
c_saved_segments* innermost_saved = nullptr;
}  // namespace

c_saved_segments* c_saved_segments::innermost() { return innermost_saved; }

c_saved_segments::c_saved_segments(c_machine& m) : table_(&m.segment_table), outer_(innermost_saved) {
    std::memcpy(saved_, *table_ + SEG_LITERALS, sizeof saved_);
    innermost_saved = this;
}

c_saved_segments::~c_saved_segments() {
    std::memcpy(*table_ + SEG_LITERALS, saved_, sizeof saved_);
    innermost_saved = outer_;
}

// ---- linking -------------------------------------------------------------------------------------

namespace {

void place_breakpoints(c_session* session, code_unit* code, int64_t length, uint32_t source_id) {
    if (source_id == 0 || !code) return;
    int32_t count = 0;
    const s_breakpoint* list = link_hooks.breakpoints(session, count);
    // Later records win: they are written last.
    for (int32_t i = 0; i < count; ++i) {
        const s_breakpoint& b = list[i];
        // A deleted record on the line must not hide a live one.
        if (b.active == 0 || uint32_t(b.source_id) != source_id) continue;
        mark_statement_line(code, length, b.line, i, false);
    }
}

}  // namespace

void link_code(c_machine& m, c_exec* unit, int32_t mode) {
    int64_t length = 0;
    code_unit* code = link_hooks.unit_code(unit, length);
    c_saved_segments saved(m);
    m.install_unit_segments(unit);
    if (mode == LINK_VARIABLES) {
        c_code_dump_var pass(code, length, unit, m.segment_table);
        var_pass::walk(pass, 0, length);
        return;
    }
    c_code_dump_r pass(code, length, unit, m.segment_table, m.session);
    code_pass::walk(pass, 0, length);
    place_breakpoints(m.session, code, length, link_hooks.unit_source_id(unit));
    m.select_arg_frame();
}

namespace {

// The frame whose activation owns the newest variable segment, null when none does.
const s_call_frame* newest_segment_frame(const c_machine& m) {
    if (!m.frames || m.segment_top == segment_bottom) return nullptr;
    for (const s_call_frame* f = m.frame; f >= m.frames; --f)
        if (f->segment == int32_t(m.segment_top)) return f;
    return nullptr;
}

}  // namespace

void rebind_module_variables(c_machine& m, c_exec* module, uint32_t count) {
    const s_unit_view mv = view_of(module);
    if (m.unit && mv.activations && *mv.activations > 1) {
        const s_unit_view rv = view_of(m.unit);
        if (rv.scope == module) {
            m.grow_segment(count);
        } else if (const s_call_frame* f = newest_segment_frame(m); f && view_of(f->unit).scope == module) {
            // Variables entered at another level whose activation holds the newest segment: it
            // grows now, so the new cell is there to be found.
            const s_segment_header h = s_segment_header::read(m.segments.at(m.segment_top));
            if (mv.var_count > h.var_count) m.grow_segment(mv.var_count - h.var_count);
        }
    }
    link_code(m, module, LINK_VARIABLES);
    if (m.frames) {
        for (s_call_frame* f = m.frames; f <= m.frame; ++f) {
            if (!f->unit || f->unit == module) continue;
            const s_unit_view v = view_of(f->unit);
            if (is_command_like(v.kind) && v.scope == module) link_code(m, f->unit, LINK_VARIABLES);
        }
    }
    if (m.unit) m.install_frame_segments(m.unit);
}

// ---- call units ----------------------------------------------------------------------------------

namespace {

s_callback_words& callback_words_of(c_exec* callback) {
    s_callback_words* w = link_hooks.callback_words(callback);
    if (!w) raise_error(E_INTERN);
    return *w;
}

// Writes a call header with its routine, count and counts units; the arguments and the keyword
// cache are placeholders and zero.
void write_call(code_unit* call, uint32_t op, int32_t routine_index, int32_t npos) {
    const bool function = instr_desc_table[op].results != 0;
    const int32_t length = call_layout::call_length(function, npos, 0);
    for (int32_t i = 0; i < length; ++i) call[i].clear();
    call[0].set_header(op, length);
    call[call_layout::routine_unit].set_routine_index(routine_index);
    call[call_layout::count_unit].set_i32(0, call_layout::count_word(npos, 0));
    call[call_layout::counts_unit].set_i32(0, npos);
    for (int32_t i = 0; i < npos; ++i) write_placeholder(call[call_layout::argument_unit(i)]);
    if (function) write_placeholder(call[length - 1]);
}

void write_end(code_unit* end) {
    end[0].clear();
    end[1].clear();
    end[0].set_header(OP_END, instr_desc_table[OP_END].length);
}

}  // namespace

void build_call_unit(c_machine& m, c_exec* callback, int32_t routine_index, int32_t kind, int32_t arg_count) {
    if (arg_count < 0) raise_error(E_INTERN);
    const bool function = kind == routine_kind_function;
    // A built-in method (a container class's CLEANUP) has no module: the unit calls the built-in.
    const bool system = !link_hooks.user_routine(m.session, routine_index, kind) &&
                        link_hooks.system_routine(m.session, routine_index, kind);
    const uint32_t op = system ? (function ? OP_SYSFUNC : OP_SYSPRO) : (function ? OP_USERFUNC : OP_USERPRO);
    const int32_t call_length = call_layout::call_length(function, arg_count, 0);
    code_unit* code = link_hooks.resize_unit_code(callback, call_length + instr_desc_table[OP_END].length);
    write_call(code, op, routine_index, arg_count);
    write_end(code + call_length);
    s_callback_words& w = callback_words_of(callback);
    w.routine_index = routine_index;
    w.kind = kind;
    w.arg_count = arg_count;
    link_code(m, callback, LINK_RUN);
}

void build_call_unit_by_name(c_machine& m, c_exec* callback, const c_data& name, int32_t kind, int32_t arg_count) {
    int32_t index = 0;
    if (name.type() == STRING && name.is_scalar()) {
        const c_string<32>* s = name.string_object();
        const char* interned = global_symbols->intern(s->text(), s->length(), true);
        index = machine_hooks.find_routine(m.session, interned, kind);
    }
    build_call_unit(m, callback, index, kind, arg_count);
}

void build_bracket_unit(c_machine& m, c_exec* callback, int32_t side, int32_t subscript_count) {
    if (subscript_count < 0) raise_error(E_INTERN);
    const bool right = side == 1;
    const uint32_t prefix_op = right ? OP_METHOD_FUNC : OP_METHOD_PRO;
    const uint32_t call_op = right ? OP_USERFUNC : OP_USERPRO;
    // The right side gets the object and the range flags; the left side also the value and the
    // flag for a plain store.
    const int32_t npos = subscript_count + (right ? 2 : 4);
    const int32_t prefix_length = instr_desc_table[prefix_op].length;
    const int32_t call_length = call_layout::call_length(right, npos, 0);
    code_unit* code =
        link_hooks.resize_unit_code(callback, prefix_length + call_length + instr_desc_table[OP_END].length);
    const char* method = global_symbols->intern_cstr(right ? "_OVERLOADBRACKETSRIGHTSIDE" : "_OVERLOADBRACKETSLEFTSIDE");
    const char* empty = global_symbols->intern("", 0);
    for (int32_t i = 0; i < prefix_length; ++i) code[i].clear();
    code[0].set_header(prefix_op, prefix_length);
    for (int32_t i = 2; i <= 3; ++i) {
        code[i].half[0] = reinterpret_cast<uintptr_t>(empty);
        code[i].set_name(method);
    }
    write_call(code + prefix_length, call_op, 0, npos);
    write_end(code + prefix_length + call_length);
    s_callback_words& w = callback_words_of(callback);
    w.side = side;
    w.arg_count = subscript_count;
    link_code(m, callback, LINK_RUN);
}

void retarget_call_unit(c_machine& m, c_exec* callback, int32_t routine_index) {
    int64_t length = 0;
    code_unit* code = link_hooks.unit_code(callback, length);
    if (!code || length < call_layout::call_length(false, 0, 0)) raise_error(E_INTERN);
    s_callback_words& w = callback_words_of(callback);
    code_unit& routine = code[call_layout::routine_unit];
    const int32_t kind = w.kind == routine_kind_function ? routine_kind_function : routine_kind_procedure;
    routine.set_routine_index(routine_index);
    routine.set_pointer(link_hooks.user_routine(m.session, routine_index, kind));
    w.routine_index = routine_index;
}

}  // namespace tl
