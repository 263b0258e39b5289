// The short road through a user call and its return, taken by the commonest cases: an ordinary
// call of a compiled routine or of a method on an object, while no profiling runs; on return, an
// activation whose cells are its routine's own or the segment on top of the stack, under the
// default unit views. It does what the general path does for those cases, in one inline run;
// anything else goes the general way. Included by handlers_calls.h.
#pragma once

#include "compiler/program_units.h"
#include "core/cell_hooks.h"
#include "exec/arg_binding.h"
#include "exec/call_frames.h"
#include "exec/call_instructions.h"
#include "exec/cell_ranges.h"
#include "exec/machine.h"
#include "exec/machine_hooks.h"
#include "exec/run_loop.h"
#include "exec/segment_tables.h"
#include "ops/driver_helpers.h"

#include <cstring>

namespace tl::calls_detail {

// Whether the call's keyword slots were matched against this compilation of the callee.
inline bool user_keyword_cache_valid(const code_unit* call, int32_t npos, const c_module& callee) {
    const code_unit& cache = call[call_layout::keyword_cache_unit(npos)];
    return callee.compile_stamp != 0 && cache.word[keyword_cache::user_stamp_word] == callee.compile_stamp &&
           cache.i32(keyword_cache::user_routine_word) == call[call_layout::routine_unit].routine_index();
}

// bind_argument for a formal that owns nothing, as a routine's cells are between activations:
// a variable (or the target of a reference) referred to, a temporary's value taken over, a
// constant that owns nothing copied, each written without the release. False, with nothing done,
// for the other cases.
inline bool bind_unowned(c_data& formal, c_data& actual) {
    const uint32_t to = formal.flags, f = actual.flags;
    if ((to & (c_data::DTOR | c_data::REF)) != 0 || (f & (c_data::VIEW | c_data::TEMPLATE)) != 0 || &formal == &actual)
        return false;
    const uint32_t place = to & c_data::PLACE_MASK;
    const uint32_t kind = (f & c_data::SEGM_MASK) >> c_data::SEGM_SHIFT;
    c_data* target = (f & c_data::REF) ? actual.target : ((reference_kinds >> kind) & 1u) != 0 ? &actual : nullptr;
    if (target) {
        formal.flags = place | c_data::FLAGS_REF;
        formal.aux = 0;
        formal.target = target;
        formal.value.words[0] = 0;
        formal.value.words[1] = 0;
    } else {
        if (kind != STORAGE_TEMP && (f & c_data::DTOR) != 0) return false;
        formal.flags = (f & c_data::LOW_MASK) | place;
        formal.aux = actual.aux;
        formal.pointer_word = actual.pointer_word;
        formal.value = actual.value;
    }
    if (kind == STORAGE_TEMP) actual.forget();
    return true;
}

// The keywords of a user call: the full binder when _EXTRA is passed or received, else the simple
// one; once the simple one has matched the call's slots, the values are bound straight from the
// operands.
template <class P>
void bind_call_keywords(c_machine& m, c_module& callee, c_data* vars, const code_unit* ip, int32_t npos, int32_t nkw) {
    if (extra_counts_of(ip).total() != 0 || callee.extra_kind != EXTRA_NONE) {
        bind_user_args<P>(m, callee, vars, ip, npos, nkw);
    } else if (user_keyword_cache_valid(ip, npos, callee)) {
        c_data* keyword_cells = vars + callee.first_keyword_cell;
        for (int32_t k = 0; k < nkw; ++k)
            bind_argument(keyword_cells[ip[call_layout::keyword_name_unit(npos, k)].i32(keyword_slot_word)],
                          *P::at(m, ip, call_layout::keyword_value_unit(npos, k)));
    } else {
        bind_user_keywords<P>(m, callee, vars, ip, npos, nkw);
    }
}

// bind_call_keywords with its commonest case first: no _EXTRA either side, the site's slots
// matched against this compilation of the callee, the keyword cells owning nothing.
template <class P>
[[gnu::noinline]] void bind_lean_keywords(c_machine& m, c_module& callee, c_data* vars,
                                         const code_unit* ip, int32_t npos, int32_t nkw) {
    if ((extra_counts_of(ip).total() | uint32_t(callee.extra_kind != EXTRA_NONE)) != 0 ||
        !user_keyword_cache_valid(ip, npos, callee)) [[unlikely]] {
        bind_call_keywords<P>(m, callee, vars, ip, npos, nkw);
        return;
    }
    c_data* keyword_cells = vars + callee.first_keyword_cell;
    for (int32_t k = 0; k < nkw; ++k) {
        c_data& formal = keyword_cells[ip[call_layout::keyword_name_unit(npos, k)].i32(keyword_slot_word)];
        c_data& actual = *P::at(m, ip, call_layout::keyword_value_unit(npos, k));
        if (!bind_unowned(formal, actual)) [[unlikely]] bind_argument(formal, actual);
    }
}

// Whether an ordinary call of callee takes the short road (a method: called on the object in
// argument 0, form 0).
inline bool takes_lean_call(const c_machine& m, const c_module& callee, const code_unit* call, int32_t npos) {
    return !callee.code.empty() && !callee.replacement && call_form_of(call) == CALL_FORM_OBJECT &&
           uint32_t(npos) <= callee.positional_count && (m.modes.profile_user | m.modes.count_lines) == 0;
}

// SELF of a method called on an object: the object (a reference followed), taken over from a
// temporary, else copied.
inline void bind_self(c_data& self, c_data* object) {
    if (object->is_ref()) object = follow_reference(object);
    if (object->is_temp()) {
        self.move(*object);
        return;
    }
    // A single object reference into a SELF owning nothing: what assign does, without its calls.
    constexpr uint32_t refused = c_data::ARRAY | c_data::TEMPLATE;
    if ((object->flags & (refused | c_data::SCALAR)) == c_data::SCALAR && object->type() == OBJREF &&
        (self.flags & (c_data::DTOR | c_data::REF)) == 0 && &self != object) {
        const s_heap_handle h = object->value.handle;
        if (h.id) cell_hooks.heap_add_ref_object(h);
        self.flags = (self.flags & c_data::SEGM_MASK) | c_data::FLAGS_OBJREF;
        self.aux = 0;
        self.pointer_word = nullptr;
        self.value.words[0] = 0;
        self.value.words[1] = 0;
        self.value.handle = h;
        return;
    }
    self.assign(*object);
}

// bind_argument's inline cases for a formal of a segment just pushed, which is in its released
// state with the local kind: nothing to release, its place bits known. False, with nothing done,
// for the other cases.
inline bool bind_fresh_plain(c_data& formal, c_data& actual) {
    const uint32_t f = actual.flags;
    const uint32_t kind = (f & c_data::SEGM_MASK) >> c_data::SEGM_SHIFT;
    if ((f & (c_data::REF | c_data::VIEW | c_data::TEMPLATE)) != 0 ||
        (kind != STORAGE_TEMP && ((f & c_data::DTOR) != 0 || ((reference_kinds >> kind) & 1u) != 0)))
        return false;
    formal.flags = (f & c_data::LOW_MASK) | (STORAGE_LOCAL << c_data::SEGM_SHIFT);
    formal.aux = actual.aux;
    formal.pointer_word = actual.pointer_word;
    formal.value = actual.value;
    if (kind == STORAGE_TEMP) actual.forget();
    return true;
}

// Binds the positional arguments from i on into a segment just pushed, the general way where the
// inline cases do not serve. Out of line, so the common run needs no call.
template <class P>
[[gnu::noinline]] void bind_fresh_rest(c_machine& m, const code_unit* ip, c_data* vars, int32_t i, int32_t npos) {
    for (; i < npos; ++i) {
        c_data& actual = *P::at(m, ip, call_layout::argument_unit(i));
        if (!bind_fresh_plain(vars[i], actual)) bind_argument_general(vars[i], actual);
    }
}

// Enters callee from the call at ip: frame, variables, bound arguments and keywords, first
// instruction; METHOD: callee is a method, SELF bound from argument 0. Returns the loop code for
// the callee's activation. The unit's fields are read where they are used: reading them again
// costs less than keeping them live across the pushes.
template <class P, bool METHOD>
[[gnu::always_inline]] inline int lean_call(c_machine& m, c_module& callee, const code_unit* ip, int32_t npos,
                                            int32_t nkw) {
    const int32_t activations = callee.activations + 1;
    if (activations == 1) enter_cell_range(m, callee);
    m.push_frame(&callee);
    callee.activations = activations;
    const int32_t first = METHOD && npos > 0 ? 1 : 0;
    if (activations == 1) {
        m.call_progress = 1;
        c_data* vars = callee.variables();
        // The caller's segment table is still installed: its operands are read through it.
        if (first) bind_self(vars[0], P::at(m, ip, call_layout::argument_unit(0)));
        for (int32_t i = first; i < npos; ++i) bind_argument(vars[i], *P::at(m, ip, call_layout::argument_unit(i)));
        if (nkw > 0) bind_lean_keywords<P>(m, callee, vars, ip, npos, nkw);
        m.ip = callee.code.data;
        m.frame->positional_count = npos - first;
        m.call_progress = 0;
        install_unit_cells(m, &callee);
        return LOOP_DIRECT;
    }
    // The fast push cannot fail: the frame and the segment count as pushed together.
    m.call_progress = 1;
    const uint32_t hidden_n = uint32_t(callee.hidden_count);
    c_data* const vars = m.push_segment(uint32_t(callee.variable_count), uint32_t(callee.temp_count), hidden_n);
    m.call_progress = 3;
    if (first) bind_self(vars[0], P::at(m, ip, call_layout::argument_unit(0)));
    int32_t i = first;
    while (i < npos && bind_fresh_plain(vars[i], *P::at(m, ip, call_layout::argument_unit(i)))) ++i;
    if (i < npos) [[unlikely]] bind_fresh_rest<P>(m, ip, vars, i, npos);
    if (nkw > 0) bind_lean_keywords<P>(m, callee, vars, ip, npos, nkw);
    m.ip = callee.code.data;
    s_call_frame* const f = m.frame;
    f->positional_count = npos - first;
    m.call_progress = 0;
    c_data** table = m.segment_table;
    table[SEG_LITERALS] = callee.cells.data;
    table[SEG_TEMPS] = f->segment_head + 1;
    table[SEG_HIDDEN_TEMPS] = vars - hidden_n;
    table[SEG_VARIABLES] = vars;
    return LOOP_SEGMENTED;
}

// A returned value that the short road moves: defined, no reference, association or view, and a
// temporary, hidden temporary or local of the returning activation.
inline bool is_movable_return(const c_data& value) {
    constexpr uint32_t refused = c_data::REF | c_data::ASSOC | c_data::VIEW | c_data::TEMPLATE;
    const uint32_t kind = value.storage_kind();
    return (value.flags & refused) == 0 && value.is_defined() && kind >= STORAGE_TEMP && kind <= STORAGE_LOCAL;
}

// move_cell for a returned value: the result's old value released only when it owns something,
// the value's flags read once.
inline void move_return_value(c_data& to, c_data& from) {
    if (&to == &from) return;
    uint32_t to_flags = to.flags;
    if (to_flags & (c_data::DTOR | c_data::REF)) {
        to.release();
        to_flags = to.flags;
    }
    const uint32_t flags = from.flags;
    to.flags = (flags & c_data::LOW_MASK) | (to_flags & c_data::PLACE_MASK);
    to.aux = from.aux;
    to.pointer_word = from.pointer_word;
    to.value = from.value;
    from.flags = (flags & c_data::SEGM_MASK) | c_data::FLAGS_UNDEF;
    from.aux = 0;
    from.pointer_word = nullptr;
    std::memset(from.value.bytes, 0, sizeof from.value);
}

// What both short returns ask: no profiling, the default unit views.
inline bool may_return_lean(const c_machine& m) {
    return (m.modes.profile_user | m.modes.count_lines) == 0 && default_unit_views();
}

// Whether the running frame is a routine's above the first.
inline bool is_routine_frame(const c_machine& m) {
    const c_exec* leaving = m.frame->unit;
    return m.frame != m.frames && leaving && leaving->module_like();
}

// The header cell of a frame's segment at index top: the one its maker noted, else found by index.
inline c_data* frame_segment_head(c_machine& m, const s_call_frame& f, uint32_t top) {
    if (f.segment_head && uint32_t(f.segment) == top) return f.segment_head;
    return &m.segments.at(top);
}

// The header cell of the running activation when it is a recursive one whose segment ends the
// stack (may_return_lean holds), else null; h is its header then. A frame with its header noted
// is a routine's above the first.
inline c_data* lean_return_head(c_machine& m, s_segment_header& h) {
    const s_call_frame& f = *m.frame;
    const uint32_t top = m.segment_top;
    c_data* head = f.segment_head;
    if (!head || uint32_t(f.segment) != top) {
        if (!is_routine_frame(m) || top == segment_bottom || uint32_t(f.segment) != top) return nullptr;
        head = &m.segments.at(top);
    }
    if (f.unit->activations <= 1 || !f.unit->module_like()) return nullptr;
    h = s_segment_header::read(*head);
    const bool ends_stack = h.previous >= segment_bottom && h.skipped == 0 &&
                            uint64_t(m.segments.size) == uint64_t(top) + 1 + h.cell_count();
    return ends_stack ? head : nullptr;
}

// lean_return_to_caller's end when the caller's segment must grow first (the frame is popped).
int lean_return_grown(c_machine& m, c_data* head, c_data* value);

// Leaves the recursive activation whose header is head (h) and continues the caller at the
// instruction after its call; a value (movable, of the activation) goes into the call's result.
// Returns the caller's loop code, LOOP_STOP when nothing is left to run.
[[gnu::always_inline]] inline int lean_return_to_caller(c_machine& m, c_data* head, const s_segment_header& h,
                                                        c_data* value) {
    c_exec* leaving = m.frame->unit;
    m.pop_frame();
    // Taken before the stores below, which the compiler must assume may change them.
    c_exec* const caller = m.unit;
    const s_call_frame& below = *m.frame;
    --leaving->activations;
    m.segment_top = h.previous;
    // The caller runs in its scope's newest segment, or in its own cells.
    c_exec* scope = caller ? (caller->scope ? static_cast<c_exec*>(caller->scope) : caller) : nullptr;
    const bool scope_segmented = scope && scope->activations > 1;
    if (!scope_segmented) {
        m.install_unit_segments(caller);
    } else if (h.previous == segment_bottom) {
        m.install_segment_at(caller, h.previous);
    } else {
        c_data* top = frame_segment_head(m, below, h.previous);
        const s_segment_header th = s_segment_header::read(*top);
        // A caller compiled again with more variables meanwhile grows its segment, which must
        // end the stack then: the general road, with the value staged.
        if (scope->variable_count > th.var_count) [[unlikely]] return lean_return_grown(m, head, value);
        if (caller->command_like())
            m.install_segment_head(caller, top);
        else
            install_recursive_segment(m, *caller, top, th);
    }
    const code_unit* call = m.ip;
    // The value leaves the activation before its cells go.
    if (value) {
        c_data* dest = operand_cell(m.segment_table, call[call->length() - 1]);
        if (dest->is_ref()) dest = dest->target;
        move_return_value(*dest, *value);
    }
    // The segment ends the stack: released in one run.
    release_segment_cells(head, h);
    m.segments.size -= 1 + h.cell_count();
    flush_heap_releases(m.heap);
    if (!call) return LOOP_STOP;
    m.ip = call + call->length();
    return scope_segmented || (caller && caller->activations > 1) ? LOOP_SEGMENTED : LOOP_DIRECT;
}

// The caller a first activation returns to on the short road, or null: the running frame is a
// routine's only activation, in its own cells (may_return_lean holds), and the unit below it runs
// in its own cells too.
inline c_exec* lean_first_return_caller(const c_machine& m) {
    const s_call_frame* f = m.frame;
    const c_exec* leaving = f->unit;
    if (f == m.frames || !leaving || !leaving->module_like() || leaving->activations != 1 || f->segment != 0 ||
        !leaving->cells.data)
        return nullptr;
    c_exec* caller = (f - 1)->unit;
    if (!caller || !caller->cells.data) return nullptr;
    const c_exec* scope = caller->scope ? static_cast<const c_exec*>(caller->scope) : caller;
    return scope != leaving && scope->activations <= 1 && scope->cells.data ? caller : nullptr;
}

// Leaves a first activation for caller (lean_first_return_caller's answer) as lean_return_to_caller
// leaves a recursive one; the routine's temporaries and variables are released, its hidden
// temporaries kept.
[[gnu::always_inline]] inline int lean_first_return(c_machine& m, c_exec* caller, c_data* value) {
    c_exec* leaving = m.frame->unit;
    m.pop_frame();
    --leaving->activations;
    write_own_cells(m, *caller);
    const code_unit* call = m.ip;
    if (value) {
        c_data* dest = operand_cell(m.segment_table, call[call->length() - 1]);
        if (dest->is_ref()) dest = dest->target;
        move_return_value(*dest, *value);
    }
    c_data* const cells = leaving->cells.data;
    const uint64_t own = leaving->constant_count, temps = leaving->temp_count;
    release_activation_cells(cells + own, temps);
    release_activation_cells(cells + own + temps + leaving->hidden_count, leaving->variable_count);
    flush_heap_releases(m.heap);
    if (!call) return LOOP_STOP;
    m.ip = call + call->length();
    return caller->activations > 1 ? LOOP_SEGMENTED : LOOP_DIRECT;
}

}  // namespace tl::calls_detail
