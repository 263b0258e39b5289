/*
 * Runs the parser over single commands and whole files and checks three things: whether the text
 * is accepted, which actions are performed in which order, and what is left behind afterwards. The
 * parse function inherited from CompilerTest returns the error message, or an empty text when
 * there is no error. Its second argument selects file mode and its third collects the names of the
 * actions as they run. Tables hold the accepted texts, the refused texts with their messages, and
 * the action traces. Several tests parse again after a failure, because a failed parse must not
 * disturb the next one.
 */
#include "compiler_test_util.h"

#include <string>

namespace tl::test {
namespace {

class ParserTest : public CompilerTest {};

// Each row is one complete command, and '&' joins several statements in it. Many rows have a close
// neighbour in parse_errors that marks the border: a sign may lead an expression (-2 * 3) but not
// follow an operator (2*-3), and (a[i])[j] is accepted while a[1][2] is not. In "x <= 1" the
// operator is an assignment and not a comparison, which is spelled LE.
const char* const valid_commands[] = {
    "x = 1",
    "x = 1 & y = 2",
    "x = 1 ; comment",
    "print, x, y, /implied, format='(a)'",
    "print",
    "x = a + b * c - d / e mod f ^ g",
    "x = a # b ## c",
    "x = a < b > c",
    "x = -a^2 + (not b) + (~c)",
    "x = -2 * 3",
    "x = a eq b and c ne d or e lt f xor g ge h",
    "x = a le b && c gt d || e",
    "x = a ? b : c ? d : e",
    "x = [1, 2, 3]",
    "x = [[1, 2], [3, 4]]",
    "x = [1:5]",
    "x = [0:10:2]",
    "x = []",
    "x = {}",
    "x = {a: 1, b: 'two'}",
    "x = {point, x: 1, y: 2}",
    "x = {point}",
    "x = {point, 1, 2, inherits base}",
    "x = a[1]",
    "x = a[*]",
    "x = a[1:*]",
    "x = a[1:5:2, *, 3:*:2]",
    "x = a[i].b.c[2]",
    "x = a.(3)",
    "x = a.end",
    "x = (a[i])[j]",
    "x = f(1, /key)",
    "x = f(1, k=2)",
    "x = f()",
    "x = f(1:2)",
    "x = f(end=1)",
    "x = *p",
    "*p = 3",
    "x = **p",
    "a[3] = 4",
    "a.b[2].c = 5",
    "x += 1",
    "x -= 1 & x *= 2 & x /= 3 & x ^= 2",
    "x <= 1 & x >= 2 & x #= b & x ##= b",
    "x and= 1 & x or= 1 & x xor= 1 & x mod= 2",
    "x eq= 1 & x ne= 1 & x ge= 1 & x gt= 1 & x le= 1 & x lt= 1",
    "x = (y = 3)",
    "x = (y += 3) + 1",
    "x++",
    "++x",
    "x--",
    "--x",
    "y = x++ + ++z",
    "obj->method",
    "obj->method, 1, k=2",
    "x = obj->method()",
    "x = obj->method(1, 2)",
    "x = obj->class::method(1)",
    "obj.method, 1",
    "x = obj.method(1)",
    "x = obj.cls::method(1)",
    "x = !pi * 2",
    "!p.multi = 0",
    "x = lambda(x:x*2)",
    "x = lambdap(x:print,x)",
    "for i = 0, 9 do print, i",
    "for i = 0, 9, 2 do begin & print, i & endfor",
    "foreach v, list do print, v",
    "foreach v, h, k do print, k, v",
    "if a then b = 1",
    "if a then b = 1 else b = 2",
    "if a then begin & b = 1 & endif else begin & b = 2 & endelse",
    "while a gt 0 do a--",
    "while a do begin & a = a - 1 & endwhile",
    "repeat a++ until a gt 10",
    "repeat begin & a++ & endrep until a gt 10",
    "case x of & 1: print, 'one' & 2: begin & print, 2 & end & else: print, 'other' & endcase",
    "case x of & endcase",
    "switch x of & 1: a = 1 & else: a = 2 & endswitch",
    "goto, here",
    "on_ioerror, bad",
    "common blk, a, b",
    "compile_opt vuv2, hidden",
    "forward_function f, g",
    "x = 0x1F + 3UL",
    "a = 1 $ continued\n + 2",
    "x = 'It''s' + \"abc\" + '1010'B",
    "x = (not a) + (a.end)",
};

TEST_F(ParserTest, ValidCommandsParse) {
    for (const char* text : valid_commands) EXPECT_EQ(parse(text), "") << text;
}

// A file may be empty or hold blank lines alone, while an empty command is an error. Labels such
// as "here: x = 1" are accepted here and refused as a command. CONTINUE is no reserved word for
// the scanner, so in the loop it reaches the parser as an ordinary name.
const char* const valid_files[] = {
    "",
    "\n\n",
    "pro p\nend\n",
    "pro p, a, b, key=k\n  print, a\n  return\nend\n",
    "function f, x\n  return, x * 2\nend\n",
    "function cls::init, _extra=e\n  compile_opt vuv2\n  self.x = 1\n  return, 1\nend\n",
    "pro cls__define\n  s = {cls, x: 0L, inherits base}\nend\n",
    "compile_opt vuv2\nforward_function g\npro p\n  common c, a\n  a = g(1)\nend\n",
    "pro p\n  for i = 0, 3 do begin\n    if i eq 2 then continue\n  endfor\n  here:\n  goto, here\nend\n",
    "pro p\n  case n of\n    1: x = 1\n    2: begin\n      x = 2\n    end\n    else: x = 0\n  endcase\nend\n",
    "pro p\n  x = 1 & y = 2\nend\npro q\nend\n",
    "x = 1\nprint, x\nend\n",
    "pro p\n  x = [1, $\n       2]\nend\n",
    "; leading comment\n\npro p\n  here: x = 1\n  a: b: c = 1\nend\n",
};

TEST_F(ParserTest, ValidFilesParse) {
    for (const char* text : valid_files) EXPECT_EQ(parse(text, 1), "") << text;
}

// The lexer tests have a type of the same name; the unnamed namespace keeps the two apart.
struct s_error_case {
    const char* text;
    int32_t file_mode;
    const char* message;
};

// What comes first in a list decides what may follow. After [1, a range is refused because a ','
// must come next, and [1:2 can go on only as a range. In parentheses a keyword settles on
// arguments, so a later '*' gives "argument expected", while a leading '*' settles on subscripts,
// so a later keyword gives "subscript expected". Some rows fail because of how the scanner divides
// the text: 1.EQ 2 arrives as a real and the name Q, "17" as a number and a string, and and= as
// one assignment operator.
const s_error_case parse_errors[] = {
    {"x = [1, 2:3]", 0, "syntax error (',' expected)"},
    {"x = [1:2, 3]", 0, "syntax error (':' expected)"},
    {"x = [1:2:3:4]", 0, "syntax error (']' expected)"},
    {"x = [1]:2", 0, "syntax error (syntax error)"},
    {"x = (end)", 0, "syntax error (reserved word: END)"},
    {"x = 1 + (if)", 0, "syntax error (reserved word: IF)"},
    // At a statement's start END stays the reserved token (only ( . / , { make it a name), so
    // the automaton has no action for it: the plain syntax error, in commands and in files.
    {"end = 1", 0, "syntax error (syntax error)"},
    {"end = 1\n", 1, "syntax error (syntax error)"},
    {"print, end", 0, "syntax error (reserved word: END)"},
    {"x = {a: end}", 0, "syntax error (syntax error)"},
    {"x = a[1)", 0, "syntax error (syntax error)"},
    {"x = a(1]", 0, "syntax error (syntax error)"},
    {"x = a[1][2]", 0, "syntax error (syntax error)"},
    {"x = 2*-3", 0, "syntax error (syntax error)"},
    {"x = a + ~c", 0, "syntax error (syntax error)"},
    {"x = 2^-3", 0, "syntax error (syntax error)"},
    {"x = 1.EQ 2", 0, "syntax error (syntax error)"},
    {"x = `", 0, "syntax error (syntax error)"},
    {"", 0, "syntax error (syntax error)"},
    {"here: x = 1", 0, "syntax error (syntax error)"},
    {"x = 1.EQ", 0, "syntax error (syntax error)"},
    {"x = f(a)(1)", 0, "syntax error (syntax error)"},
    {"x = ", 0, "syntax error (syntax error)"},
    {"print, k and=1", 0, "syntax error (syntax error)"},
    {"x = f(k=1, *)", 0, "syntax error (argument expected)"},
    {"x = f(k=1, 2:3)", 0, "syntax error (argument expected)"},
    {"x = f(*, k=1)", 0, "syntax error (subscript expected)"},
    {"x = a[k=1]", 0, "syntax error (subscript expected)"},
    {"x = a[/k]", 0, "syntax error (subscript expected)"},
    {"x = (a)(k=1)", 0, "syntax error (subscript expected)"},
    {"x = a.cls::m(*)", 0, "syntax error (argument expected)"},
    {"x = \"17\"", 0, "syntax error (syntax error)"},
    {"pro p, end\nend\n", 1, "syntax error (reserved word)"},
    {"pro p\n  a = 1\n", 1, "syntax error (syntax error)"},
    {"pro p\n", 1, "syntax error (syntax error)"},
    {"x = 1 & pro p", 0, "syntax error (syntax error)"},
};

TEST_F(ParserTest, ErrorTable) {
    for (const s_error_case& c : parse_errors) EXPECT_EQ(parse(c.text, c.file_mode), c.message) << c.text;
}

// Under this option parentheses no longer index. (a)(1) is refused outright, and f(1:2), accepted
// among the valid commands, is now read as a call whose argument cannot be a range. Square
// brackets take the range as before.
TEST_F(ParserTest, StrictarrRefusesParenthesesAfterAnExpression) {
    cc_.options = OPTION_STRICTARR;
    EXPECT_EQ(parse("x = (a)(1)"), "syntax error (subscript with parenthesis not allowed)");
    EXPECT_EQ(parse("x = f(1:2)"), "syntax error (argument expected)");
    EXPECT_EQ(parse("x = a[1:2]"), "");
    cc_.options = 0;
}

// Nesting that is too deep must end in an ordinary error message. 900 levels pass and 1001 do not,
// so the limit lies somewhere between, and a change to the stack size has to keep both sides true.
TEST_F(ParserTest, StackLimitIsMemoryExhausted) {
    // nested(2) gives "x = ((1))". The parentheses always balance, so depth is the only thing that
    // can make the text fail.
    auto nested = [](int depth) { return "x = " + std::string(depth, '(') + "1" + std::string(depth, ')'); };
    EXPECT_EQ(parse(nested(900).c_str()), "");
    EXPECT_EQ(parse(nested(1001).c_str()), "syntax error (memory exhausted)");
    // The failed parse left nothing behind.
    EXPECT_EQ(parse("x = 1"), "");
}

// trace holds the actions in the order they ran, with one blank between them and their operands in
// parentheses.
struct s_trace_case {
    const char* text;
    const char* trace;
};

// Operator opcodes: + 0, - 1, * 2, ^ 5, < 6, EQ 8, AND 14; unary - 17, NOT 18.
const s_trace_case trace_cases[] = {
    {"x = -a^2",
     "tagsel_name(X) finish_tagsel set_assign_operator(35) push_assign_target tagsel_name(A) finish_tagsel "
     "push_constant(1:18) infix_op(5) unary_op(17) assign end_unit"},
    {"x = not a*b",
     "tagsel_name(X) finish_tagsel set_assign_operator(35) push_assign_target tagsel_name(A) finish_tagsel "
     "tagsel_name(B) finish_tagsel infix_op(2) unary_op(18) assign end_unit"},
    {"y = a + b * c < d eq e and f",
     "tagsel_name(Y) finish_tagsel set_assign_operator(35) push_assign_target tagsel_name(A) finish_tagsel "
     "tagsel_name(B) finish_tagsel tagsel_name(C) finish_tagsel infix_op(2) infix_op(0) tagsel_name(D) "
     "finish_tagsel infix_op(6) tagsel_name(E) finish_tagsel infix_op(8) tagsel_name(F) finish_tagsel "
     "infix_op(14) assign end_unit"},
    {"p, 1, k=2, /f",
     "procedure_call_kind(P) push_constant(1:9) argument_positional push_constant(1:18) keyword_entry(K) "
     "keyword_flag(F) emit_call(3) end_unit"},
    {"a = 1 & b",
     "tagsel_name(A) finish_tagsel set_assign_operator(35) push_assign_target push_constant(1:9) assign "
     "procedure_call_kind(B) emit_call(0) same_line_start end_unit"},
    {"x = [1:5]", "tagsel_name(X) finish_tagsel set_assign_operator(35) push_assign_target push_constant(1:9) "
                  "push_constant(4:1) array_range(2) assign end_unit"},
    {"x = [1, 2, 3]", "tagsel_name(X) finish_tagsel set_assign_operator(35) push_assign_target push_constant(1:9) "
                      "push_constant(1:18) push_constant(4:1) array_concat(3) assign end_unit"},
    {"x = a[*, 1:2]",
     "tagsel_name(X) finish_tagsel set_assign_operator(35) push_assign_target tagsel_name(A) finish_tagsel "
     "subscript_entry(0) push_constant(1:9) push_constant(1:18) subscript_entry(3) add_subscript_group(2) "
     "assign end_unit"},
    {"x = f(1, g(2))",
     "tagsel_name(X) finish_tagsel set_assign_operator(35) push_assign_target tagsel_name(F) push_constant(1:9) "
     "subscript_entry(1) tagsel_name(G) push_constant(1:18) subscript_entry(1) subscript_or_call(1) "
     "subscript_entry(1) subscript_or_call(2) assign end_unit"},
    {"if a then b else c",
     "tagsel_name(A) finish_tagsel begin_if push_end_kind(4) procedure_call_kind(B) emit_call(0) pop_end_kind "
     "else_label push_end_kind(5) begin_else procedure_call_kind(C) emit_call(0) end_else_label pop_end_kind "
     "end_unit"},
    {"x = {s, a: 1}", "tagsel_name(X) finish_tagsel set_assign_operator(35) push_assign_target push_constant(1:9) "
                      "field_tag(A) make_struct(S) assign end_unit"},
};

// The traces show precedence through order, since operands are pushed before their operator runs.
// For -a^2 the power (5) comes before the minus (17), so the result is -(a^2). In a + b * c < d
// the product (2) comes first, then the sum (0), and only then is d pushed and '<' (6) applied, so
// '+' and '<' group from left to right. List actions run after their elements and carry the count:
// [1, 2, 3] ends in array_concat(3).
TEST_F(ParserTest, ActionOrder) {
    for (const s_trace_case& c : trace_cases) {
        // Each row gets a new string, so no actions of an earlier row can end up in its
        // comparison.
        std::string trace;
        EXPECT_EQ(parse(c.text, 0, &trace), "") << c.text;
        EXPECT_EQ(trace, c.trace) << c.text;
    }
}

// The routine is begun before its parameters are declared, and define_keywords runs once they are
// all known. refresh_main comes after end_unit; none of the command traces has it.
TEST_F(ParserTest, RoutineFileActions) {
    std::string trace;
    EXPECT_EQ(parse("pro p, a, k=v\nend\n", 1, &trace), "");
    EXPECT_EQ(trace,
              "push_name(P) begin_routine(1) positional_parameter(A) keyword_parameter(K=V) define_keywords "
              "statement_start statement_start end_unit refresh_main");
}

// The long list makes the parser handle over 300 names in one expression. Afterwards no token
// value may still be in use, whether the parse succeeded or stopped at an error.
TEST_F(ParserTest, TokenValuesReturnToThePool) {
    std::string text = "x = [";
    for (int i = 0; i < 300; ++i) text += "a, ";
    text += "b]";
    EXPECT_EQ(parse(text.c_str()), "");
    EXPECT_EQ(token_value_pool.in_use(), 0u);
    // The count is taken after the first parse, which may have made the pool grow. Parsing the
    // same text again must manage with the blocks already there; a higher count would mean that
    // values were not reused.
    uint32_t blocks = token_value_pool.block_count();
    EXPECT_EQ(parse(text.c_str()), "");
    EXPECT_EQ(token_value_pool.block_count(), blocks);
    EXPECT_EQ(parse("x = [1, 2:3]"), "syntax error (',' expected)");
    EXPECT_EQ(token_value_pool.in_use(), 0u);
}

// The first text has a string, a real and a long integer literal. The second stops at an error
// after its string has been scanned, so the failing path must drop its literals too.
TEST_F(ParserTest, LiteralsAreReleasedAfterEachParse) {
    EXPECT_EQ(parse("x = 'abc' + 3.5 + 100000"), "");
    EXPECT_EQ(cc_.literal_count(), 0u);
    EXPECT_EQ(parse("x = 'abc' +"), "syntax error (syntax error)");
    EXPECT_EQ(cc_.literal_count(), 0u);
}

}  // namespace
}  // namespace tl::test
