// Handlers of the call and return instructions; included by instr_handlers.h only.
// Built-in calls (51 to 56) fill the run level's argument frame and call the implementation;
// user calls (57, 58) push a frame, bind the arguments into the callee's cells and continue at the
// callee's first instruction, in the loop its activation count asks for; returns (71 to 73) undo
// that. CALL_FUNCTION and CALL_PROCEDURE (65, 66) patch the call that follows them.
#pragma once

#include "exec/arg_binding.h"
#include "exec/call_instructions.h"
#include "exec/instr_handlers.h"
#include "exec/lean_calls.h"
#include "compiler/program_units.h"
#include "core/struct_desc.h"
#include "objects/heap.h"

#include <type_traits>

namespace tl {

namespace calls_detail {

template <class P>
inline constexpr bool is_segmented = std::is_same_v<P, segmented_operands>;

// The loop code after entering or returning: go on here, or switch loops.
template <class P>
int continue_or_switch(int code) {
    if (code == LOOP_STOP) return LOOP_STOP;
    return code == (is_segmented<P> ? LOOP_SEGMENTED : LOOP_DIRECT) ? handler_continue : code;
}

// A positional value as a built-in receives it: a reference followed (a temporary reference is
// consumed); unless unchecked, ASSOC refused naming argument i + 1.
inline c_data* system_value(c_data* v, bool unchecked, int32_t i) {
    if (v->is_ref()) v = follow_reference(v);
    if (!unchecked && v->is_assoc()) raise_error_arg(E_NOASSOC, i + 1);
    return v;
}

}  // namespace calls_detail

// 51 to 56: built-in function and procedure calls.
template <class P, uint32_t OP>
int h_system_call(c_machine& m, const code_unit* ip) {
    constexpr bool function = OP == OP_SYSFUNC || OP == OP_SYSFUNC_FAST || OP == OP_SYSFUNC_BOUND;
    constexpr bool checked = OP == OP_SYSFUNC || OP == OP_SYSPRO;
    constexpr bool bound = OP == OP_SYSFUNC_BOUND || OP == OP_SYSPRO_BOUND;
    m.resume_ip = nullptr;
    c_syscall* routine_object = ip[call_layout::routine_unit].pointer<c_syscall>();
    if (!routine_object) calls_detail::raise_no_routine();
    c_syscall& routine = *routine_object;
    const int32_t npos = ip[call_layout::counts_unit].i32(0);
    const int32_t nkw = ip[call_layout::counts_unit].i32(1);
    if constexpr (OP == OP_SYSPRO) {
        if (npos == 2 && nkw == 0 &&
            calls_detail::list_add_direct(m, routine, ip, P::at(m, ip, call_layout::argument_unit(0)),
                                          P::at(m, ip, call_layout::argument_unit(1)))) {
            calls_detail::test_interrupt();
            if (m.stop_after_call) calls_detail::stop_after_call(m);
            m.ip = ip + ip->length_copy();
            return handler_continue;
        }
    }
    // A routine taking any keyword gets one slot per keyword written; only the checked calls
    // show it the names as written.
    const bool any_keyword = (routine.call_flags & CALL_ANY_KEYWORD) != 0;
    const bool raw_names = checked && any_keyword;
    const bool unchecked = checked && (routine.call_flags & CALL_UNCHECKED) != 0;
    const bool result_as_is = (routine.call_flags & CALL_UNCHECKED) != 0;
    const uint32_t nslots = nkw > 0 ? (any_keyword ? uint32_t(nkw) : routine.keyword_count) : 0;
    calls_detail::ensure_call_buffers(m, uint32_t(npos), nslots);
    c_data** temps_list = m.caller_slots;
    temps_list[0] = bound ? &m.constant(CONST_UNDEF) : nullptr;
    const int32_t passed = checked ? calls_detail::checked_argument_count(m, routine, ip, npos) : npos;
    for (int32_t i = passed; i < npos; ++i) P::at(m, ip, call_layout::argument_unit(i))->undef_temp();

    // A routine that only reads is given its literals as they are: nothing but temporaries to
    // release after it.
    const bool literal_copies = (routine.call_flags & CALL_READS_ARGUMENTS) == 0;
    c_data** values = m.arg_values;
    if (literal_copies)
        for (int32_t i = 0; i < passed; ++i)
            values[i] = own_argument(m, calls_detail::system_value(P::at(m, ip, call_layout::argument_unit(i)), unchecked, i),
                                     uint32_t(i));
    else
        for (int32_t i = 0; i < passed; ++i)
            values[i] = calls_detail::system_value(P::at(m, ip, call_layout::argument_unit(i)), unchecked, i);

    c_arg& a = *m.arg_frame_current;
    a.n_args = passed;
    a.args = values;
    a.keywords = nullptr;
    a.n_keywords = 0;
    a.keyword_names = nullptr;
    a.result = nullptr;
    a.caller = ip;
    a.routine = &routine;
    uint32_t bind_result = 0;
    if (nkw > 0) {
        a.keywords = m.keyword_slots;
        a.n_keywords = int32_t(nslots);
        if constexpr (bound) {
            for (uint32_t s = 0; s < nslots; ++s) m.keyword_slots[s] = nullptr;
            for (int32_t k = 0; k < nkw; ++k) {
                const int32_t slot = ip[call_layout::keyword_name_unit(npos, k)].i32(keyword_slot_word);
                if (slot < 0 || uint32_t(slot) >= nslots) calls_detail::raise_bad_slot();
                c_data* v = P::at(m, ip, call_layout::keyword_value_unit(npos, k));
                if (v->is_ref()) v = follow_reference(v);
                if (v->is_assoc()) raise_error_arg(E_NOASSOC, -(slot + 1));
                m.keyword_slots[slot] = literal_copies ? own_argument(m, v, m.literal_keyword_base + uint32_t(slot)) : v;
            }
        } else {
            bind_result = bind_system_args<P>(m, routine, ip, npos, nkw);
        }
        a.keyword_names = raw_names ? m.raw_keywords->data : routine.keywords.data;
    }
    c_data* result = nullptr;
    if constexpr (function) {
        result = P::at(m, ip, ip->length() - 1);
        // Only a temporary's reference is left as it is (it may be SCOPE_VARFETCH's from an earlier
        // run): an assignment's target that is a parameter bound to the caller's variable is
        // written through.
        if (result->is_ref() && !(result_as_is && result->is_temp())) result = follow_reference(result);
        a.result = result;
    }
    if constexpr (bound) {
        // The temporaries to release, listed before the call so that a failure finds them too.
        int32_t n = 1;
        const auto released = [&](const c_data* v) { return literal_copies ? released_after_call(m, v) : v->is_temp(); };
        for (int32_t i = 0; i < passed; ++i)
            if (values[i] != result && released(values[i])) temps_list[n++] = values[i];
        for (uint32_t s = 0; s < nslots && nkw > 0; ++s) {
            c_data* v = m.keyword_slots[s];
            if (v && v != result && released(v)) temps_list[n++] = v;
        }
        temps_list[n] = nullptr;
    }

    calls_detail::invoke_system(m, routine);
    // The routine may have run code that gave the caller's frame new cells: the frame records
    // the result's new place.
    if constexpr (function) result = a.result;

    if constexpr (bound) {
        // Entries a nested release already emptied hold the marker.
        for (c_data** t = temps_list + 1; *t; ++t)
            if (*t != temps_list[0]) (*t)->undef();
        calls_detail::test_interrupt();
    } else {
        if (literal_copies)
            for (int32_t i = 0; i < passed; ++i) release_after_call(m, values[i], result);
        else
            for (int32_t i = 0; i < passed; ++i) values[i]->undef_temp_unless(result);
        calls_detail::test_interrupt();
        if (nkw > 0) {
            c_data** slots = m.keyword_slots;
            if (bind_result & BIND_TAG_COPIES)
                for (uint32_t s = 0; s < nslots; ++s)
                    if (slots[s] == &m.keyword_temps[s]) slots[s]->undef();
            for (uint32_t s = 0; s < nslots; ++s)
                if (slots[s]) release_after_call(m, slots[s], result);
        }
    }
    if (m.stop_after_call) calls_detail::stop_after_call(m);
    m.ip = ip + ip->length_copy();
    return handler_continue;
}

// 57, 58: user function and procedure calls.
template <class P, uint32_t OP>
TL_HOT_HANDLER int h_user_call(c_machine& m, const code_unit* ip) {
    constexpr bool function = OP == OP_USERFUNC;
    m.resume_ip = nullptr;
    m.call_progress = 0;
    const int32_t npos = ip[call_layout::counts_unit].i32(0);
    const int32_t nkw = ip[call_layout::counts_unit].i32(1);
    c_module* callee = ip[call_layout::routine_unit].pointer<c_module>();
    if (callee && calls_detail::takes_lean_call(m, *callee, ip, npos)) {
        const int code = callee->call_flags & CALL_METHOD ? calls_detail::lean_call<P, true>(m, *callee, ip, npos, nkw)
                                                          : calls_detail::lean_call<P, false>(m, *callee, ip, npos, nkw);
        return calls_detail::continue_or_switch<P>(code);
    }
    if (callee && callee->replacement) callee = callee->current();
    calls_detail::ensure_call_buffers(m, uint32_t(npos), 0);
    c_data** args = m.arg_values;  // the built-in frame is free between built-in calls
    for (int32_t i = 0; i < npos; ++i) args[i] = P::at(m, ip, call_layout::argument_unit(i));
    if (!callee || callee->code.empty()) {
        if (callee && callee->builtin_alias) {
            // The entry became an alias of a built-in: the call is made a built-in call, run again.
            calls_detail::retarget_to_builtin(ip, *callee->builtin_alias, function);
            m.ip = ip;
            return handler_continue;
        }
        callee = calls_detail::routine_for_uncompiled(m, ip, callee, function, args, npos);
        if (!callee) {
            m.ip = ip + ip->length_copy();
            return handler_continue;
        }
    }
    const uint32_t form = call_form_of(ip);
    if (calls_detail::is_plain_call(m, *callee, form, npos)) {
        c_data* vars = calls_detail::enter_plain_call(m, *callee, args, npos);
        if (nkw > 0) calls_detail::bind_call_keywords<P>(m, *callee, vars, ip, npos, nkw);
        return calls_detail::continue_or_switch<P>(calls_detail::start_plain_callee(m, *callee, npos));
    }
    c_exec* caller = m.unit;
    c_data* vars = calls_detail::enter_user_call(m, *callee, form, args, npos);
    if (nkw > 0) calls_detail::bind_call_keywords<P>(m, *callee, vars, ip, npos, nkw);
    return calls_detail::continue_or_switch<P>(calls_detail::start_callee(m, *callee, caller, form, npos));
}

// 71 to 73: returns.
template <class P, uint32_t OP>
TL_HOT_HANDLER int h_return(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    if constexpr (OP == OP_RETURN_STOPPED) {
        calls_detail::raise_return_stopped();
    } else {
        constexpr bool with_value = OP == OP_RETURN_VALUE;
        if (calls_detail::may_return_lean(m)) {
            c_data* value = with_value ? P::at(m, ip, 2) : nullptr;
            // The direct loop runs first activations only, the segmented one later ones.
            if (!value || calls_detail::is_movable_return(*value)) {
                if constexpr (calls_detail::is_segmented<P>) {
                    s_segment_header h;
                    if (c_data* head = calls_detail::lean_return_head(m, h))
                        return calls_detail::continue_or_switch<P>(
                            calls_detail::lean_return_to_caller(m, head, h, value));
                } else if (c_exec* caller = calls_detail::lean_first_return_caller(m)) {
                    return calls_detail::continue_or_switch<P>(calls_detail::lean_first_return(m, caller, value));
                }
            }
        }
        if constexpr (with_value) calls_detail::stage_return_value(m, P::at(m, ip, 2));
        return calls_detail::continue_or_switch<P>(calls_detail::finish_return(m, with_value));
    }
}

// 65, 66: CALL_FUNCTION and CALL_PROCEDURE pick the routine of the following call by name.
template <class P, uint32_t OP>
int h_call_by_name(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    calls_detail::pick_routine_by_name(m, ip, P::at(m, ip, 2), OP == OP_CALL_FUNC_BY_NAME);
    return handler_continue;
}

namespace calls_detail {

// Whether the call after a method-picking instruction already runs the method of the class of
// object (the operand with a reference followed one step): the class the site was patched for,
// an object call, a routine picked. The one compare resolve_method_call makes first, inline.
inline bool method_site_holds(const c_machine& m, const code_unit* call, const c_data* object) {
    if (object->is_ref()) object = object->target;
    constexpr uint32_t refused = c_data::ASSOC | c_data::ARRAY;
    if ((object->flags & (refused | c_data::SCALAR)) != c_data::SCALAR || object->type() != OBJREF || !m.heap)
        return false;
    const code_unit& routine = call[call_layout::routine_unit];
    if (routine.routine_index() == 0 || call_form_of(call) != CALL_FORM_OBJECT || !routine.pointer<void>())
        return false;
    const s_heap_handle h = object->value.handle;
    if (!m.heap->is_valid(h.slot, h.id)) return false;
    const c_data& instance = m.heap->cells.at(h.slot);
    if (instance.storage_kind() != STORAGE_OBJ_HEAP || !instance.is_scalar() || instance.type() != STRUCT)
        return false;
    const c_struct_desc* desc = instance.desc();
    return desc && routine.class_index() == int32_t(desc->id);
}

}  // namespace calls_detail

// 59, 60, 61: method calls named in the code.
template <class P, uint32_t OP>
int h_method_call(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    const code_unit* call = ip + instr_desc_table[OP].length;
    if (calls_detail::method_site_holds(m, call, P::at(m, call, call_layout::argument_unit(0)))) {
        m.ip = call;
        return handler_continue;
    }
    const char* qualifier = reinterpret_cast<const char*>(static_cast<uintptr_t>(ip[3].half[0]));
    calls_detail::resolve_method_call(m, ip, P::at(m, call, call_layout::argument_unit(0)), ip[3].name(), qualifier,
                                      OP != OP_METHOD_PRO, OP == OP_DOT_CALL, true);
    return handler_continue;
}

// 67, 68: CALL_METHOD with the method named by a value.
template <class P, uint32_t OP>
int h_call_method_by_name(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    const code_unit* call = ip + instr_desc_table[OP].length;
    calls_detail::resolve_named_method(m, ip, P::at(m, ip, 2), P::at(m, call, call_layout::argument_unit(0)),
                                       OP == OP_CALL_METHOD_FUNC);
    return handler_continue;
}

// The handler of an opcode this group serves; std::nullptr_t for the others, so the dispatch can
// tell them apart by type (comparing a handler's address with null is no constant expression
// when null-pointer checks are kept, as under the undefined-behaviour sanitizer).
template <class P, uint32_t OP>
constexpr auto group_handler_calls() {
    if constexpr (OP >= OP_SYSFUNC && OP <= OP_SYSPRO_BOUND) return &h_system_call<P, OP>;
    else if constexpr (OP == OP_USERFUNC || OP == OP_USERPRO) return &h_user_call<P, OP>;
    else if constexpr (OP == OP_RETURN_VALUE || OP == OP_RETURN || OP == OP_RETURN_STOPPED) return &h_return<P, OP>;
    else if constexpr (OP == OP_CALL_FUNC_BY_NAME || OP == OP_CALL_PRO_BY_NAME) return &h_call_by_name<P, OP>;
    else if constexpr (OP >= OP_METHOD_FUNC && OP <= OP_DOT_CALL) return &h_method_call<P, OP>;
    else if constexpr (OP == OP_CALL_METHOD_FUNC || OP == OP_CALL_METHOD_PRO) return &h_call_method_by_name<P, OP>;
    else return nullptr;
}

}  // namespace tl
