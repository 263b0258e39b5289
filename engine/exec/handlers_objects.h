// Handlers of the object and structure instructions; included by instr_handlers.h only.
// Creation is 62 or 64, the INIT call, 69; destruction is 63, the CLEANUP call, 70. The work
// lives in object_instructions.cpp; these reach the operands (also those of the call between)
// and move the instruction pointer.
#pragma once

#include "exec/instr_handlers.h"
#include "exec/object_instructions.h"

#include <vector>

namespace tl {

namespace objects_detail {

inline code_unit* next_instruction(const code_unit* at) {
    return const_cast<code_unit*>(at) + instruction_length(at);
}

// The call's positional and keyword operands that are temporaries are released.
template <class P>
void release_call_arguments(c_machine& m, const code_unit* call) {
    const int32_t npos = call[call_layout::counts_unit].i32(0);
    const int32_t nkw = call[call_layout::counts_unit].i32(1);
    for (int32_t i = 0; i < npos; ++i) P::at(m, call, call_layout::argument_unit(i))->undef_temp();
    for (int32_t k = 0; k < nkw; ++k) P::at(m, call, call_layout::keyword_value_unit(npos, k))->undef_temp();
}

// Item operands of a structure constructor; a few live in place, more on the heap.
class c_item_values {
public:
    explicit c_item_values(int32_t n) {
        if (n > int32_t(inline_count)) more_.resize(size_t(n));
        data_ = n > int32_t(inline_count) ? more_.data() : inline_;
    }
    c_data*& operator[](int32_t i) { return data_[i]; }
    c_data* const* data() const { return data_; }
    c_data** data() { return data_; }

private:
    static constexpr uint32_t inline_count = 16;
    c_data* inline_[inline_count] = {};
    std::vector<c_data*> more_;
    c_data** data_;
};

}  // namespace objects_detail

// 62 (class name from a value) and 64 (class name in the code): make the object and go to the
// INIT call, or past it when the class has no INIT.
template <class P, uint32_t OP>
int h_new_object(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    code_unit* call = const_cast<code_unit*>(ip) + instr_desc_table[OP].length;
    code_unit* finish = objects_detail::next_instruction(call);
    const char* name;
    if constexpr (OP == OP_NEW_OBJECT) {
        if (object_ops::is_dummy_operand(ip[2])) {
            P::at(m, finish, 4)->set_null_objref();
            m.ip = finish + instr_desc_table[OP_NEW_FINISH].length;
            return handler_continue;
        }
        name = object_ops::class_name_of(*P::at(m, ip, 2));
    } else {
        name = ip[2].name();
    }
    c_struct_desc* cls = object_ops::class_for_new_object(m, call, name);
    if (object_ops::start_object(m, call, *cls, *P::at(m, ip, 3), *P::at(m, ip, 4))) {
        m.ip = call;
        return handler_continue;
    }
    objects_detail::release_call_arguments<P>(m, call);
    P::at(m, call, instruction_length(call) - 1)->set_long(1);
    m.ip = finish;
    return handler_continue;
}

// 69: after INIT.
template <class P, uint32_t OP>
int h_new_finish(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    object_ops::finish_object(m, *P::at(m, ip, 2), *P::at(m, ip, 3), *P::at(m, ip, 4));
    m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

// 63: go to the CLEANUP call, or skip it and the 70 after it.
template <class P, uint32_t OP>
int h_destroy(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    code_unit* call = const_cast<code_unit*>(ip) + instr_desc_table[OP].length;
    code_unit* discard = objects_detail::next_instruction(call);
    code_unit* after = discard + instr_desc_table[OP_NEW_DISCARD].length;
    c_data* operand = P::at(m, ip, 2);
    c_data* object = run_detail::check_not_assoc(operand, 1);
    switch (object_ops::prepare_destroy(m, call, *object, *P::at(m, ip, 3), *P::at(m, ip, 4))) {
    case object_ops::DESTROY_CALL_CLEANUP:
        operand->undef_temp();
        m.ip = call;
        return handler_continue;
    case object_ops::DESTROY_SKIP:
        objects_detail::release_call_arguments<P>(m, call);
        break;
    case object_ops::DESTROY_ARRAY: {
        const int32_t npos = call[call_layout::counts_unit].i32(0);
        const int32_t nkw = call[call_layout::counts_unit].i32(1);
        objects_detail::c_item_values positional(npos > 0 ? npos : 1), keywords(nkw);
        positional[0] = object;
        for (int32_t i = 1; i < npos; ++i)
            positional[i] = run_detail::check_not_assoc(P::at(m, call, call_layout::argument_unit(i)), i + 1);
        for (int32_t k = 0; k < nkw; ++k)
            keywords[k] = run_detail::follow(P::at(m, call, call_layout::keyword_value_unit(npos, k)));
        object_ops::destroy_array(m, call, positional.data(), npos > 0 ? npos : 1, keywords.data(), nkw);
        objects_detail::release_call_arguments<P>(m, call);
        break;
    }
    }
    operand->undef_temp();
    m.ip = after;
    return handler_continue;
}

// 70: after CLEANUP.
template <class P, uint32_t OP>
int h_discard(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    object_ops::discard_object(m, *P::at(m, ip, 2));
    m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

// 74: {NAME}.
template <class P, uint32_t OP>
int h_struct_named(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    // Defining the structure may run code; the result cell is fetched afterwards.
    c_struct_desc* desc = object_ops::structure_for_name(m, const_cast<code_unit*>(ip));
    object_ops::zeroed_structure(*desc, *P::at(m, ip, 4));
    m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

// 75, 76, 77: structures written with their items.
template <class P, uint32_t OP>
int h_struct_build(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    code_unit* code = const_cast<code_unit*>(ip);
    if constexpr (OP == OP_STRUCT_DEFINE) object_ops::prepare_structure_define(m, code);
    const int32_t n = ip[4].i32(0) / 3;
    objects_detail::c_item_values values(n);
    for (int32_t i = 0; i < n; ++i)
        values[i] = ip[5 + 3 * i].i32(0) == 1 ? nullptr : P::at(m, ip, 5 + 3 * i + 2);
    object_ops::build_structure(m, code, values.data(), P::at(m, ip, 5 + 3 * n));
    m.ip = ip + instruction_length(ip);
    return handler_continue;
}

// The handler of an opcode this group serves; std::nullptr_t for the others.
template <class P, uint32_t OP>
constexpr auto group_handler_objects() {
    if constexpr (OP == OP_NEW_OBJECT || OP == OP_NEW_OBJECT_NAMED) return &h_new_object<P, OP>;
    else if constexpr (OP == OP_NEW_FINISH) return &h_new_finish<P, OP>;
    else if constexpr (OP == OP_DESTROY) return &h_destroy<P, OP>;
    else if constexpr (OP == OP_NEW_DISCARD) return &h_discard<P, OP>;
    else if constexpr (OP == OP_STRUCT_NAMED) return &h_struct_named<P, OP>;
    else if constexpr (OP >= OP_STRUCT_DEFINE && OP <= OP_STRUCT_ANON) return &h_struct_build<P, OP>;
    else return nullptr;
}

}  // namespace tl
