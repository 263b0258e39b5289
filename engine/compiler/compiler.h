// c_compiler: the scanner state, the parser's support stacks and the operations the grammar's
// actions call. The scanner base holds the buffer machinery; the rules live in lexer.ll, the
// grammar in parser.yy.
#pragma once

#if !defined(yyFlexLexerOnce)
#undef yyFlexLexer
#define yyFlexLexer tlFlexLexer
#include <FlexLexer.h>
#endif

#include "compiler/input_source.h"
#include "compiler/token_value.h"
#include "core/engine_string.h"
#include "core/vector.h"

#include <cstdint>
#include <string>

namespace tl {

class c_data;

// Token codes the driver and the tests need by number (the parser's tables hold the rest).
enum e_fixed_token : int32_t {
    TOKEN_LINE_END = 10,
    TOKEN_CONST = 303,
    TOKEN_EMIT = 306,
    TOKEN_EOF = 307,
    TOKEN_NAME = 329,
    TOKEN_COMMAND = 338,
    TOKEN_MODULE = 339,
};

enum e_routine_kind : int32_t {
    ROUTINE_PROCEDURE = 1,
    ROUTINE_FUNCTION = 2,
};

// Words that may close a block.
enum e_end_kind : int32_t {
    END_ANY = 0,
    END_IF,
    END_ELSE,
    END_FOR,
    END_FOREACH,
    END_REP,
    END_CASE,
    END_WHILE,
    END_SWITCH,
};

// Compile options the scanner and parser consult.
enum e_compile_option : uint32_t {
    OPTION_DEFINT32 = 0x1,
    OPTION_STRICTARR = 0x8,
};

// Subscript modes of a parenthesised list: which forms it may hold.
enum e_subscript_mode : int32_t {
    MODE_SUBSCRIPT = 1,
    MODE_ARGUMENT = 2,
    MODE_EITHER = 3,
};

// What a postfix chain was built from before an opening parenthesis.
enum e_tagsel_kind : int32_t {
    TAGSEL_EXPRESSION = 0,  // (e), a system variable, .(e)
    TAGSEL_NAME = 1,
    TAGSEL_METHOD = 2,      // .A::B
    TAGSEL_TAG = 3,         // .name
};

// Subscript forms: *, i, a:*, a:b, a:*:s, a:b:s.
enum e_subscript_kind : int32_t {
    SUB_ALL = 0,
    SUB_INDEX = 1,
    SUB_FROM = 2,
    SUB_RANGE = 3,
    SUB_FROM_STEP = 4,
    SUB_RANGE_STEP = 5,
};

// Operand words of the fixed constants the lexer hands out (segment 1).
inline constexpr uint64_t operand_word(uint32_t segment, uint32_t slot) { return (uint64_t(segment) << 32) | slot; }
inline constexpr uint64_t FIXED_EMPTY_STRING = operand_word(1, 1);
inline constexpr uint64_t FIXED_NULL = operand_word(1, 2);
inline constexpr uint32_t LITERAL_SEGMENT = 4;

class c_compiler : public tlFlexLexer {
public:
    c_compiler();
    ~c_compiler() override;
    c_compiler(const c_compiler&) = delete;
    c_compiler& operator=(const c_compiler&) = delete;

    // ---- scanner ----
    int yylex() override;  // the pending leading token first, then scan()
    int scan();            // the rules of lexer.ll
    size_t lexer_input(char* buf, size_t max);
    void reset_scanner();  // drop the buffer, back to the initial state

    // ---- inputs ----
    // Takes ownership of file and text sources; included marks a source pushed by an @ line.
    void push_input(c_input* source, int32_t file_mode, bool included = false);
    void pop_input();
    void pop_input_if_any();
    c_input* current_input() const { return input_; }
    // Where an @ line's file is found: the path, or empty. Replaced by the session's search.
    using batch_search_fn = bool (*)(const char* name, std::string& path);
    static batch_search_fn batch_search;

    // ---- parsing ----
    // Runs the parser over the current input with the given leading token. Returns 1 on
    // acceptance; errors leave as c_error. Afterwards the token values go back to their pool,
    // the literal constants are released and the scanner restarts.
    int32_t run_parser(int32_t leading_token);

    // ---- literal constants ----
    // A new literal cell (storage kind 4) and its operand word.
    c_data* new_literal(uint64_t& operand);
    uint64_t literal_count() const { return constants_.size; }
    c_data* literal(uint64_t index) const { return constants_[index]; }
    void release_literals();

    // ---- scanner state ----
    s_token_value* current_value = nullptr;  // value of the token just scanned
    int32_t pending_token = 0;               // leading token, handed out by yylex once
    int32_t last_token = TOKEN_LINE_END;
    bool continuation = false;
    int32_t span_start = 0;  // columns of the last match within the current line
    int32_t span_end = 0;
    uint64_t line_counter = 1;
    uint64_t statement_line = 1;
    c_string<128> string_buffer{};
    int32_t lambda_depth = 0;
    int32_t file_mode = 0;
    int32_t at_file_level = 1;
    uint32_t options = 0;  // e_compile_option bits of the unit being built
    int32_t result = 0;

    // ---- parser support ----
    void push_arg_count(int32_t start);
    void count_arg() { ++arg_count; }
    int32_t restore_arg_count();  // the finished count; the saved one comes back
    void array_begin();
    void array_separator(int32_t separator);
    void array_end();
    void choose_subscript_mode();
    void bracket_subscript_mode();
    void restore_subscript_mode();
    void subscript_form(int32_t kind);
    void keyword_form();
    void set_tagsel_kind(int32_t kind) { tagsel_kind = kind; }
    // Reserved-word checks of names used as variables and parameters.
    void check_variable_name(const s_token_value* v);
    void check_parameter_name(const s_token_value* v);
    void set_file_level(bool on) { at_file_level = on ? 1 : 0; }
    const char* method_name(const char* class_name, const char* method);
    s_token_value* make_value(int32_t code);

    int32_t arg_count = 0;
    int32_t subscript_mode = MODE_EITHER;
    int32_t separator = 0;  // 0 none, ',' or ':'
    int32_t tagsel_kind = TAGSEL_NAME;

    // ---- code generation ----
    // The operations the actions call. They consume and produce entries of the compiler's operand,
    // name and control stacks; operations that close an argument list end it with
    // restore_arg_count(). The bodies in codegen_actions.cpp record each call in action_trace
    // when it is set.
    std::string* action_trace = nullptr;

    void end_unit();
    void refresh_main();
    void statement_start();
    void same_line_start();
    void begin_routine(int32_t kind);
    void define_keywords();
    void positional_parameter(const char* name);
    void keyword_parameter(const char* keyword, const char* name);
    void push_name(const char* name);
    void compile_opt();
    void forward_function();
    void common_block();
    void label_instruction(const char* name);
    void goto_label(const char* name);
    void on_ioerror(const char* name);

    void set_assign_operator(int32_t op);
    void push_assign_target();
    void assign(bool value_wanted);
    void incdec_statement(int32_t delta);

    void push_end_kind(int32_t kind);
    void push_end_kind_else_or(int32_t kind);
    void pop_end_kind();
    void seen_end(int32_t kind);
    void check_end_kind();
    void for_begin();
    void for_step_begin();
    void end_for();
    void foreach_begin();
    void foreach_key_begin();
    void end_foreach();
    void begin_if();
    void else_label();
    void begin_else();
    void end_else_label();
    void while_begin();
    void while_test();
    void end_while();
    void repeat_begin();
    void repeat_until_label();
    void end_repeat();
    void case_begin();
    void switch_begin();
    void case_item_test();
    void end_case_item();
    void begin_case_else();
    void end_case();
    void end_switch();

    void procedure_call_kind(const char* name);
    void push_pro_method_call();
    void push_func_method_call();
    void emit_call();
    void argument_positional();
    void keyword_entry(const char* name);
    void keyword_flag(const char* name);

    void variable_operand(const char* name);
    void push_constant(uint64_t operand);
    void push_null();
    void infix_op(int32_t op);
    void unary_op(int32_t op);
    void incdec_expression(int32_t op);
    void begin_log_and();
    void end_log_and();
    void begin_log_or();
    void end_log_or();
    void conditional_middle();
    void end_conditional();
    void array_concat();
    void array_range();
    void dereference();
    void field_tag(const char* name);
    void field_value();
    void inherits_record(const char* name);
    void make_struct(const char* name);  // null name: anonymous
    void named_struct_instance(const char* name);
    void lambda(int32_t kind, const char* body);  // ROUTINE_FUNCTION for LAMBDA
    void sysvar_read(const char* name);
    void tagsel_name(const char* name);
    void tagsel_tag(const char* name);
    void tagsel_method(const char* name);
    void finish_tagsel();
    void add_tag_expr_group();
    void paren_group();
    void add_subscript_group();
    void subscript_entry(int32_t kind);
    void subscript_or_call();
    // Whether LAMBDA or LAMBDAP names a variable of the target unit (the word is then a name).
    bool lambda_is_variable(const char* word);

    // ---- rule helpers used by lexer.ll ----
    int32_t token(int32_t code);                       // a plain token
    int32_t name_token(int32_t code, const char* name, bool reserved);
    int32_t operand_token(uint64_t operand);
    int32_t word_token(const char* text, uint32_t length);  // identifiers and reserved words
    int32_t integer_literal(int32_t type, const char* digits, uint32_t length, int32_t radix);
    int32_t real_literal(int32_t type, const char* text, uint32_t length);
    int32_t string_literal();
    int32_t line_end();
    void include_line(const char* text, uint32_t length);
    int32_t end_of_input();  // 0: scanning continues in the outer source
    int32_t lambda_start(const char* text, uint32_t length);  // 0: the lambda state was entered
    int32_t lambda_end();

protected:
    int LexerInput(char* buf, int max_size) override;
    void LexerError(const char* msg) override;

private:
    struct s_input_state {
        c_input* input;
        int32_t file_mode;
        int32_t last_token;
        uint64_t line_counter;
        uint64_t statement_line;
        int32_t included;
        int32_t pad;
    };
    c_input* input_ = nullptr;
    bool input_owned_ = false;
    bool input_included_ = false;
    c_vector<s_input_state> inputs_{};
    c_vector<int32_t> saved_counts_{};
    c_vector<int32_t> saved_modes_{};
    c_vector<int32_t> saved_separators_{};
    c_vector<c_data*> constants_{};
    void trace(const char* action, const char* arg = nullptr);
    void trace_number(const char* action, int64_t n);
};

// The name of a token code as the parser's tables give it, for dumps and tests.
const char* token_name(int32_t code);

}  // namespace tl

// The parser's entry (parser.yy).
int tl_yyparse(tl::c_compiler* cc);
