#include "exec/call_instructions.h"
#include "exec/lean_calls.h"

#include "compiler/instr_desc.h"
#include "compiler/program_units.h"
#include "convert/cell_access.h"
#include "core/char_tables.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "exec/arg_binding.h"
#include "exec/control_signal.h"
#include "exec/executor_services.h"
#include "exec/link_pass.h"
#include "exec/machine.h"
#include "exec/result_alias.h"
#include "exec/run_loop.h"
#include "io/free_format.h"
#include "objects/container_routines.h"
#include "ops/driver_helpers.h"

#include <string>
#include <vector>

namespace tl {

namespace {


// More than one activation of the unit or of the module whose variables it uses: its operands
// must be found through the segment table.
bool runs_segmented(c_exec* u) { return has_several_activations(u) || has_several_activations(unit_scope(u)); }

// The cell of an operand of the running unit's instruction, in either loop.
c_data* operand_cell(c_machine& m, const code_unit& u) {
    return runs_segmented(m.unit) ? segment_value(m.segment_table, u.operand()) : u.cell();
}

bool is_method(const c_call& c) { return (c.call_flags & CALL_METHOD) != 0; }
bool is_static(const c_call& c) { return (c.call_flags & CALL_STATIC) != 0; }

}  // namespace

namespace calls_detail {

// ---- built-in calls ----------------------------------------------------------------------------------

int32_t checked_argument_count(c_machine& m, const c_syscall& routine, const code_unit* call, int32_t npos) {
    if (is_method(routine) && (call_form_of(call) & 7u) != 0 && !is_static(routine)) raise_error(E_STATIC);
    const uint32_t n = uint32_t(npos);
    if (routine.max_args != routine_any_count && n > routine.max_args) {
        m.warn("extra arguments ignored");
        return int32_t(routine.max_args);
    }
    if (n < routine.min_args) raise_error(E_ARGFEW);
    return npos;
}

namespace {

// The call with the profiler's clocks running.
[[gnu::noinline]] void invoke_profiled(c_machine& m, c_syscall& routine, routine_impl impl, c_arg& a) {
    const uint64_t start = machine_clock();
    if (m.modes.profile_user) {
        const s_unit_view v = unit_view_of(m.unit);
        if (v.profile_own) *v.profile_own += int64_t(start - m.clock_switch);
    }
    impl(a);
    const uint64_t end = machine_clock();
    routine.count_call(end - start, end - start);
    if (m.modes.profile_user) m.clock_switch = end;
}

}  // namespace

void invoke_system(c_machine& m, c_syscall& routine) {
    const routine_impl impl = routine.implementation ? routine.implementation : routine.entry();
    c_arg& a = *m.arg_frame_current;
    // Put back after the call; a failure leaves it to the run loop that catches the error, which
    // puts back what it had (machine_run), so every call pays for no clean-up.
    const int64_t saved = m.builtin_frame;
    m.builtin_frame = m.frame && m.frames ? m.frame - m.frames : -1;
    if (m.modes.profile_system) [[unlikely]]
        invoke_profiled(m, routine, impl, a);
    else
        impl(a);
    m.builtin_frame = saved;
}

bool list_add_direct(c_machine& m, c_syscall& routine, const code_unit* call, c_data* self, c_data* value) {
    if (routine.entry() != &sp_list_add || m.modes.profile_system || call_form_of(call) != CALL_FORM_OBJECT)
        return false;
    if (self->is_ref()) self = follow_reference(self);
    if (value->is_ref()) value = follow_reference(value);
    if (self->is_assoc() || value->is_assoc()) return false;
    ensure_call_buffers(m, 2, 0);
    c_data** values = m.arg_values;
    values[0] = self;
    values[1] = value;
    c_arg& a = *m.arg_frame_current;
    a.n_args = 2;
    a.args = values;
    a.keywords = nullptr;
    a.n_keywords = 0;
    a.keyword_names = nullptr;
    a.result = nullptr;
    a.caller = call;
    a.routine = &routine;
    // The routine's name while it runs, kept after a failure, as the built-in itself keeps it.
    const char* const caller_name = m.routine_name;
    m.routine_name = "SP_LIST::ADD";
    if (!list_add_one(*self, *value)) {
        m.routine_name = caller_name;
        return false;
    }
    m.routine_name = caller_name;
    self->undef_temp();
    value->undef_temp();
    return true;
}

void test_interrupt() { arch::raise_pending_interrupt(); }

void raise_bad_slot() { raise_error_text(E_INTERN, "keyword slot"); }
void raise_no_routine() { raise_error_text(E_INTERN, "call without routine"); }

// ---- user calls -------------------------------------------------------------------------------------

namespace {

// The compiled module of a routine-table slot, null when it has no code.
c_module* compiled_module(c_machine& m, int32_t index, int32_t kind) {
    if (index <= 0) return nullptr;
    c_module* mod = as_module(link_hooks.user_routine(m.session, index, kind));
    if (mod) mod = mod->current();
    return mod && !mod->code.empty() ? mod : nullptr;
}

// The variable of the running unit's scope named like the routine, when it lies in segment 7.
c_data* variable_named(c_machine& m, const char* name) {
    if (!m.unit) return nullptr;
    const s_unit_view v = unit_view_of(m.unit);
    c_exec* scope = v.scope ? v.scope : m.unit;
    const uint64_t word = scope->find_variable(name);
    if (word == 0 || operand_segment(word) != SEG_VARIABLES) return nullptr;
    return segment_value(m.segment_table, word);
}

void clear_keyword_cache(const code_unit* call) {
    const int32_t npos = call[call_layout::counts_unit].i32(0);
    const_cast<code_unit*>(call)[call_layout::keyword_cache_unit(npos)].clear();
}

// A line of variable names typed at the prompt prints their values.
void print_values(c_machine& m, c_data& first, c_data* const* positional, int32_t npos) {
    file_unit* out = m.out_unit;
    if (!out && machine_hooks.unit_by_lun) out = machine_hooks.unit_by_lun(m.session, -1);
    if (!out) raise_error_text(E_INTERN, "no output unit");
    value_to_text(*out, first, 0, TEXT_END_LINE);
    for (int32_t i = 0; i < npos; ++i) {
        c_data* v = positional[i];
        if (v->is_ref()) v = follow_reference(v);
        if (v->is_assoc()) raise_error_arg(E_NOASSOC, i + 1);
        value_to_text(*out, *v, 0, TEXT_END_LINE);
    }
}

}  // namespace

c_module* routine_for_uncompiled(c_machine& m, const code_unit* call, c_module* callee, bool function,
                                 c_data* const* positional, int32_t npos) {
    const int32_t kind = function ? routine_kind_function : routine_kind_procedure;
    const int32_t index = call[call_layout::routine_unit].routine_index();
    const char* name = callee ? callee->name : nullptr;
    if (!name) raise_error_text(E_INTERN, "call without routine");
    if (machine_hooks.resolve_routine) machine_hooks.resolve_routine(m.session, name, kind, true);
    c_module* compiled = callee->current();
    if (compiled->code.empty()) compiled = compiled_module(m, index, kind);
    if (compiled) {
        const_cast<code_unit*>(call)[call_layout::routine_unit].set_pointer(compiled);
        return compiled;
    }
    c_data* var = variable_named(m, name);
    if (var) {
        c_data* value = var->is_ref() ? var->target : var;
        if (value->is_scalar() && value->type() == STRING) {
            const c_string<32>* s = value->string_object();
            const char* upper = global_symbols->intern(s->text(), s->length(), true);
            c_module* named = machine_hooks.find_routine
                                  ? compiled_module(m, machine_hooks.find_routine(m.session, upper, kind), kind)
                                  : nullptr;
            // A procedure named by the string is called; of functions only a lambda is (any
            // other function name held in a string is data).
            if (named && (!function || named->id != 0)) {
                clear_keyword_cache(call);
                return named;
            }
        }
        if (function && value->is_scalar() && value->type() == OBJREF) {
            int32_t is_object = 1;
            if (const int32_t method = m.overload_for_operator(*value, OVERLOAD_FUNCTION, is_object)) {
                const c_call_cells cells(m, call, 0, true);
                call_overload_function(m, method, *value, cells.args());
                cells.release();
                return nullptr;
            }
        }
        const int32_t nkw = call[call_layout::counts_unit].i32(1);
        if (!function && nkw == 0 && m.unit->command_like()) {
            print_values(m, *value, positional, npos);
            return nullptr;
        }
    }
    raise_error_text(E_NOCOMP, name);
}

void retarget_to_builtin(const code_unit* call, c_syscall& builtin, bool function) {
    code_unit* c = const_cast<code_unit*>(call);
    c->set_opcode(function ? OP_SYSFUNC : OP_SYSPRO);
    c[call_layout::routine_unit].set_pointer(builtin.aliased ? builtin.aliased : &builtin);
    const int32_t npos = c[call_layout::counts_unit].i32(0);
    c[call_layout::keyword_cache_unit(npos)].word[1] = 0;
}

c_call_cells::c_call_cells(c_machine& m, const code_unit* call, int32_t skip, bool function)
    : m_(m), skip_(skip), function_(function), call_(call) {
    const int32_t npos = call[call_layout::counts_unit].i32(0);
    const int32_t nkw = call[call_layout::counts_unit].i32(1);
    for (int32_t i = 0; i < npos; ++i)
        (i < skip ? skipped_ : positional_).push_back(operand_cell(m, call[call_layout::argument_unit(i)]));
    for (int32_t k = 0; k < nkw; ++k) keywords_.push_back(operand_cell(m, call[call_layout::keyword_value_unit(npos, k)]));
    if (function) {
        result_ = operand_cell(m, call[call->length() - 1]);
        if (result_->is_ref()) result_ = result_->target;
    }
}

s_forwarded_args c_call_cells::args() const {
    s_forwarded_args a;
    a.positional = positional_.data();
    a.npos = int32_t(positional_.size());
    a.call = call_;
    a.keywords = keywords_.data();
    a.nkw = int32_t(keywords_.size());
    a.result = result_;
    return a;
}

void c_call_cells::release() const {
    const c_call_cells now(m_, call_, skip_, function_);
    for (c_data* v : now.skipped_) v->undef_temp_unless(now.result_);
    for (c_data* v : now.positional_) v->undef_temp_unless(now.result_);
    for (c_data* v : now.keywords_) v->undef_temp_unless(now.result_);
}

void check_user_call(const c_module& callee, uint32_t form, int32_t npos) {
    uint32_t used = uint32_t(npos);
    if (is_method(callee)) {
        if (form != CALL_FORM_OBJECT && !is_static(callee)) raise_error(E_STATIC);
        // Forms 1 and 3 + 8t pass SELF themselves: the arguments fill parameters 1 onward.
        if (form == CALL_FORM_STATIC || form >= 3) ++used;
    }
    if (used > callee.positional_count) raise_error_text(E_ARGMANY, callee.name);
}

c_data* enter_frame(c_machine& m, c_module& callee) {
    if (callee.activations == 0) enter_cell_range(m, callee);
    m.push_frame(&callee);
    ++callee.activations;
    m.call_progress |= 1;
    if (callee.activations == 1) return callee.variables();
    c_data* vars = m.new_segment(uint32_t(callee.variable_count), uint32_t(callee.temp_count),
                                 uint32_t(callee.hidden_count));
    m.call_progress |= 2;
    return vars;
}

void bind_positional(c_module& callee, uint32_t form, c_data* vars, c_data* const* args, int32_t npos) {
    if (!is_method(callee)) {
        for (int32_t i = 0; i < npos; ++i) bind_argument(vars[i], *args[i]);
        return;
    }
    if (form == CALL_FORM_OBJECT) {
        if (npos > 0) {
            c_data* object = args[0];
            if (object->is_ref()) object = follow_reference(object);
            if (object->is_temp())
                vars[0].move(*object);
            else
                vars[0].assign(*object);
        }
        for (int32_t i = 1; i < npos; ++i) bind_argument(vars[i], *args[i]);
        return;
    }
    vars[0].set_null_objref();
    if (form == CALL_FORM_CLASS) {
        for (int32_t i = 1; i < npos; ++i) bind_argument(vars[i], *args[i]);
    } else {
        for (int32_t i = 0; i < npos; ++i) bind_argument(vars[1 + i], *args[i]);
    }
}

c_data* enter_user_call(c_machine& m, c_module& callee, uint32_t form, c_data* const* args, int32_t npos) {
    check_user_call(callee, form, npos);
    c_data* vars = enter_frame(m, callee);
    bind_positional(callee, form, vars, args, npos);
    return vars;
}

c_data* enter_plain_call(c_machine& m, c_module& callee, c_data* const* args, int32_t npos) {
    if (callee.activations == 0) enter_cell_range(m, callee);
    m.push_frame(&callee);
    ++callee.activations;
    m.call_progress |= 1;
    c_data* vars;
    if (callee.activations == 1) {
        vars = callee.variables();
    } else {
        vars = m.new_segment(uint32_t(callee.variable_count), uint32_t(callee.temp_count),
                             uint32_t(callee.hidden_count));
        m.call_progress |= 2;
    }
    for (int32_t i = 0; i < npos; ++i) bind_argument(vars[i], *args[i]);
    return vars;
}

int start_plain_callee(c_machine& m, c_module& callee, int32_t npos) {
    m.unit = &callee;
    m.ip = callee.code.data;
    m.frame->positional_count = npos;
    m.call_progress = 0;
    if (callee.activations > 1) {
        m.install_segment_head(&callee, &m.segments.at(m.segment_top));
        return LOOP_SEGMENTED;
    }
    m.install_unit_segments(&callee);
    return LOOP_DIRECT;
}

int start_callee(c_machine& m, c_module& callee, c_exec* caller, uint32_t form, int32_t npos) {
    if (m.modes.profile_user || m.modes.count_lines) {
        const uint64_t now = machine_clock();
        m.clock_run = now;
        if (m.modes.profile_user) {
            const s_unit_view v = unit_view_of(caller);
            if (v.profile_own) *v.profile_own += int64_t(now - m.clock_switch);
            ++callee.calls;
            m.entry_clocks.push_back(m.clock_entry);
            m.clock_entry = m.clock_switch = now;
        }
    }
    m.unit = &callee;
    m.ip = callee.code.data;
    const bool skips_first = (is_method(callee) && form == CALL_FORM_OBJECT) || form == CALL_FORM_CLASS;
    m.frame->positional_count = skips_first && npos > 0 ? npos - 1 : npos;
    m.call_progress = 0;
    if (callee.activations > 1) {
        m.install_segment_at(&callee, m.segment_top);
        return LOOP_SEGMENTED;
    }
    m.install_unit_segments(&callee);
    return LOOP_DIRECT;
}

// ---- returns ----------------------------------------------------------------------------------------

namespace {

// Whether a cell belongs to the activation of the current frame.
bool in_returning_activation(c_machine& m, const c_data* cell) {
    if (m.frame->segment != 0) {
        const c_data* head = &m.segments.at(uint32_t(m.frame->segment));
        const s_segment_header h = s_segment_header::read(*head);
        return cell > head && cell <= head + h.cell_count();
    }
    const s_unit_view v = unit_view_of(m.frame->unit);
    if (!v.cells) return false;
    const uint64_t n = uint64_t(v.own_count) + v.temp_count + v.hidden_count + v.var_count;
    return cell >= v.cells && cell < v.cells + n;
}

// A value that dies with the activation is moved; a view of data owned elsewhere is copied.
void take_value(c_data& spare, c_data& value, bool movable) {
    if (movable && !(value.flags & (c_data::VIEW | c_data::TEMPLATE)))
        move_cell(spare, value);
    else
        spare.assign(value);
}

// A returned file association: a temporary's header is taken over, anything else copied with
// its own shape record and descriptor reference. The spare cell keeps its own place bits.
void take_association(c_data& spare, c_data& value) {
    if (value.is_temp()) {
        spare.move(value);
        return;
    }
    const uint32_t place = spare.flags & c_data::PLACE_MASK;
    spare.init_copy(value);
    spare.flags = (spare.flags & ~c_data::PLACE_MASK) | place;
}

}  // namespace

void stage_return_value(c_machine& m, c_data* value) {
    c_data& spare = m.spare_cell;
    spare.undef();
    if (value->is_ref()) {
        c_data* target = value->target;
        const bool local = in_returning_activation(m, target) || target->is_temp();
        if (value->is_temp()) value->forget();
        if (!local) {
            // The caller gets the same reference (or, into a variable, a copy).
            spare.set_ref(target);
            return;
        }
        value = target;
        if (value->is_assoc()) {
            take_association(spare, *value);
            return;
        }
        if (value->is_defined()) {
            take_value(spare, *value, true);
            return;
        }
    } else if (value->is_assoc()) {
        // The caller gets the association itself: a temporary's header is taken over, anything
        // else copied with its own shape record and descriptor reference.
        take_association(spare, *value);
        return;
    } else if (value->storage_kind() == STORAGE_COMMON && value->is_defined()) {
        spare.set_ref(value);
        return;
    } else if (value->is_defined()) {
        const uint32_t kind = value->storage_kind();
        take_value(spare, *value, kind >= STORAGE_TEMP && kind <= STORAGE_LOCAL);
        return;
    }
    if (!value->is_null()) raise_error_arg(E_UNDEF, 1);
    spare.set_null();
}

int finish_return(c_machine& m, bool with_value) {
    if (m.frame == m.frames) raise_error(E_INTERN);
    const code_unit* next = has_several_activations(m.frame->unit) ? m.leave_recursive_routine(with_value)
                                                                     : m.leave_routine(with_value);
    // Leaving with a value has installed the caller's segments, for the release of its old result;
    // leaving without one only the newest segment for a caller whose scope runs recursively.
    const bool scope_segmented = has_several_activations(unit_scope(m.unit));
    if (with_value)
        deliver_return_value(m, m.ip);
    else if (!scope_segmented)
        m.install_unit_segments(m.unit);
    else if (m.segment_top == segment_bottom)
        m.install_segment_at(m.unit, m.segment_top);
    if (!next) return LOOP_STOP;
    m.ip = next;
    return scope_segmented || has_several_activations(m.unit) ? LOOP_SEGMENTED : LOOP_DIRECT;
}

namespace {

// How the instruction after a call reads the call's result.
enum class e_result_read {
    later,               // not at once, or not only: the result must be a value of its own
    at_once,             // read before anything else runs, and nothing of it kept
    at_once_written_over // the same, by an operator whose result goes into the same cell
};

// A built-in that stores into none of its arguments, given the operand as an argument.
bool reading_builtin_takes(const code_unit* call, uint64_t operand) {
    const c_syscall* routine = call[call_layout::routine_unit].pointer<c_syscall>();
    if (!routine || (routine->call_flags & CALL_READS_ARGUMENTS) == 0) return false;
    const int32_t npos = call[call_layout::counts_unit].i32(0);
    const int32_t nkw = call[call_layout::counts_unit].i32(1);
    for (int32_t i = 0; i < npos; ++i)
        if (call[call_layout::argument_unit(i)].operand() == operand) return true;
    for (int32_t k = 0; k < nkw; ++k)
        if (call[call_layout::keyword_value_unit(npos, k)].operand() == operand) return true;
    return false;
}

// Each reader below follows the reference before it writes any result, which uses the
// temporary reference up.
e_result_read result_read_of(const code_unit* call) {
    const uint64_t result = call[call->length() - 1].operand();
    const code_unit* next = call + call->length();
    const uint32_t op = next->opcode();
    const auto names = [&](int32_t unit) { return next[unit].operand() == result; };
    if (op <= OP_LNOT) {
        if (!names(2) && !names(3)) return e_result_read::later;
        return names(4) ? e_result_read::at_once_written_over : e_result_read::at_once;
    }
    bool read = false;
    if (op >= OP_IF_FALSE && op <= OP_IF_TRUE_NZ) read = names(2);
    else if (op >= OP_IF_EQ && op <= OP_IF_LT) read = names(2) || names(3);
    else if (op == OP_STORE || op == OP_MOVE || op == OP_STORE_TYPED) read = names(2) && !names(3);
    else if (op == OP_RETURN_VALUE) read = names(2);
    else if (op == OP_ISA || op == OP_KEYWORD_SET || op == OP_N_ELEMENTS) read = names(2);
    // Subscripts and tags of the result: unit 2 is the value read.
    else if (op >= OP_CHAIN_GET && op <= OP_TAG_NUM_GET) read = names(2);
    else if (op >= OP_SYSFUNC && op <= OP_SYSPRO_BOUND) read = reading_builtin_takes(next, result);
    return read ? e_result_read::at_once : e_result_read::later;
}

// A copy of a variable for a temporary, as `w = v` would give it; undefined stays undefined.
void copy_into_temporary(c_data& temp, const c_data& variable) {
    if (variable.is_defined() || variable.is_assoc()) temp.assign(variable);
    else if (variable.is_null()) temp.set_null();
    else temp.undef();
}

// The function returned a variable that outlives the call (a parameter's, a common or a keyword
// variable): the caller's temporary gets a value of its own, so that nothing done with the result
// reaches the variable. A reference to the variable is that value where the next instruction
// reads it at once, which spares copying an array, a text or a structure.
void hand_variable_to_temporary(const code_unit* call, c_data& temp, c_data& variable) {
    const bool costly = variable.is_defined() && !variable.is_assoc() &&
                        (variable.is_array() || variable.type() == STRING || variable.type() == STRUCT);
    const e_result_read read = costly ? result_read_of(call) : e_result_read::later;
    if (read == e_result_read::at_once) temp.set_ref(&variable);
    else if (read == e_result_read::at_once_written_over) set_read_alias(temp, &variable);
    else copy_into_temporary(temp, variable);
}

}  // namespace

void deliver_return_value(c_machine& m, const code_unit* call) {
    c_data& spare = m.spare_cell;
    c_data* dest = m.call_result_cell(call);
    if (spare.is_ref()) {
        c_data* target = spare.target;
        spare.forget();
        if (dest->is_temp()) {
            hand_variable_to_temporary(call, *dest, *target);
        } else if (dest != target) {
            // A returned association (a parameter bound to the caller's) is copied as `w = v` copies it.
            assign_referred(*dest, *target);
        }
    } else if (spare.is_null()) {
        spare.forget();
        dest->set_null();
    } else {
        move_cell(*dest, spare);
    }
}

int lean_return_grown(c_machine& m, c_data* head, c_data* value) {
    // The frame is already popped; the value is staged as the general road would, the segment
    // released, then the caller's segment grown and installed.
    const s_segment_header h = s_segment_header::read(*head);
    c_exec* caller = m.unit;
    if (value) {
        m.spare_cell.undef();
        move_cell(m.spare_cell, *value);
        // The caller's old result goes first, found in its segment as the call left it.
        m.install_segment_head(caller, &m.segments.at(m.segment_top));
        m.release_old_result();
    }
    release_segment_cells(head, h);
    m.segments.size -= 1 + h.cell_count();
    c_exec* scope = caller->scope ? static_cast<c_exec*>(caller->scope) : caller;
    c_data* top = &m.segments.at(m.segment_top);
    const s_segment_header th = s_segment_header::read(*top);
    m.grow_segment(uint32_t(scope->variable_count - th.var_count));
    m.install_segment_head(caller, &m.segments.at(m.segment_top));
    flush_heap_releases(m.heap);
    const code_unit* call = m.ip;
    if (value) deliver_return_value(m, call);
    if (!call) return LOOP_STOP;
    m.ip = call + call->length();
    return LOOP_SEGMENTED;
}

void raise_return_stopped() { throw arch::SIGNAL_RETURN_STOPPED; }

// ---- routine-picking instructions -------------------------------------------------------------------

namespace {

// A class of that name is defined, or its NAME__DEFINE procedure is known or found as a file.
bool names_class(c_machine& m, const char* upper) {
    uint32_t index = 0;
    if (struct_registry().names.find(upper, index) && struct_registry().at(index)) return true;
    const std::string definer = std::string(upper, text_length(upper)) + "__DEFINE";
    const char* name = global_symbols->intern(definer.data(), uint32_t(definer.size()), true);
    if (machine_hooks.find_routine && machine_hooks.find_routine(m.session, name, routine_kind_procedure) > 0) {
        // A slot alone is no definition: it must hold code or a source file must provide it.
        if (compiled_module(m, machine_hooks.find_routine(m.session, name, routine_kind_procedure),
                            routine_kind_procedure))
            return true;
    }
    return machine_hooks.resolve_routine &&
           machine_hooks.resolve_routine(m.session, name, routine_kind_procedure, true) > 0;
}

}  // namespace

void pick_routine_by_name(c_machine& m, const code_unit* ip, c_data* name_cell, bool function) {
    c_data* cell = name_cell->is_ref() ? follow_reference(name_cell) : name_cell;
    // The name is the instruction's one input: errors about it name operand 1.
    const c_string<32>* text = string_arg_strict(*cell, 1);
    code_unit* call = const_cast<code_unit*>(ip) + instr_desc_table[ip->opcode()].length;
    const int32_t kind = function ? routine_kind_function : routine_kind_procedure;
    const char* as_given = global_symbols->intern(text->text(), text->length(), false);
    const char* upper = global_symbols->intern(text->text(), text->length(), true);
    const int32_t cached = ip[3].i32(0);
    if (cached > 0 && call[call_layout::routine_unit].routine_index() == cached) {
        const void* routine = call[call_layout::routine_unit].pointer<void>();
        const uint32_t op = call->opcode();
        const char* held = nullptr;
        if (op == OP_USERFUNC || op == OP_USERPRO) {
            if (routine) held = static_cast<const c_module*>(routine)->name;
        } else if (routine) {
            held = machine_hooks.syscall_name(static_cast<const c_syscall*>(routine));
        }
        if (held && (held == as_given || held == upper)) {
            cell->undef_temp();
            name_cell->undef_temp();
            m.ip = call;
            return;
        }
    }
    for (uint32_t i = 0; i < text_length(upper); ++i)
        if (upper[i] == ':') raise_error_text(E_NOCALL, "class method");
    // The name may reach a file lookup: only identifiers get that far. Any other text can name no
    // routine, so it fails as a name found nowhere does.
    if (!is_routine_identifier(upper, text_length(upper))) {
        // An empty name is shown quoted, so the message does not end blank.
        const char* shown = text_length(upper) ? upper : "''";
        raise_error_text(E_RESOLVE, (std::string(function ? "function " : "procedure ") + shown).c_str());
    }
    int32_t index = machine_hooks.find_routine ? machine_hooks.find_routine(m.session, upper, kind) : 0;
    if (index == 0 && function && names_class(m, upper)) {
        // CALL_FUNCTION of a class name makes an object, as OBJ_NEW does; the call does not run.
        const c_call_cells cells(m, call, 0, true);
        create_object_by_call(m, std::string_view(upper, text_length(upper)), cells.args());
        cells.release();
        // INIT may have given the frame new cells: the name is read from its operand again.
        name_cell = operand_cell(m, ip[2]);
        if (name_cell->is_ref()) name_cell->target->undef_temp();
        name_cell->undef_temp();
        m.ip = after_call(call);
        return;
    }
    if (index == 0 && machine_hooks.resolve_routine) index = machine_hooks.resolve_routine(m.session, upper, kind, false);
    if (index == 0) raise_error_text(E_NOCOMP, upper);
    // A compiled routine first, then a built-in; a routine still without code compiles at the call.
    c_module* user = as_module(link_hooks.user_routine(m.session, index, kind));
    if (user) user = user->current();
    void* system = user && !user->code.empty() ? nullptr : link_hooks.system_routine(m.session, index, kind);
    if (system) user = nullptr;
    if (!user && !system) raise_error_text(E_NOCOMP, upper);
    const uint32_t op = user ? (function ? OP_USERFUNC : OP_USERPRO) : (function ? OP_SYSFUNC : OP_SYSPRO);
    code_unit& routine = call[call_layout::routine_unit];
    const bool changed = routine.routine_index() != index || call->opcode() != op;
    const_cast<code_unit*>(ip)[3].set_i32(0, index);
    routine.set_routine_index(index);
    routine.set_pointer(user ? static_cast<const void*>(user) : system);
    call->set_opcode(op);
    if (changed) clear_keyword_cache(call);
    cell->undef_temp();
    name_cell->undef_temp();
    m.ip = call;
}

}  // namespace calls_detail

// ---- releasing call arguments -------------------------------------------------------------------------

void release_call_temporaries(c_machine& m, uint32_t count, uint32_t n) {
    c_data* dummy = &m.constant(CONST_UNDEF);
    c_data** list = m.caller_slots;
    if (list && list[0]) {
        for (c_data** t = list + 1; *t; ++t) {
            if (*t != dummy) release_after_call(m, *t, nullptr);
            *t = dummy;
        }
        return;
    }
    for (uint32_t i = 0; i < count && m.arg_values; ++i) {
        if (m.arg_values[i] && m.arg_values[i] != dummy) release_after_call(m, m.arg_values[i], nullptr);
        if (m.arg_values) m.arg_values[i] = dummy;
    }
    for (uint32_t s = 0; s < n && m.keyword_slots; ++s) {
        if (!m.keyword_slots[s]) continue;
        if (m.keyword_slots[s] != dummy) release_after_call(m, m.keyword_slots[s], nullptr);
        m.keyword_slots[s] = dummy;
    }
}

bool is_routine_identifier(const char* text, uint32_t length) {
    if (length == 0) return false;
    bool colons = false;
    for (uint32_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool starts_part = i == 0 || (colons && i >= 2 && text[i - 1] == ':' && text[i - 2] == ':');
        if (c == ':') {
            if (colons || i == 0 || i + 2 >= length || text[i + 1] != ':') return false;
            colons = true;
            ++i;
            continue;
        }
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (starts_part ? !letter : !(letter || digit || c == '$')) return false;
    }
    return true;
}

}  // namespace tl
