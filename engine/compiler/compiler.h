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
#include "compiler/program_units.h"
#include "compiler/token_value.h"
#include "core/engine_string.h"
#include "core/name_map.h"
#include "core/vector.h"
#include "compiler/code_unit.h"

#include <cstdint>
#include <string>
#include <vector>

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

// Expected and seen end kinds of blocks; the names are those printed in warnings.
enum e_end_kind : int32_t {
    END_NONE = 0,
    END_ANY = 1,  // plain END
    END_FOR = 2,
    END_FOREACH = 3,
    END_IF = 4,
    END_ELSE = 5,
    END_REP = 6,
    END_WHILE = 7,
    END_CASE = 8,
    END_SWITCH = 9,
    END_ELSE_OR_CASE = 10,
    END_ELSE_OR_SWITCH = 11,
};
const char* end_kind_name(int32_t kind);

// COMPILE_OPT flags of a unit.
enum e_compile_option : uint32_t {
    OPTION_DEFINT32 = 0x1,
    OPTION_HIDDEN = 0x2,
    OPTION_LOGICAL_PREDICATE = 0x4,
    OPTION_STRICTARR = 0x10,
    OPTION_STRICTARRSUBS = 0x20,
    OPTION_VUV2 = 0x11,
};

// States of a temporary.
enum e_temp_state : int32_t {
    TEMP_PLAIN = 0,
    TEMP_DEREF = 1,      // the reference a dereference produced (assignable)
    TEMP_SUBSCRIPT = 2,  // a pending subscript chain
    TEMP_SYSVAR = 3,     // a system-variable reference
    TEMP_ARRAY = 4,      // the result of an array constructor
    TEMP_BOUND_REF = 5,  // a conditional's result: may be a reference to a variable (not assignable)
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
    // Drops the sources pushed by @ lines, back to the input they were included from.
    void pop_included_inputs();
    c_input* current_input() const { return input_; }
    // A line of the current input is done with, read by the scanner or not: the line counter
    // moves on to the next one.
    void count_line();
    // In command input the command's last line is counted only once its compilation is over:
    // until then reports name it, and after an error the rest of it is dropped but still counts.
    void end_command_line();
    // Where an @ line's file is found: the path, or empty. Replaced by the session's search.
    using batch_search_fn = bool (*)(const char* name, std::string& path);
    static batch_search_fn batch_search;

    // ---- parsing ----
    // Runs the parser over the current input with the given leading token. Returns 1 on
    // acceptance; errors leave as c_error. Afterwards the token values go back to their pool,
    // the literal constants are released and the scanner restarts; the columns of the token an
    // error stopped at stay in error_span_start/error_span_end (0 after an accepted parse), its
    // line in error_line.
    int32_t run_parser(int32_t leading_token);
    int32_t error_span_start = 0;
    int32_t error_span_end = 0;
    uint64_t error_line = 0;  // token_line when the error left the parser, 0 when none

    // ---- literal constants ----
    // A new literal cell (storage kind 4) and its operand word.
    c_data* new_literal(uint64_t& operand);
    uint64_t literal_count() const { return constants_.size; }
    // The literal of a segment-4 slot (slot 0 is the unit's undefined cell).
    c_data* literal(uint64_t slot) const { return constants_[slot - 1]; }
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
    // Line of the last match: a line end is counted when it is scanned, so an error raised
    // while it is the look-ahead still belongs to the line it ends.
    uint64_t token_line = 1;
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
    // restore_arg_count(). Each also records its call in action_trace when one is set, so the
    // order of the actions can be checked.
    std::string* action_trace = nullptr;

    // Units the code goes to. The session installs its own $MAIN$ and $NULL$; until then the
    // compiler's private ones stand in.
    c_exec* target = nullptr;             // command, $NULL$ or a routine
    c_exec* owner = nullptr;              // whose variable table receives new names
    c_module* current_routine = nullptr;  // routine being compiled, $MAIN$ or none
    // The routine being compiled has slot 0 ($NULL$): a built-in holds its name, nothing calls it.
    bool current_routine_hidden = false;
    c_module* main_unit = nullptr;
    c_module* null_unit = nullptr;
    uint32_t added_variables = 0;     // names added to the owner in this compilation
    uint32_t command_options = 0;     // COMPILE_OPT flags remembered from command to command
    int64_t overload_generation = 0;  // raised by each compiled operator-overload method
    int32_t main_ended = 0;           // a file's main-level block has ended
    int32_t variables_to_main = 0;    // file compilation: the owner returns to $MAIN$ after a unit
    int32_t requested_kind = 0;       // requested routine (driver): 1 procedure, 2 function
    const char* requested_name = nullptr;
    int32_t requested_done = 0;
    // Set when a call statement parsed whole and its code could not be made (too few arguments
    // and the like), unless the called name is also a variable: the line is a statement, so an
    // implied PRINT of it must not replace its error. Cleared when such a call compiles.
    bool call_statement_failed = false;
    // Called by end_unit once a unit's code, constants and temporary counts are in the unit: the
    // driver installs cells, links and reports. Null: nothing more happens.
    void (*unit_finished)(c_compiler& compiler, c_exec& unit, bool routine) = nullptr;

    // Raised to end a compilation early: 1 after the requested routine, 0 for a silent stop.
    enum e_target : int32_t {
        TARGET_SILENT = 0,
        TARGET_DONE = 1,
    };
    // A warning through the executor: input name, ", line ", line number, ": " and the text.
    void warn_at(const char* text);

    // Starts a compilation afresh: stacks, tables and the code of the unit being built.
    void reset();
    // Empties the code, labels, temporaries and constants of the unit being built.
    void clear_unit_code();
    const c_vector<code_unit>& code() const { return code_; }
    uint32_t temp_count() const { return uint32_t(temps_.size); }
    uint32_t hidden_count() const { return hidden_count_; }
    // Moves the literal constants and the temporary counts into the unit's cells (the compiler's
    // list is empty afterwards).
    void take_constants(c_exec& into);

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
    void function_call_kind(const char* name);
    void push_pro_method_call();
    void push_func_method_call();
    // CLASS::METHOD(value, ...): the method on its first argument, found from that class.
    void push_static_method_call();
    void emit_call();
    void emit_call_statement();  // the call of a procedure call statement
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
    // Whether NAME(...) in the undecided mode is a call: not a variable, and a known function or
    // a routine file on the path.
    bool is_function_name(const char* name);

    // The operand word of a name in the variable owner (a new name gets the next slot).
    uint64_t variable_word(const char* name);
    // Temporaries: a segment-5 slot (state 0, 2, 3 or 4 set by the caller), a segment-6 slot.
    uint64_t new_temp();
    uint64_t new_hidden_temp();
    uint64_t new_subscript_temp(uint64_t base);
    uint64_t new_sysvar_temp(const char* name);
    void release_operand(uint64_t operand);
    void release_hidden(uint64_t operand);
    // A pending subscript read into its own temporary; other operands are returned unchanged.
    uint64_t emit_subscript(uint64_t operand);
    // Rewrites a just-emitted comparison into a compare-and-branch to the label when it is false.
    bool fuse_compare_branch(uint64_t condition, uint32_t label);
    void fix_sizes();
    void add_implicit_return();
    // The final pass: the finished code, labels resolved, into the unit's code vector.
    void resolve_labels(c_exec& unit);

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
        int32_t line_open;
    };
    c_input* input_ = nullptr;
    bool input_owned_ = false;
    bool input_included_ = false;
    bool line_open_ = false;  // the scanner was handed part of a line it has not counted
    c_vector<s_input_state> inputs_{};
    c_vector<int32_t> saved_counts_{};
    c_vector<int32_t> saved_modes_{};
    c_vector<int32_t> saved_separators_{};
    c_vector<c_data*> constants_{};
    void trace(const char* action, const char* arg = nullptr);
    void trace_number(const char* action, int64_t n);

    // ---- code generation state ----
    struct s_chain;
    struct s_chain_step {
        int32_t kind;          // step kind: subscripts, tag, tag expression, marker, method arguments
        int32_t first_word;    // its descriptor words
        int32_t word_count;
        int32_t first_operand;
        int32_t operand_count;
        int32_t subscripts;    // subscript and method steps: number of subscripts
        const char* name;      // tag steps
    };
    struct s_temp {
        int32_t state;   // e_temp_state
        int32_t in_use;
        int32_t level;   // array constructor: nesting level
        int32_t fetched; // a SCOPE_VARFETCH result: a reference its parenthesised form stores through
        uint64_t position;  // array constructor: its instruction
        uint64_t held;      // array constructor of one element: that element
        const char* sysvar;
        s_chain* chain;
    };
    struct s_arg_entry {
        int32_t kind;  // 0-5 subscript kinds (1 also positional), 6 keyword
        int32_t pad;
        const char* name;
    };
    struct s_call_record {
        int32_t kind;   // call opcode or special kind
        int32_t index;  // routine-table index
        int32_t min_args;
        int32_t max_args;
        const char* name;    // routine or method name
        uint64_t extra;      // class-name operand (64), prefix word
    };
    struct s_loop {
        uint64_t variable;  // FOR variable (0 for other loops)
        uint64_t hidden[2]; // FOR limit and step
        uint64_t state;     // FOREACH: expression and iteration temporary
        uint64_t value;
        uint32_t top, exit, next;
        int32_t has_next;
        int32_t kind;       // 0 loop, 1 CASE, 2 SWITCH
        int32_t else_seen;
        uint64_t selector;
        int32_t copied;     // CASE: selector copied; FOREACH: collection held in a hidden cell
        uint32_t body;      // SWITCH: label of the next item's body
    };
    struct s_assign_target {
        uint64_t target;
        int32_t op;
        int32_t pad;
    };
    struct s_field {
        int32_t kind;  // 0 value, 1 INHERITS, 2 tag
        int32_t pad;
        const char* name;
        uint64_t value;
    };
    struct s_pending_name {
        int32_t kind;  // e_tagsel_kind
        int32_t pad;
        const char* name;
    };
    struct s_keyword_param {
        const char* keyword;
        const char* name;
    };

    c_vector<code_unit> code_{};
    c_vector<uint64_t> operand_stack_{};
    c_vector<const char*> name_stack_{};
    c_vector<s_temp> temps_{};
    c_vector<uint32_t> free_temps_{};
    uint32_t hidden_count_ = 0;
    c_vector<uint32_t> free_hidden_{};
    c_vector<s_arg_entry> arg_entries_{};
    c_vector<s_call_record> calls_{};
    c_vector<s_loop> loops_{};
    c_vector<uint64_t> for_variables_{};
    c_vector<s_assign_target> assign_targets_{};
    c_vector<s_field> fields_{};
    c_vector<s_pending_name> pending_names_{};
    c_vector<s_keyword_param> keyword_params_{};
    c_vector<uint32_t> label_stack_{};
    c_vector<uint64_t> value_stack_{};  // results of ?: under construction
    c_vector<int32_t> end_kinds_{};
    c_vector<s_chain*> chains_{};       // every chain record made, for the pool
    c_vector<s_chain*> free_chains_{};
    // Chains whose possible method call is still to be made: before the next instruction, unless
    // the chain turns out to be a store target first.
    c_vector<uint64_t> pending_calls_{};
    bool flushing_calls_ = false;
    c_name_index<uint32_t> user_labels_{};
    uint32_t user_label_count_ = 0;
    uint32_t label_counter_ = 0x80000000u;
    int32_t pending_assign_op_ = 35;
    int32_t seen_end_ = END_ANY;
    uint32_t pending_else_label_ = 0;
    uint64_t last_position_ = 0;   // header of the last instruction
    uint32_t last_opcode_ = 143;   // OP_NOP: none
    int64_t last_return_ = -1;     // position after the last explicit RETURN
    c_module* own_main_ = nullptr;
    c_module* own_null_ = nullptr;

    // Emission.
    uint64_t begin_instruction(uint32_t opcode, uint32_t flag = 0);
    void put_operand(uint64_t operand);
    void put_int(int32_t w0, int32_t w1 = 0);
    void put_halves(uint64_t first, uint64_t second);
    void put_name(const char* name, uint64_t first = 0);
    void end_instruction(uint64_t header);
    void remove_last_instruction();
    uint32_t new_label();
    void place_label(uint32_t label);
    void emit_jump(uint32_t label, uint32_t flag = 0);
    uint32_t user_label(const char* name);
    void emit_move(uint32_t opcode, uint64_t from, uint64_t to);
    void emit_statement_start();
    void take_code(c_exec& from, c_module& to);
    // Conditions: the fused branch or [41][c][label].
    void branch_if_false(uint32_t label);

    // Operand stack.
    void push_operand(uint64_t operand) { operand_stack_.push_back(operand); }
    uint64_t pop_operand();
    uint64_t pop_value();  // popped and materialised
    s_temp* temp_of(uint64_t operand);
    int32_t temp_state(uint64_t operand);
    // A temporary carrying a reference: a dereference's, a system variable's, a conditional's or
    // a SCOPE_VARFETCH call's.
    bool holds_reference(uint64_t operand) {
        const int32_t state = temp_state(operand);
        if (state == TEMP_DEREF || state == TEMP_SYSVAR || state == TEMP_BOUND_REF) return true;
        const s_temp* t = state < 0 ? nullptr : temp_of(operand);
        return t && t->fetched;
    }

    // Chains.
    s_chain* acquire_chain();
    void release_chains();
    s_chain* chain_of(uint64_t operand);
    uint64_t chain_for(uint64_t base);
    void add_subscript_step(uint64_t& base, int32_t step_kind, const s_arg_entry* entries, uint32_t n,
                            const uint64_t* operands, uint32_t operand_count);
    void add_tag_step(uint64_t& base, const char* name);
    void write_chain(uint64_t target, uint64_t value, int32_t inner, uint64_t result);
    void flush_pending_calls();
    void drop_pending_call(uint64_t operand);
    void emit_chain_general(uint32_t opcode, const s_chain& c, uint32_t first_step, uint32_t end_step,
                            uint64_t base, uint64_t result_or_null, int32_t inner, uint64_t last);
    void emit_chain_single(uint32_t read_opcode, bool write, const s_chain& c, const s_chain_step& s,
                           uint64_t base, uint64_t last);
    static uint32_t specific_opcode(const s_chain& c, const s_chain_step& s);
    s_pending_name pop_pending_name();
    void pop_entry_operands(uint32_t n, std::vector<s_arg_entry>& entries, std::vector<uint64_t>& operands);
    void subscript_group(uint32_t n, int32_t step_kind);
    void begin_logic(bool is_and);
    void end_logic(bool is_and);

    // Calls.
    void emit_call_n(uint32_t n);
    void emit_call_part(int32_t kind, int32_t index, const uint64_t* positional, uint32_t npos,
                        const char* const* keyword_names, const uint64_t* keyword_values, uint32_t nkw,
                        uint64_t result);
    void emit_special_or_call(const s_call_record& call, std::vector<uint64_t>& positional,
                              std::vector<const char*>& names, std::vector<uint64_t>& values);
    void prepare_arguments(std::vector<uint64_t>& args, std::vector<uint64_t>& checks);
    void finish_arguments(const std::vector<uint64_t>& checks);
    void push_call(int32_t kind, int32_t index, const char* name, int32_t min_args = 0, int32_t max_args = -1);
    void method_call_on_top(const char* method, uint32_t n);
    bool is_for_variable(uint64_t operand) const;
    s_loop* innermost_loop() { return loops_.size ? &loops_.back() : nullptr; }
    // Before a RETURN: the hidden cells of the FOREACH loops it leaves give up what they hold.
    void release_open_foreach_cells();

    // Statements.
    void push_loop(uint32_t top, uint32_t exit, uint32_t next, bool has_next);
    void for_loop_begin(bool with_step);
    void foreach_loop_begin(bool with_key);
    void selector_begin(int32_t kind);
    void selector_end();
    int32_t routine_positional_ = 0;
    int32_t routine_method_ = 0;
    // The signature of the routine being compiled. It reaches the routine with its body at the
    // routine's END, so a compilation that fails leaves the routine the signature its code was
    // compiled for.
    struct s_routine_header {
        bool pending = false;
        uint32_t call_kind = 0;
        uint32_t positional_count = 0;
        uint32_t keyword_count = 0;
        uint32_t extra_kind = 0;
        uint32_t extra_index = 0;
        bool method = false;
        bool is_static = false;
        c_vector<const char*> keywords{};
    };
    s_routine_header header_{};
    void install_header(c_module& routine);
    // The kind of the routine being compiled: its header's while one is pending.
    uint32_t routine_kind() const {
        return header_.pending ? header_.call_kind : current_routine ? current_routine->call_kind : 0;
    }
public:
    // Called at a routine header when names were added to $MAIN$ (the driver gives them cells).
    void (*flush_main)(c_compiler& compiler) = nullptr;
private:

    // The code generator's state is made and released with the compiler through this member,
    // declared last so that it comes after (and goes before) everything it touches.
    void init_codegen();
    void release_codegen();
    struct s_codegen_guard {
        c_compiler* cc;
        explicit s_codegen_guard(c_compiler* c) : cc(c) { cc->init_codegen(); }
        ~s_codegen_guard() { cc->release_codegen(); }
        s_codegen_guard(const s_codegen_guard&) = delete;
        s_codegen_guard& operator=(const s_codegen_guard&) = delete;
    };
    s_codegen_guard codegen_guard_{this};
};

// Attribute names of values that are no structures: 1 DIM, 2 LENGTH, 3 NDIM, 4 TNAME,
// 5 TYPECODE, 6 TYPENAME, else 0.
int32_t variable_attribute_code(const char* name);

// The name of a token code as the parser's tables give it, for dumps and tests.
const char* token_name(int32_t code);

}  // namespace tl

// The parser's entry (parser.yy).
int tl_yyparse(tl::c_compiler* cc);
