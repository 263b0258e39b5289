/*
 * Feeds short source texts to the scanner and compares what comes out, written as one line of
 * token names, with the line expected. Table rows go through dump, which gives the tokens, or
 * scan_error, which gives the message of a thrown c_error. Both work on the cc_ context of the
 * fixture, so a test that changes its options, its file-level flag or its trace pointer puts them
 * back at the end. Two tests call cc_.scan() themselves to look at line numbers and column spans,
 * and then have to take their input down by hand. The last tests need no context: they check the
 * reserved words and the token names.
 */
#include "compiler/reserved_words.h"
#include "compiler/token_dump.h"
#include "compiler_test_util.h"
#include "core/engine_string.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>

namespace tl::test {
namespace {

// One row: a text, the mode to scan it in and the tokens it must give. In the rows, file_mode 0
// ends the tokens with TOK_EMIT, while file_mode 1 ends them with NL even when the text has no
// final line break.
struct s_scan_case {
    const char* text;
    int32_t file_mode;
    const char* tokens;
};

class LexerTest : public CompilerTest {
protected:
    std::string dump(const char* text, int32_t file_mode) { return dump_tokens(cc_, text, file_mode); }
    // A text that scans without an error comes back as "no error: " and its tokens. That matches
    // no expected message, so the row fails and shows what was scanned instead. Only c_error is
    // caught here; another exception goes on to the test framework.
    std::string scan_error(const char* text, int32_t file_mode) {
        try {
            return "no error: " + dump(text, file_mode);
        } catch (const c_error& e) {
            return error_message_text(e, "");
        }
    }
};

// Blanks decide how a number and the word after it divide. In "1.EQ 2" the point makes 1 a real
// and E is taken as an exponent letter without digits, which leaves the name Q; "1 EQ 2" has the
// operator. In the same way 5.do gives DOUBLE(5) and the name O. A quoted text is a based literal
// only if its digits fit the base: '1010'B is 10, but '12'B is a string followed by the name B. An
// opening double quote before octal digits starts a number, so "17 is 15, and a closing quote
// after it opens a new string.
const s_scan_case scan_cases[] = {
    // real literals; the exponent digits may be missing
    {"1.EQ 2", 0, "FLOAT(1) TOK_NAME(Q) INT(2) TOK_EMIT"},
    {"1 EQ 2", 0, "INT(1) TOK_EQ INT(2) TOK_EMIT"},
    // an integer before .NAME( or .CLASS::NAME( is a receiver; an operator word keeps the point
    {"5.bitlength() 5L.f ( 2.c::m(", 0,
     "INT(5) '.' TOK_NAME(BITLENGTH) '(' ')' LONG(5) '.' TOK_NAME(F) '(' INT(2) '.' TOK_NAME(C) TOK_METHOD "
     "TOK_NAME(M) '(' TOK_EMIT"},
    {"5.and(1) 5.eq(1) 5.do(1) 5.x", 0,
     "FLOAT(5) TOK_BIT_AND '(' INT(1) ')' FLOAT(5) TOK_NAME(Q) '(' INT(1) ')' DOUBLE(5) TOK_NAME(O) '(' INT(1) ')' "
     "FLOAT(5) TOK_NAME(X) TOK_EMIT"},
    {"1.5D3 1d .5 2. 1e 1.5e+ 3.D-1", 0,
     "DOUBLE(1500) DOUBLE(1) FLOAT(0.5) FLOAT(2) FLOAT(1) FLOAT(1.5) DOUBLE(0.29999999999999999) TOK_EMIT"},
    // decimal integers and their suffixes
    {"100000 5000000000 007 32767 32768", 0, "LONG(100000) LONG64(5000000000) INT(7) INT(32767) LONG(32768) TOK_EMIT"},
    {"3U 70000U 3B 3UB 30S 30US 30L 30UL 30LL 30ULL", 0,
     "UINT(3) ULONG(70000) BYTE(3) BYTE(3) INT(30) UINT(30) LONG(30) ULONG(30) LONG64(30) ULONG64(30) TOK_EMIT"},
    {"0 1 2 1S 2L 3", 0, "INT(0) INT(1) INT(2) INT(1) LONG(2) INT(3) TOK_EMIT"},
    // based literals
    {"'1010'B '1010'bL", 0, "INT(10) LONG(10) TOK_EMIT"},
    {"'FF'XL 'ff'x '0x1F'X", 0, "LONG(255) INT(255) INT(31) TOK_EMIT"},
    {"'777'O '17'OUL", 0, "INT(511) ULONG(15) TOK_EMIT"},
    {"0x1FB 0xFFUL 0xffub 0x10LL", 0, "INT(507) ULONG(255) BYTE(255) LONG64(16) TOK_EMIT"},
    {"\"17", 0, "INT(15) TOK_EMIT"},
    {"\"17\"", 0, "INT(15) STRING() TOK_EMIT"},
    {"\"17UL", 0, "ULONG(15) TOK_EMIT"},
    // strings
    {"\"abc\" '17' '' \"\"", 0, "STRING(abc) STRING(17) STRING() STRING() TOK_EMIT"},
    {"'12'B", 0, "STRING(12) TOK_NAME(B) TOK_EMIT"},
    {"'it''s' \"say \"\"hi\"\"\"", 0, "STRING(it's) STRING(say \"hi\") TOK_EMIT"},
    {"'open", 0, "STRING(open) TOK_EMIT"},
    {"'a;b$c'", 0, "STRING(a;b$c) TOK_EMIT"},
    // operators and compound assignments
    {"a ## b # c -> d", 0, "TOK_NAME(A) TOK_MATMUL TOK_NAME(B) TOK_MATLUM TOK_NAME(C) TOK_INVOC TOK_NAME(D) TOK_EMIT"},
    {"++ -- && || ~ & ::", 0, "TOK_INC TOK_DEC TOK_LOG_AND TOK_LOG_OR TOK_LOG_NOT TOK_STMT_SEP TOK_METHOD TOK_EMIT"},
    {"+= -= *= /= ^= <= >= #= ##=", 0,
     "TOK_ADD_ASSIGN TOK_SUB_ASSIGN TOK_MUL_ASSIGN TOK_DIV_ASSIGN TOK_POW_ASSIGN TOK_MIN_ASSIGN TOK_MAX_ASSIGN "
     "TOK_MM1_ASSIGN TOK_MM2_ASSIGN TOK_EMIT"},
    {"and= or= xor= mod= eq= ne= ge= gt= le= lt=", 0,
     "TOK_BIT_AND_ASSIGN TOK_BIT_OR_ASSIGN TOK_BIT_XOR_ASSIGN TOK_MOD_ASSIGN TOK_EQ_ASSIGN TOK_NE_ASSIGN "
     "TOK_GE_ASSIGN TOK_GT_ASSIGN TOK_LE_ASSIGN TOK_LT_ASSIGN TOK_EMIT"},
    {"( ) * + , - . / : < = > ? [ ] ^ { } `", 0,
     "'(' ')' '*' '+' ',' '-' '.' '/' ':' '<' '=' '>' '?' '[' ']' '^' '{' '}' '`' TOK_EMIT"},
    // words
    {"and or xor not mod", 0, "TOK_BIT_AND TOK_BIT_OR TOK_BIT_XOR TOK_BIT_NOT TOK_MOD TOK_EMIT"},
    {"abc_1$ x !path !", 0, "TOK_NAME(ABC_1$) TOK_NAME(X) TOK_SYSNAME(!PATH) TOK_SYSNAME(!) TOK_EMIT"},
    {"end endif", 0, "TOK_END TOK_ENDIF TOK_EMIT"},
    // reserved words as names after ( . / , {
    {"a.end", 0, "TOK_NAME(A) '.' TOK_NAME(END,reserved) TOK_EMIT"},
    {"p, /end", 0, "TOK_NAME(P) ',' '/' TOK_NAME(END,reserved) TOK_EMIT"},
    {"f(end, if", 0, "TOK_NAME(F) '(' TOK_NAME(END,reserved) ',' TOK_NAME(IF,reserved) TOK_EMIT"},
    {"{end", 0, "'{' TOK_NAME(END,reserved) TOK_EMIT"},
    {"x, inherits (inherits", 0, "TOK_NAME(X) ',' TOK_INHERITS '(' TOK_NAME(INHERITS,reserved) TOK_EMIT"},
    {"= end", 0, "'=' TOK_END TOK_EMIT"},
    // lambdas
    {"lambda(x:x*(2+1))", 0, "TOK_LAMBDA(x:x*(2+1)) TOK_EMIT"},
    {"LAMBDAP ((x):print,x)", 0, "TOK_LAMBDAP((x):print,x) TOK_EMIT"},
    {"lambda('x:x*2')", 0, "TOK_NAME(LAMBDA) '(' STRING(x:x*2) ')' TOK_EMIT"},
    {"lambda lambdap(", 0, "TOK_NAME(LAMBDA) TOK_NAME(LAMBDAP) '(' TOK_EMIT"},
    {"lambdax(1)", 0, "TOK_NAME(LAMBDAX) '(' INT(1) ')' TOK_EMIT"},
    // blanks, comments, continuations, carriage returns
    {"a = 1 $ rest ignored\n + 2", 0, "TOK_NAME(A) '=' INT(1) '+' INT(2) TOK_EMIT"},
    {"a\r\n", 0, "TOK_NAME(A) TOK_EMIT"},
    {"x ; comment", 0, "TOK_NAME(X) TOK_EMIT"},
    {"\ta\v\fb", 0, "TOK_NAME(A) TOK_NAME(B) TOK_EMIT"},
    // file mode: one line end for runs of empty lines; file-level declarations
    {"a\n\n; comment\n\nb\n", 1, "TOK_NAME(A) NL TOK_NAME(B) NL"},
    {"common a\ncompile_opt b\nforward_function c", 1,
     "TOK_COMMON2 TOK_NAME(A) NL TOK_COMPILE_OPT2 TOK_NAME(B) NL TOK_FORWARD_FUNCTION2 TOK_NAME(C) NL"},
    {"common a", 0, "TOK_COMMON TOK_NAME(A) TOK_EMIT"},
};

// The text is streamed into each expectation, so a failure names its row, and the loop goes on to
// the rows after it.
TEST_F(LexerTest, TokenTable) {
    for (const s_scan_case& c : scan_cases) EXPECT_EQ(dump(c.text, c.file_mode), c.tokens) << c.text;
}

// The same declaration has two tokens. With the flag at 0, COMMON gives TOK_COMMON even in file
// mode, where the table's row gets TOK_COMMON2.
TEST_F(LexerTest, FileLevelDeclarationsOnlyAtFileLevel) {
    cc_.at_file_level = 0;
    EXPECT_EQ(dump("common a", 1), "TOK_COMMON TOK_NAME(A) NL");
    cc_.at_file_level = 1;
}

// The option widens literals that name no size: 1 becomes LONG where the table has INT, and 3U
// becomes ULONG where it has UINT. An explicit S still gives INT.
TEST_F(LexerTest, DefaultIntegerUnderDefint32) {
    cc_.options = OPTION_DEFINT32;
    EXPECT_EQ(dump("1 3 3U 3S", 0), "LONG(1) LONG(3) ULONG(3) INT(3) TOK_EMIT");
    cc_.options = 0;
}

struct s_error_case {
    const char* text;
    int32_t file_mode;
    const char* message;
};

// The size suffix sets the limit: 300 does not fit a BYTE (255), 40000 does not fit a signed INT
// (32767), and hex 1FFFF is 131071, past the 65535 of an unsigned one. The message repeats the
// digits without quotes or suffix, hex digits in lower case. An '@' line fails in three ways:
// outside file mode, with nothing but a comment after it, and with a file that cannot be found.
const s_error_case scan_errors[] = {
    {"a % b", 0, "syntax error (invalid character)"},
    {"a \\ b", 0, "syntax error (invalid character)"},
    {"a | b", 0, "syntax error (invalid character)"},
    {"\x01", 0, "syntax error (invalid character)"},
    {"\xc3\xa9", 0, "syntax error (invalid character)"},
    {"0xg", 0, "syntax error (hex digit expected)"},
    {"300B", 0, "number too big: 300"},
    {"40000S", 0, "number too big: 40000"},
    {"'1FFFF'XUS", 0, "number too big: 1ffff"},
    {"lambda(x:x\n", 0, "syntax error (')' expected)"},
    {"@file", 0, "syntax error ('@' outside a file)"},
    {"@  ; nothing", 1, "empty string not allowed"},
    {"@no_such_file_c1_test", 1, "no such file or directory: no_such_file_c1_test"},
};

TEST_F(LexerTest, ErrorTable) {
    for (const s_error_case& c : scan_errors) EXPECT_EQ(scan_error(c.text, c.file_mode), c.message) << c.text;
}

// The tokens of the included file must appear between those of the lines around the '@' line. The
// two line breaks that end the file give a single NL, and the comment after the file name is not
// taken as part of the name.
TEST_F(LexerTest, IncludeLineScansTheFileInPlace) {
    char path[] = "/tmp/tl_c1_includeXXXXXX";
    // mkstemp writes the unique part of the name into path, which is why path is an array and not
    // a pointer to a literal.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char body[] = "b = 2\n\n";
    // The size leaves out the terminating null, which would otherwise reach the scanner as a
    // character of the source.
    ASSERT_EQ(write(fd, body, sizeof body - 1), ssize_t(sizeof body - 1));
    close(fd);
    std::string pro = std::string(path) + ".pro";
    // The file gets the .pro ending while the '@' line names it without one, so the scanner has to
    // add the ending to find it.
    ASSERT_EQ(std::rename(path, pro.c_str()), 0);

    std::string text = std::string("a = 1\n@ ") + path + " ; comment\nc = 3\n";
    std::string trace;
    cc_.action_trace = &trace;
    EXPECT_EQ(dump(text.c_str(), 1), "TOK_NAME(A) '=' INT(1) NL TOK_NAME(B) '=' INT(2) NL TOK_NAME(C) '=' INT(3) NL");
    // trace is a local string, so the context must let go of its address before the test returns.
    cc_.action_trace = nullptr;
    // Exactly one action is recorded for the whole scan, although it crosses an included file and
    // several statements.
    EXPECT_EQ(trace, "statement_start");
    std::remove(pro.c_str());
}

// The line is read from each name's token value. Four names stand on four lines, but the '$' joins
// the third line to the second, so the expected lines are 1, 2, 2 and 4.
TEST_F(LexerTest, LineWordsFollowTheLinesOutsideContinuations) {
    cc_.push_input(new c_input_string("a\nb $\nc\nd", 9), 1);
    uint64_t lines[8] = {};
    int n = 0;
    // n is tested before scan is called, so a scanner that returns too many names cannot write
    // past the array. Entries never filled stay 0, which is no expected line.
    for (int32_t code; n < 8 && (code = cc_.scan()) != TOKEN_EOF;)
        if (code == TOKEN_NAME) lines[n++] = cc_.current_value->line;
    EXPECT_EQ(n, 4);
    EXPECT_EQ(lines[0], 1u);
    EXPECT_EQ(lines[1], 2u);
    EXPECT_EQ(lines[2], 2u);  // c continues the statement of line 2
    EXPECT_EQ(lines[3], 4u);
    // No dump call cleans up here, so the test resets the scanner, takes its input off and gives
    // the token values back. This comes after the last use of current_value.
    cc_.reset_scanner();
    cc_.pop_input();
    token_value_pool.release_all();
}

// Columns count from 0 and the end is one past the last character. In "ab  cde" the first name
// covers 0 to 2, the blanks at 2 and 3 belong to neither name, and the second covers 4 to 7.
TEST_F(LexerTest, ColumnSpanOfTheLastMatch) {
    cc_.push_input(new c_input_string("ab  cde", 7), 0);
    EXPECT_EQ(cc_.scan(), TOKEN_NAME);
    EXPECT_EQ(cc_.span_start, 0);
    EXPECT_EQ(cc_.span_end, 2);
    EXPECT_EQ(cc_.scan(), TOKEN_NAME);
    EXPECT_EQ(cc_.span_start, 4);
    EXPECT_EQ(cc_.span_end, 7);
    cc_.reset_scanner();
    cc_.pop_input();
    token_value_pool.release_all();
}

// The check runs from the scanner's table to the engine's set, not the other way, because the
// engine knows words the scanner does not reserve. A token of 0 means that the scanner has no
// reserved word of that spelling.
TEST(ReservedWords, TableAgreesWithTheEngineSet) {
    for (uint32_t i = 0; i < scanner_reserved_word_count; ++i) {
        const char* w = reserved_word_text(i);
        EXPECT_TRUE(is_reserved_word(w, uint32_t(std::strlen(w)))) << w;
        EXPECT_NE(reserved_word_token(w, uint32_t(std::strlen(w))), 0) << w;
    }
    // The engine's set adds BREAK and CONTINUE, which the scanner returns as names.
    EXPECT_TRUE(is_reserved_word("BREAK", 5));
    EXPECT_EQ(reserved_word_token("BREAK", 5), 0);
    EXPECT_EQ(reserved_word_token("CONTINUE", 8), 0);
    EXPECT_EQ(reserved_word_token("AND", 3), 296);
    EXPECT_EQ(reserved_word_token("NOT", 3), 298);
    EXPECT_EQ(reserved_word_token("WHILE", 5), 294);
}

// Samples the named codes with both ends of their range, then the codes around it: 0 for the end
// of the input, 10 and ',' for single characters, and 340 as the first code past the range. The
// backquote counts as invalid here, although the scanner hands it on as a token of its own.
TEST(TokenCodes, NamedTerminalsRunFrom258To339) {
    struct s_code {
        int32_t code;
        const char* name;
    };
    const s_code codes[] = {
        {258, "TOK_BEGIN"}, {264, "TOK_END"}, {295, "TOK_ADD_ASSIGN"}, {303, "TOK_CONST"},
        {306, "TOK_EMIT"}, {307, "TOK_EOF"}, {311, "TOK_LAMBDA"}, {320, "TOK_MATLUM"},
        {321, "TOK_MATMUL"}, {329, "TOK_NAME"}, {332, "TOK_STMT_SEP"}, {334, "TOK_SYSNAME"},
        {337, "TOK_FORWARD_FUNCTION2"}, {338, "TOK_COMMAND"}, {339, "TOK_MODULE"},
        {0, "\"end of file\""}, {10, "'\\n'"}, {',', "','"}, {340, "\"invalid token\""}, {'`', "\"invalid token\""},
    };
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two char pointers would compare
    // addresses.
    for (const s_code& c : codes) EXPECT_STREQ(token_name(c.code), c.name) << c.code;
}

}  // namespace
}  // namespace tl::test
