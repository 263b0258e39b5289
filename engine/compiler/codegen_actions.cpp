// The code-generation operations the grammar's actions call. Until the code generator fills
// them in, each one records its call in the compiler's action trace (when one is set), so the
// order of the actions can be checked.
#include "compiler/compiler.h"

#include <cstdio>

namespace tl {

void c_compiler::trace(const char* action, const char* arg) {
    if (!action_trace) return;
    if (!action_trace->empty()) *action_trace += ' ';
    *action_trace += action;
    if (arg) {
        *action_trace += '(';
        *action_trace += arg;
        *action_trace += ')';
    }
}

void c_compiler::trace_number(const char* action, int64_t n) {
    if (!action_trace) return;
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(n));
    trace(action, text);
}

#define TL_TRACE_PLAIN(name) \
    void c_compiler::name() { trace(#name); }
#define TL_TRACE_NAME(name) \
    void c_compiler::name(const char* text) { trace(#name, text); }
#define TL_TRACE_NUMBER(name) \
    void c_compiler::name(int32_t n) { trace_number(#name, n); }

TL_TRACE_PLAIN(end_unit)
TL_TRACE_PLAIN(refresh_main)
TL_TRACE_PLAIN(statement_start)
TL_TRACE_PLAIN(same_line_start)
TL_TRACE_NUMBER(begin_routine)
TL_TRACE_PLAIN(define_keywords)
TL_TRACE_NAME(positional_parameter)
TL_TRACE_NAME(push_name)
TL_TRACE_PLAIN(compile_opt)
TL_TRACE_PLAIN(forward_function)
TL_TRACE_PLAIN(common_block)
TL_TRACE_NAME(label_instruction)
TL_TRACE_NAME(goto_label)
TL_TRACE_NAME(on_ioerror)

TL_TRACE_NUMBER(set_assign_operator)
TL_TRACE_PLAIN(push_assign_target)
TL_TRACE_NUMBER(incdec_statement)

TL_TRACE_NUMBER(push_end_kind)
TL_TRACE_NUMBER(push_end_kind_else_or)
TL_TRACE_PLAIN(pop_end_kind)
TL_TRACE_NUMBER(seen_end)
TL_TRACE_PLAIN(check_end_kind)
TL_TRACE_PLAIN(for_begin)
TL_TRACE_PLAIN(for_step_begin)
TL_TRACE_PLAIN(end_for)
TL_TRACE_PLAIN(foreach_begin)
TL_TRACE_PLAIN(foreach_key_begin)
TL_TRACE_PLAIN(end_foreach)
TL_TRACE_PLAIN(begin_if)
TL_TRACE_PLAIN(else_label)
TL_TRACE_PLAIN(begin_else)
TL_TRACE_PLAIN(end_else_label)
TL_TRACE_PLAIN(while_begin)
TL_TRACE_PLAIN(while_test)
TL_TRACE_PLAIN(end_while)
TL_TRACE_PLAIN(repeat_begin)
TL_TRACE_PLAIN(repeat_until_label)
TL_TRACE_PLAIN(end_repeat)
TL_TRACE_PLAIN(case_begin)
TL_TRACE_PLAIN(switch_begin)
TL_TRACE_PLAIN(case_item_test)
TL_TRACE_PLAIN(end_case_item)
TL_TRACE_PLAIN(begin_case_else)
TL_TRACE_PLAIN(end_case)
TL_TRACE_PLAIN(end_switch)

TL_TRACE_NAME(procedure_call_kind)
TL_TRACE_PLAIN(push_pro_method_call)
TL_TRACE_PLAIN(push_func_method_call)
TL_TRACE_PLAIN(argument_positional)
TL_TRACE_NAME(keyword_entry)
TL_TRACE_NAME(keyword_flag)

TL_TRACE_NAME(variable_operand)
TL_TRACE_PLAIN(push_null)
TL_TRACE_NUMBER(infix_op)
TL_TRACE_NUMBER(unary_op)
TL_TRACE_NUMBER(incdec_expression)
TL_TRACE_PLAIN(begin_log_and)
TL_TRACE_PLAIN(end_log_and)
TL_TRACE_PLAIN(begin_log_or)
TL_TRACE_PLAIN(end_log_or)
TL_TRACE_PLAIN(conditional_middle)
TL_TRACE_PLAIN(end_conditional)
TL_TRACE_PLAIN(dereference)
TL_TRACE_NAME(field_tag)
TL_TRACE_PLAIN(field_value)
TL_TRACE_NAME(inherits_record)
TL_TRACE_NAME(named_struct_instance)
TL_TRACE_NAME(sysvar_read)
TL_TRACE_NAME(tagsel_name)
TL_TRACE_NAME(tagsel_tag)
TL_TRACE_NAME(tagsel_method)
TL_TRACE_PLAIN(finish_tagsel)
TL_TRACE_PLAIN(add_tag_expr_group)
TL_TRACE_PLAIN(paren_group)
TL_TRACE_NUMBER(subscript_entry)

#undef TL_TRACE_PLAIN
#undef TL_TRACE_NAME
#undef TL_TRACE_NUMBER

// Operations that close a list also record its count.
void c_compiler::emit_call() { trace_number("emit_call", arg_count); }
void c_compiler::array_concat() { trace_number("array_concat", arg_count); }
void c_compiler::array_range() { trace_number("array_range", arg_count); }
void c_compiler::add_subscript_group() { trace_number("add_subscript_group", arg_count); }
void c_compiler::subscript_or_call() { trace_number("subscript_or_call", arg_count); }
void c_compiler::make_struct(const char* name) {
    if (name)
        trace("make_struct", name);
    else
        trace_number("make_struct_anonymous", arg_count);
}

void c_compiler::keyword_parameter(const char* keyword, const char* name) {
    std::string text = keyword;
    text += '=';
    text += name;
    trace("keyword_parameter", text.c_str());
}

void c_compiler::assign(bool value_wanted) { trace(value_wanted ? "assign_value" : "assign"); }

void c_compiler::push_constant(uint64_t operand) {
    char text[32];
    std::snprintf(text, sizeof text, "%u:%u", unsigned(operand >> 32), unsigned(operand & 0xffffffffu));
    trace("push_constant", text);
}

void c_compiler::lambda(int32_t kind, const char* body) {
    trace(kind == ROUTINE_PROCEDURE ? "lambdap" : "lambda", body);
}

bool c_compiler::lambda_is_variable(const char*) { return false; }

}  // namespace tl
