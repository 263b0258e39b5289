// Handlers of the loop, CASE and special instructions (FOR, FOREACH, the FOR variable check, the
// matrix products, the array constructors, pointer dereference, LAMBDA, CASE/SWITCH tests, release, end of
// run, frame options, ON_IOERROR); included by
// instr_handlers.h only. The work lives in loop_instructions.cpp; these only reach the operands
// and move the instruction pointer.
#pragma once

#include "core/held_cells.h"
#include "exec/call_frames.h"
#include "exec/control_signal.h"
#include "exec/instr_handlers.h"
#include "exec/lambda_compile.h"
#include "exec/loop_instructions.h"
#include "exec/machine_hooks.h"
#include "objects/overload_hooks.h"
#include "ops/driver_helpers.h"
#include "ops/matmul.h"

#include <vector>

namespace tl {

namespace loop_detail {

// Continue at the instruction's branch target, or after it.
template <uint32_t OP>
inline int go(c_machine& m, const code_unit* ip, bool branch) {
    constexpr instr_desc d = instr_desc_table[OP];
    m.ip = branch ? ip + ip[d.target_unit].target() : ip + d.length;
    return handler_continue;
}

}  // namespace loop_detail

// FOR start (106) and FOR start with step (107): the target skips the loop.
template <class P, uint32_t OP>
int h_for_start(c_machine& m, const code_unit* ip) {
    constexpr bool stepped = OP == OP_FOR_INIT_STEP;
    m.resume_ip = nullptr;
    c_data* step = stepped ? P::at(m, ip, 6) : nullptr;
    c_data* step_copy = stepped ? P::at(m, ip, 7) : nullptr;
    const bool enter = loop_ops::for_start(*P::at(m, ip, 2), *P::at(m, ip, 3), *P::at(m, ip, 4), *P::at(m, ip, 5),
                                           step, step_copy);
    return loop_detail::go<OP>(m, ip, !enter);
}

// FOR next (108) and FOR next with step (109): the target is the body.
template <class P, uint32_t OP>
int h_for_next(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    // Before the step, so continuing after Ctrl+C does not skip a pass.
    arch::raise_pending_interrupt();
    statement_detail::count_loop_pass(m);
    if constexpr (OP == OP_FOR_NEXT) {
        // Plain LONG, LONG64 and ULONG64 counters, the usual cases, step here without the type
        // dispatch; the old value decides, so a limit at the type's largest value still ends.
        c_data* v = P::at(m, ip, 2);
        const c_data* limit = P::at(m, ip, 3);
        constexpr uint32_t mask = c_data::TYPE_MASK | c_data::UNDEF | c_data::SCALAR | c_data::ARRAY | c_data::REF;
        const uint32_t shape = v->flags & mask;
        if (shape == (limit->flags & mask)) {
            if (shape == (c_data::SCALAR | uint32_t(LONG))) {
                const int32_t old = v->value.i4;
                v->value.i4 = int32_t(uint32_t(old) + 1u);
                return loop_detail::go<OP>(m, ip, old < limit->value.i4);
            }
            if (shape == (c_data::SCALAR | uint32_t(LONG64))) {
                const int64_t old = v->value.i8;
                v->value.i8 = int64_t(uint64_t(old) + 1u);
                return loop_detail::go<OP>(m, ip, old < limit->value.i8);
            }
            if (shape == (c_data::SCALAR | uint32_t(ULONG64))) {
                const uint64_t old = v->value.u8;
                v->value.u8 = old + 1u;
                return loop_detail::go<OP>(m, ip, old < limit->value.u8);
            }
        }
    }
    bool more;
    if constexpr (OP == OP_FOR_NEXT)
        more = loop_ops::for_next(*P::at(m, ip, 2), *P::at(m, ip, 3));
    else
        more = loop_ops::for_next_step(*P::at(m, ip, 2), *P::at(m, ip, 3), *P::at(m, ip, 4));
    return loop_detail::go<OP>(m, ip, more);
}

template <class P, uint32_t OP>
int h_foreach_start(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    loop_ops::foreach_start(*P::at(m, ip, 2));
    return loop_detail::go<OP>(m, ip, true);
}

// FOREACH next (111) and with key (112): the target is the body.
template <class P, uint32_t OP>
int h_foreach_next(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    arch::raise_pending_interrupt();
    statement_detail::count_loop_pass(m);
    c_data* key = OP == OP_FOREACH_NEXT_KEY ? P::at(m, ip, 5) : nullptr;
    const bool more = loop_ops::foreach_next(m, *P::at(m, ip, 2), *P::at(m, ip, 3), *P::at(m, ip, 4), key);
    return loop_detail::go<OP>(m, ip, more);
}

template <class P, uint32_t OP>
int h_for_check(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    loop_ops::for_check(*P::at(m, ip, 2), *P::at(m, ip, 3));
    return loop_detail::go<OP>(m, ip, false);
}

// ## (114) and # (115): A # B is B ## A.
template <class P, uint32_t OP>
int h_matrix_product(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    c_data* l = P::at(m, ip, 2);
    c_data* r = P::at(m, ip, 3);
    c_data* result = P::at(m, ip, 4);
    // All three at once: a compound assignment through a dereference writes the product through.
    follow_references(l, r, result);
    if (l->is_assoc()) raise_error_arg(E_NOASSOC, 1);
    if (r->is_assoc()) raise_error_arg(E_NOASSOC, 2);
    const bool objects = (l->is_scalar() && l->type() == OBJREF) || (r->is_scalar() && r->type() == OBJREF);
    int plain = 1;
    if (objects) {
        // The method may move its caller's cells: the three are read where they are afterwards.
        const c_held_cells held(l, r, result);
        plain = OP == OP_POUNDPOUND ? overload_hook_poundpound(m, *l, *r, *result)
                                    : overload_hook_pound(m, *l, *r, *result);
    }
    if (plain) {
        if constexpr (OP == OP_POUNDPOUND) {
            machine_matrix_multiply(m, *l, *r, *result, 0);
        } else {
            try {
                machine_matrix_multiply(m, *r, *l, *result, 0);
            } catch (c_error& e) {
                // The product's operands are the instruction's in the other order.
                if (e.arg_index == 1 || e.arg_index == 2) e.arg_index = 3 - e.arg_index;
                throw;
            }
        }
    }
    l->undef_temp_unless(result);
    r->undef_temp_unless(result);
    return loop_detail::go<OP>(m, ip, false);
}

// Array concatenation: word 0 of unit 2 is n, word 1 the bracket nesting level.
template <class P, uint32_t OP>
int h_concatenation(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    const uint32_t n = ip[2].word[0];
    const int32_t level = ip[2].i32(1);
    if (n == 2 && level <= 1 && loop_ops::append_one_number(*P::at(m, ip, 3), *P::at(m, ip, 4), *P::at(m, ip, 5))) {
        m.ip = ip + ip->length_copy();
        return handler_continue;
    }
    c_data* small[16];
    std::vector<c_data*> big;
    c_data** values = n <= 16 ? small : (big.resize(n), big.data());
    for (uint32_t k = 0; k < n; ++k) values[k] = P::at(m, ip, 3 + int32_t(k));
    loop_ops::concatenate_values(n, values, *P::at(m, ip, 3 + int32_t(n)), level);
    m.ip = ip + ip->length_copy();
    return handler_continue;
}

// The range constructor [start:end] (n 2) and [start:end:step] (n 3): word 0 of unit 2 is n.
template <class P, uint32_t OP>
int h_range_constructor(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    const uint32_t n = ip[2].word[0];
    c_data* values[3] = {};
    for (uint32_t k = 0; k < n && k < 3; ++k) values[k] = P::at(m, ip, 3 + int32_t(k));
    loop_ops::make_range_values(n, values, *P::at(m, ip, 3 + int32_t(n)));
    m.ip = ip + ip->length_copy();
    return handler_continue;
}

template <class P, uint32_t OP>
int h_dereference(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    loop_ops::dereference(m, *P::at(m, ip, 2), *P::at(m, ip, 3));
    return loop_detail::go<OP>(m, ip, false);
}

// LAMBDA (119) and LAMBDAP (120): the text becomes a hidden function or procedure, the result
// its name.
template <class P, uint32_t OP>
int h_lambda(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    c_data* text = run_detail::check_not_assoc(P::at(m, ip, 2), 1);
    const c_string<32>* source = string_arg_strict(*text, 1);
    c_data* result = run_detail::follow(P::at(m, ip, 3));
    make_lambda(m, std::string_view(source->text(), source->length()), *result,
                OP == OP_LAMBDA ? routine_kind_function : routine_kind_procedure);
    text->undef_temp_unless(result);
    return loop_detail::go<OP>(m, ip, false);
}

// CASE/SWITCH item test: a differing item jumps to the next test.
template <class P, uint32_t OP>
int h_case_test(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    const bool differs = loop_ops::case_differs(m, *P::at(m, ip, 2), *P::at(m, ip, 3));
    return loop_detail::go<OP>(m, ip, differs);
}

template <class P, uint32_t OP>
int h_release(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    P::at(m, ip, 2)->undef();
    return loop_detail::go<OP>(m, ip, false);
}

// End of run: $MAIN$'s profile counts the ticks of the run.
template <class P, uint32_t OP>
int h_end_of_run(c_machine& m, const code_unit*) {
    m.resume_ip = nullptr;
    if (m.modes.profiling && m.unit) {
        s_unit_view v;
        machine_hooks.unit_view(m.unit, v);
        if (v.kind == UNIT_MAIN) {
            const uint64_t now = machine_clock();
            if (v.profile_total) *v.profile_total += int64_t(now - m.clock_entry);
            if (v.profile_own) *v.profile_own += int64_t(now - m.clock_switch);
            m.clock_entry = m.clock_switch = now;
        }
    }
    return LOOP_STOP;
}

// Run-time compile options; a command also passes them to the bottom frame.
template <class P, uint32_t OP>
int h_frame_options(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    const uint32_t bits = ip[2].word[0];
    if (m.frame) {
        m.frame->flags |= bits;
        s_unit_view v;
        if (m.unit) machine_hooks.unit_view(m.unit, v);
        if (v.kind == UNIT_COMMAND && m.frames) m.frames[0].flags |= bits;
    }
    return loop_detail::go<OP>(m, ip, false);
}

template <class P, uint32_t OP>
int h_no_case(c_machine& m, const code_unit*) {
    m.resume_ip = nullptr;
    raise_error(E_NOCASE);
}

// ON_IOERROR, label (126) keeps the label's unit index; ON_IOERROR, NULL (127) drops it.
template <class P, uint32_t OP>
int h_on_ioerror(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    if (m.frame) {
        if constexpr (OP == OP_ON_IOERROR) {
            s_unit_view v;
            if (m.unit) machine_hooks.unit_view(m.unit, v);
            const int64_t here = v.code ? ip - v.code : 0;
            m.frame->flags |= FRAME_ON_IOERROR;
            m.frame->ioerror_target = int32_t(here + ip[2].target());
        } else {
            m.frame->flags &= ~uint32_t(FRAME_ON_IOERROR);
            m.frame->ioerror_target = 0;
        }
    }
    return loop_detail::go<OP>(m, ip, false);
}

template <class P, uint32_t OP>
constexpr instr_handler group_handler_loops() {
    if constexpr (OP == OP_FOR_INIT || OP == OP_FOR_INIT_STEP) return &h_for_start<P, OP>;
    else if constexpr (OP == OP_FOR_NEXT || OP == OP_FOR_NEXT_STEP) return &h_for_next<P, OP>;
    else if constexpr (OP == OP_FOREACH_INIT) return &h_foreach_start<P, OP>;
    else if constexpr (OP == OP_FOREACH_NEXT || OP == OP_FOREACH_NEXT_KEY) return &h_foreach_next<P, OP>;
    else if constexpr (OP == OP_FOR_CHECK) return &h_for_check<P, OP>;
    else if constexpr (OP == OP_POUNDPOUND || OP == OP_POUND) return &h_matrix_product<P, OP>;
    else if constexpr (OP == OP_CONCAT) return &h_concatenation<P, OP>;
    else if constexpr (OP == OP_RANGE_ARRAY) return &h_range_constructor<P, OP>;
    else if constexpr (OP == OP_DEREF) return &h_dereference<P, OP>;
    else if constexpr (OP == OP_LAMBDA || OP == OP_LAMBDAP) return &h_lambda<P, OP>;
    else if constexpr (OP == OP_CASE_TEST) return &h_case_test<P, OP>;
    else if constexpr (OP == OP_RELEASE) return &h_release<P, OP>;
    else if constexpr (OP == OP_END) return &h_end_of_run<P, OP>;
    else if constexpr (OP == OP_OPTION) return &h_frame_options<P, OP>;
    else if constexpr (OP == OP_NO_CASE) return &h_no_case<P, OP>;
    else if constexpr (OP == OP_ON_IOERROR || OP == OP_ON_IOERROR_NULL) return &h_on_ioerror<P, OP>;
    else return nullptr;
}

}  // namespace tl
