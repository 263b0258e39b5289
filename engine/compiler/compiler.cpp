/*
 * Feeds the grammar: it keeps the stack of inputs with their line counters, makes the token values
 * and literal cells the scanner rules ask for, and saves the counts and modes that nested lists
 * need. run_parser frames each parse: yylex hands out the leading token once and then scans, and
 * on success or error the same clean-up readies the scanner and parser state for the next run.
 * Line numbers carry the source id in their upper 32 bits, as operand words carry their segment.
 * Errors leave as exceptions, so the saved stacks may be unbalanced until that clean-up.
 */
#include "compiler/compiler.h"

#include "compiler/parser.tab.h"
#include "compiler/reserved_words.h"
#include "convert/literal_number.h"
#include "core/char_tables.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/symbol_table.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace tl {

namespace {

// Default search for @ lines: the name itself, with ".pro" appended when it lacks it.
bool plain_batch_search(const char* name, std::string& path) {
    path = name;
    size_t n = path.size();
    // The length test keeps n - 4 from wrapping below zero. The comparison is case-sensitive:
    // "setup" becomes "setup.pro", "setup.pro" is kept, and "A.PRO" becomes "A.PRO.pro".
    if (n < 4 || path.compare(n - 4, 4, ".pro") != 0) path += ".pro";
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return true;
    }
    // A failed search must leave the path empty, not holding the name that was tried.
    path.clear();
    return false;
}

// Segment 1 slots indexed by the digit: a plain 2 is slot 18 as INT and slot 19 as LONG.
constexpr uint64_t fixed_int_slots[3] = {4, 9, 18};
constexpr uint64_t fixed_long_slots[3] = {5, 11, 19};

}  // namespace

c_compiler::batch_search_fn c_compiler::batch_search = plain_batch_search;

c_compiler::c_compiler() : tlFlexLexer(nullptr, nullptr) {}

c_compiler::~c_compiler() {
    while (inputs_.size) pop_input();
    // Popping deletes each source above the bottom one, which is left for this line. Interactive
    // input is not owned, so it is not deleted here or in pop_input.
    if (input_ && input_->kind != INPUT_INTERACTIVE) delete input_;
    input_ = nullptr;
    // Must come before constants_.release(), which gives up the list through which the cells are
    // found.
    release_literals();
    constants_.release();
    inputs_.release();
    saved_counts_.release();
    saved_modes_.release();
    saved_separators_.release();
    string_buffer.release();
}

// ---- inputs ----

void c_compiler::push_input(c_input* source, int32_t mode, bool included) {
    // Saves the outer source's state, so it has to run before the fields below are overwritten.
    inputs_.push_back(s_input_state{input_, file_mode, last_token, line_counter, statement_line,
                                    input_included_ ? 1 : 0, line_open_ ? 1 : 0});
    input_ = source;
    input_included_ = included;
    line_open_ = false;
    file_mode = mode;
    // The new source starts as if just after a line end, so empty lines at its top yield no token
    // in line_end.
    last_token = TOKEN_LINE_END;
    line_counter = statement_line = token_line = (uint64_t(source ? source->source_id : 0) << 32) + 1;
}

void c_compiler::pop_input() {
    if (inputs_.size == 0) return;
    if (input_ && input_->kind != INPUT_INTERACTIVE) delete input_;
    // A copy, because the entry is dropped from the stack on the next line. token_line is not
    // saved and takes the restored line counter.
    const s_input_state saved = inputs_.back();
    --inputs_.size;
    input_ = saved.input;
    input_included_ = saved.included != 0;
    line_open_ = saved.line_open != 0;
    file_mode = saved.file_mode;
    last_token = saved.last_token;
    line_counter = token_line = saved.line_counter;
    statement_line = saved.statement_line;
}

void c_compiler::pop_input_if_any() {
    if (inputs_.size) pop_input();
}

// Each pop restores the outer source's included flag, which ends the loop at the first source not
// pushed by an @ line. If a file includes B and B includes C, two pops return to the file.
void c_compiler::pop_included_inputs() {
    while (input_included_ && inputs_.size) pop_input();
}

void c_compiler::count_line() {
    line_open_ = false;
    ++line_counter;
    if (!continuation) statement_line = line_counter;
}

// count_line clears line_open_, so a second call, or a call before any text was read, counts
// nothing.
void c_compiler::end_command_line() {
    if (file_mode == 0 && line_open_) count_line();
}

// ---- scanner hooks ----

int c_compiler::yylex() {
    if (pending_token) {
        // The leading token leaves the last-token code alone: leading empty lines give no line end.
        int32_t t = pending_token;
        pending_token = 0;
        current_value = make_value(t);
        return t;
    }
    return scan();
}

size_t c_compiler::lexer_input(char* buf, size_t max) {
    if (!input_) return 0;
    bool new_line = false;
    size_t n = input_->lexer_input(buf, max, new_line);
    // Columns are relative to the current line, so they restart when the source begins a new one.
    if (new_line) span_start = span_end = 0;
    if (n) line_open_ = true;
    return n;
}

// Zero tells the scanner that input has ended. The test keeps a negative size from turning into a
// huge size_t.
int c_compiler::LexerInput(char* buf, int max_size) {
    return max_size > 0 ? int(lexer_input(buf, size_t(max_size))) : 0;
}

// Replaces the base scanner's handler, which prints the message and exits the process.
void c_compiler::LexerError(const char* msg) { raise_error_text(E_INTERN, msg); }

// ---- token values ----

s_token_value* c_compiler::make_value(int32_t code) {
    // The value belongs to the pool and run_parser releases it with the rest, so no pointer to it
    // may be kept past the parse. The name and operand fields count only with the kind that sets
    // them.
    s_token_value* v = token_value_pool.acquire();
    v->code = code;
    v->kind = VALUE_PLAIN;
    v->line = statement_line;
    return v;
}

int32_t c_compiler::token(int32_t code) {
    current_value = make_value(code);
    last_token = code;
    // The first token on a continued line completes the continuation, so the next line end is a
    // real one again.
    continuation = false;
    return code;
}

int32_t c_compiler::name_token(int32_t code, const char* name, bool reserved) {
    // Comes first because it replaces current_value, which the lines below fill in.
    token(code);
    current_value->kind = VALUE_NAME;
    current_value->reserved = reserved ? 1 : 0;
    current_value->name = name;
    return code;
}

int32_t c_compiler::operand_token(uint64_t operand) {
    token(TOK_CONST);
    current_value->kind = VALUE_OPERAND;
    current_value->operand = operand;
    return TOK_CONST;
}

int32_t c_compiler::word_token(const char* text, uint32_t length) {
    const char* name = global_symbols->intern(text, length, true);
    int32_t code = reserved_word_token(name, length);
    if (code == 0) return name_token(TOK_NAME, name, false);
    if (code == TOK_BIT_NOT) return name_token(code, name, false);  // NOT has no context rule
    // After ( . / a reserved word is a tag, method or keyword name; after , { too, but INHERITS.
    if (last_token > 0 && last_token < 256) {
        uint32_t cls = char_class(last_token);
        // The reserved mark travels with the name: after a '.', COMMON is accepted as a tag, but
        // check_variable_name raises if such a name is used as a variable.
        if ((cls & CHAR_NAME_AFTER) || ((cls & CHAR_NAME_AFTER_LIST) && code != TOK_INHERITS))
            return name_token(TOK_NAME, name, true);
    }
    // Gives these three words separate codes at file level, so the grammar can tell them from the
    // same words inside a routine. at_file_level is also 1 when a command starts, so the file_mode
    // test is what excludes command input.
    if (file_mode && at_file_level) {
        if (code == TOK_COMMON) code = TOK_COMMON2;
        else if (code == TOK_COMPILE_OPT) code = TOK_COMPILE_OPT2;
        else if (code == TOK_FORWARD_FUNCTION) code = TOK_FORWARD_FUNCTION2;
    }
    return name_token(code, name, false);
}

// ---- literals ----

c_data* c_compiler::new_literal(uint64_t& operand) {
    auto* cell = new (mem_alloc<c_data>(1)) c_data();
    cell->set_storage_kind(STORAGE_LITERAL);
    try {
        // Once pushed, the cell belongs to the list. If the push throws, nothing else holds it,
        // hence the free below.
        constants_.push_back(cell);
    } catch (...) {
        mem_free(cell);
        throw;
    }
    // Taken after the push, so the first literal is slot 1, and literal(1) reads constants_[0].
    operand = operand_word(LITERAL_SEGMENT, uint32_t(constants_.size));  // cell 0 stays undefined
    return cell;
}

void c_compiler::release_literals() {
    for (c_data* cell : constants_) {
        // The cell drops its value before its memory is returned.
        cell->undef();
        mem_free(cell);
    }
    constants_.size = 0;
}

int32_t c_compiler::integer_literal(int32_t type, const char* digits, uint32_t length, int32_t radix) {
    const bool wide = (options & OPTION_DEFINT32) != 0;
    // These digits share fixed cells, so common small numbers add no literal to the unit. An
    // unmarked 2 gives LONG under DEFINT32 and INT otherwise; other types, and longer spellings
    // such as 02, get a new cell.
    if (length == 1 && digits[0] >= '0' && digits[0] <= '2') {
        int d = digits[0] - '0';
        bool is_long = type == LONG || (type == LITERAL_INTEGER && wide);
        bool is_int = type == INT || (type == LITERAL_INTEGER && !wide);
        if (is_long) return operand_token(operand_word(1, uint32_t(fixed_long_slots[d])));
        if (is_int) return operand_token(operand_word(1, uint32_t(fixed_int_slots[d])));
    }
    uint64_t operand = 0;
    c_data* cell = new_literal(operand);
    // An oversized reading that the type keeps (its low bits) is not an error here.
    set_literal(*cell, type, digits, length, radix, wide);
    return operand_token(operand);
}

int32_t c_compiler::real_literal(int32_t type, const char* text, uint32_t length) {
    uint64_t operand = 0;
    // The cell is already in the list, so if the conversion raises, run_parser's clean-up frees
    // it.
    c_data* cell = new_literal(operand);
    set_literal(*cell, type, text, length, 10, (options & OPTION_DEFINT32) != 0);
    return operand_token(operand);
}

int32_t c_compiler::string_literal() {
    if (string_buffer.empty()) return operand_token(FIXED_EMPTY_STRING);
    uint64_t operand = 0;
    c_data* cell = new_literal(operand);
    cell->set_string(string_buffer.text(), string_buffer.length());
    return operand_token(operand);
}

int32_t c_compiler::lambda_end() {
    const char* text = string_buffer.text();
    // The buffer starts with a marker character, 'P' for LAMBDAP, and the body follows: "Px,y"
    // gives TOK_LAMBDAP with body "x,y". The marker must be present, or length() - 1 below would
    // wrap.
    int32_t code = text[0] == 'P' ? TOK_LAMBDAP : TOK_LAMBDA;
    const char* body = global_symbols->intern(text + 1, string_buffer.length() - 1, false);
    return name_token(code, body, false);
}

// ---- line ends, include lines, end of input ----

int32_t c_compiler::line_end() {
    // A return of 0 means no token: the line is counted and the statement goes on.
    if (continuation) {
        count_line();
        return 0;
    }
    // The command's line is counted when its compilation ends (end_command_line).
    if (file_mode == 0) return token(TOK_EMIT);
    // Counted before the test below, so three line ends in a row move the counter by three yet
    // give one token.
    count_line();
    if (last_token == TOKEN_LINE_END) return 0;  // runs of empty lines give one line end
    return token(TOKEN_LINE_END);
}

void c_compiler::include_line(const char* text, uint32_t length) {
    if (file_mode == 0) raise_error_text(E_SYNTAX, "'@' outside a file");
    // Files with CR LF line ends leave the carriage return on the text, where it would become part
    // of the file name.
    if (length && text[length - 1] == '\r') --length;
    uint32_t begin = 0;
    while (begin < length && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    // The name stops at a ';' and loses the blanks before it: "  setup  ; first" gives "setup".
    // What remains may be empty, which is an error.
    uint32_t end = begin;
    while (end < length && text[end] != ';') ++end;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    if (end == begin) raise_error(E_EMPTY);
    std::string name(text + begin, end - begin);
    std::string path;
    // Raises before the line is counted or an input pushed, so a missing file leaves the input
    // stack as it was. The count must then precede push_input, which saves the counter at which
    // the outer source resumes.
    if (!batch_search(name.c_str(), path)) raise_error_text(E_NOFILE, name.c_str());
    // The @ line's own line end is consumed with it.
    count_line();
    auto* file = new c_input_file(path.c_str());
    push_input(file, 1, true);
    statement_start();
}

int32_t c_compiler::end_of_input() {
    // The mode tested is the outer source's, taken from the saved state. An included file that
    // ends inside a file hands over silently; any other end produces TOKEN_EOF.
    if (input_included_ && inputs_.size && inputs_.back().file_mode == 1) {
        pop_input();
        return 0;
    }
    token_line = line_counter;
    // A statement continued to the end has counted its last line already: the end lies on that line.
    if (continuation && !line_open_ && uint32_t(line_counter) > 1) token_line = line_counter - 1;
    return token(TOKEN_EOF);
}

// ---- parser support ----

void c_compiler::push_arg_count(int32_t start) {
    saved_counts_.push_back(arg_count);
    arg_count = start;
}

// Hands back the inner list's count while the outer one resumes: in f(a, g(b, c, d)) it returns 3
// for g, and f goes on from the count it had.
int32_t c_compiler::restore_arg_count() {
    int32_t n = arg_count;
    if (saved_counts_.size) arg_count = saved_counts_[--saved_counts_.size];
    return n;
}

void c_compiler::array_begin() {
    push_arg_count(0);
    // Each bracket has its own separator, so the ':' in [a, [1:3]] does not clash with the outer
    // ','.
    saved_separators_.push_back(separator);
    separator = 0;
}

void c_compiler::array_separator(int32_t sep) {
    // The first separator settles whether the bracket is a list or a range. In [1:2,3] the ','
    // comes after a ':' and raises "':' expected".
    if (separator == 0) {
        separator = sep;
    } else if (separator != sep) {
        raise_error_text(E_SYNTAX, sep == ',' ? "':' expected" : "',' expected");
    }
}

void c_compiler::array_end() {
    // A bracket with no separator at all holds a single element and is built as a list.
    if (separator == ':') {
        // A range has two or three parts: the bracket is missing after the third.
        if (arg_count != 2 && arg_count != 3) raise_error_text(E_SYNTAX, "']' expected");
        array_range();
    } else {
        array_concat();
    }
    // Restored only after the array operation, which runs while arg_count still belongs to this
    // bracket.
    restore_arg_count();
    if (saved_separators_.size) separator = saved_separators_[--saved_separators_.size];
}

// Decides what a '(' may hold from what stands before it: an expression can only be subscripted, a
// method only called. A name or tag allows either until its contents settle it, except under
// STRICTARR, where parentheses mean arguments. Pair each call with restore_subscript_mode, which
// takes back both the mode and the count.
void c_compiler::choose_subscript_mode() {
    const bool strict = (options & OPTION_STRICTARR) != 0;
    saved_modes_.push_back(subscript_mode);
    switch (tagsel_kind) {
    case TAGSEL_EXPRESSION:
        if (strict) raise_error_text(E_SYNTAX, "subscript with parenthesis not allowed");
        subscript_mode = MODE_SUBSCRIPT;
        break;
    case TAGSEL_METHOD: subscript_mode = MODE_ARGUMENT; break;
    default: subscript_mode = strict ? MODE_ARGUMENT : MODE_EITHER; break;
    }
    push_arg_count(0);
}

// Square brackets always subscript, whatever the options or the chain before them.
void c_compiler::bracket_subscript_mode() {
    saved_modes_.push_back(subscript_mode);
    subscript_mode = MODE_SUBSCRIPT;
    push_arg_count(0);
}

void c_compiler::restore_subscript_mode() {
    restore_arg_count();
    if (saved_modes_.size) subscript_mode = saved_modes_[--saved_modes_.size];
}

void c_compiler::subscript_form(int32_t kind) {
    // A plain index fits a subscript and an argument alike, so a(i) stays undecided. Any other
    // form, as in a(i, *), settles the list as a subscript, and a keyword after it is refused.
    if (kind != SUB_INDEX) {
        if (!(subscript_mode & MODE_SUBSCRIPT)) raise_error_text(E_SYNTAX, "argument expected");
        subscript_mode = MODE_SUBSCRIPT;
    }
    subscript_entry(kind);
}

// The counterpart of subscript_form: a keyword settles the list as arguments, so in f(x, key=1, *)
// the '*' raises "argument expected".
void c_compiler::keyword_form() {
    if (!(subscript_mode & MODE_ARGUMENT)) raise_error_text(E_SYNTAX, "subscript expected");
    subscript_mode = MODE_ARGUMENT;
}

void c_compiler::check_variable_name(const s_token_value* v) {
    if (!v->reserved) return;
    std::string text = "reserved word: ";
    text += v->name;
    raise_error_text(E_SYNTAX, text.c_str());
}

void c_compiler::check_parameter_name(const s_token_value* v) {
    if (v->reserved) raise_error_text(E_SYNTAX, "reserved word");
}

const char* c_compiler::method_name(const char* class_name, const char* method) {
    std::string text = class_name;
    text += "::";
    text += method;
    // Interned because the local string ends with this call; the result for A and B is the lasting
    // name "A::B".
    return global_symbols->intern(text.data(), uint32_t(text.size()), false);
}

// ---- the parse entry ----

int32_t c_compiler::run_parser(int32_t leading_token) {
    pending_token = leading_token;
    result = 0;
    at_file_level = 1;
    error_span_start = error_span_end = 0;
    error_line = 0;
    // Shared by both ways out, so a failed parse leaves no more behind than an accepted one. It
    // does not touch the input stack: after an error, sources pushed by @ lines are still there
    // for the caller to drop.
    auto finish = [this] {
        token_value_pool.release_all();
        current_value = nullptr;
        pending_token = 0;
        // Frees the literals still in the compiler's list; those that take_constants moved into a
        // unit have already left it.
        release_literals();
        last_token = TOKEN_LINE_END;
        continuation = false;
        arg_count = 0;
        subscript_mode = MODE_EITHER;
        separator = 0;
        tagsel_kind = TAGSEL_NAME;
        // An error can stop the parser inside nested lists with entries still pushed, so the
        // stacks are emptied, not assumed balanced.
        saved_counts_.size = saved_modes_.size = saved_separators_.size = 0;
        reset_scanner();
    };
    try {
        tl_yyparse(this);
    } catch (...) {
        // The restart below clears the span; the error report needs it.
        error_span_start = span_start;
        error_span_end = span_end;
        error_line = token_line;
        finish();
        throw;
    }
    finish();
    return result;
}

}  // namespace tl
