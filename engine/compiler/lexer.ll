/* The scanner rules. Matching: longest match first, then the rule listed first. */
%option c++ prefix="tl" yyclass="tl::c_compiler"
%option noyywrap nodefault case-insensitive 8bit
/* No look-ahead past a line end: the next line may come from another source. */
%option always-interactive
%option nounput noyymore

%{
#include "compiler/compiler.h"
#include "compiler/parser.tab.h"
#include "compiler/reserved_words.h"
#include "convert/literal_number.h"
#include "core/error.h"
#include "core/symbol_table.h"
#include "core/type_table.h"

#undef YY_DECL
#define YY_DECL int tl::c_compiler::scan()
// Every match extends the column span of the current line.
#define YY_USER_ACTION span_start = span_end; span_end += yyleng; token_line = line_counter;
// After each read the scanner scans the current token again from its start: reads as large as
// the buffer's free space keep a long token linear instead of one rescan every 8 KiB.
#define YY_READ_BUF_SIZE 1048576
// Keeps the first n characters of the match; the rest is scanned again.
#define CUT(n) do { int keep_ = (n); yyless(keep_); span_end = span_start + keep_; } while (0)

namespace {

const char* global_symbols_intern(const char* text, int length) {
    return tl::global_symbols->intern(text, uint32_t(length), true);
}

// Type of an integer suffix (the letters after the digits): none, U, B, UB, S, US, L, UL, LL, ULL.
int32_t suffix_type(const char* s, int n) {
    char t[4] = {0, 0, 0, 0};
    for (int i = 0; i < n && i < 3; ++i) t[i] = char(s[i] & ~0x20);
    if (n == 0) return tl::LITERAL_INTEGER;
    if (n == 1) return t[0] == 'U' ? int32_t(tl::LITERAL_UNSIGNED) : t[0] == 'B' ? int32_t(tl::BYTE) : t[0] == 'S' ? int32_t(tl::INT) : int32_t(tl::LONG);
    if (n == 2) {
        if (t[0] == 'U') return t[1] == 'B' ? tl::BYTE : t[1] == 'S' ? tl::UINT : tl::ULONG;
        return tl::LONG64;  // LL
    }
    return tl::ULONG64;  // ULL
}

bool is_suffix_letter(char c) {
    c = char(c & ~0x20);
    return c == 'U' || c == 'B' || c == 'S' || c == 'L';
}

// Length of the suffix at the end of a literal whose digits may include B (hexadecimal).
int suffix_length(const char* text, int length, bool hex_digits) {
    int n = 0;
    while (n < length && n < 3 && is_suffix_letter(text[length - 1 - n])) ++n;
    if (hex_digits) {
        // B is a digit unless it follows a U.
        while (n > 0) {
            const char* s = text + length - n;
            char first = char(s[0] & ~0x20);
            if (first == 'B') { --n; continue; }
            break;
        }
    }
    return n;
}

}  // namespace
%}

D       [0-9]
O       [0-7]
H       [0-9a-f]
SUFFIX  (u|b|ub|s|us|l|ul|ll|ull)
HSUFFIX (u|ub|s|us|l|ul|ll|ull)
EXP     [+-]?{D}*
IDFIRST [a-z_]
IDCH    [a-z0-9_$]

%x OCTAL HEX DQUOTE SQUOTE LAMBDA_BODY

%%

\"{O}               { CUT(1); BEGIN(OCTAL); }
0x                  { BEGIN(HEX); }
\"                  { string_buffer.clear(); BEGIN(DQUOTE); }
'                   { string_buffer.clear(); BEGIN(SQUOTE); }

lambdap?[ \t]*\([^\n] {
        int word = (yyleng > 6 && (yytext[6] == 'p' || yytext[6] == 'P')) ? 7 : 6;
        char next = yytext[yyleng - 1];
        if (next == '\'' || next == '"') {
            CUT(yyleng - 2);
            return name_token(TOKEN_NAME, global_symbols_intern(yytext, word), false);
        }
        if (!(options & OPTION_STRICTARR)) {
            const char* name = global_symbols_intern(yytext, word);
            if (lambda_is_variable(name)) {
                CUT(word);
                return name_token(TOKEN_NAME, name, false);
            }
        }
        // The character after the parenthesis is scanned in the body, so that a parenthesis
        // there counts for the depth.
        CUT(yyleng - 1);
        string_buffer.clear();
        string_buffer.push_char(word == 7 ? 'P' : '(');
        lambda_depth = 0;
        BEGIN(LAMBDA_BODY);
    }
lambdap?([ \t]*\()? {
        int word = (yyleng > 6 && (yytext[6] == 'p' || yytext[6] == 'P')) ? 7 : 6;
        CUT(word);
        return name_token(TOKEN_NAME, global_symbols_intern(yytext, word), false);
    }

{D}+d{EXP}                  |
{D}*\.{D}+d{EXP}            |
{D}+\.d{EXP}                { return real_literal(tl::DOUBLE, yytext, uint32_t(yyleng)); }
{D}+e{EXP}                  |
{D}*\.{D}+(e{EXP})?         |
{D}+\.(e{EXP})?             { return real_literal(tl::FLOAT, yytext, uint32_t(yyleng)); }

    /* An integer before .NAME( or .CLASS::NAME( is a method's receiver: the point is no part of
       the number. An operator word there (5.and(...)) leaves the point to the number. */
{D}+{SUFFIX}?\.{IDFIRST}{IDCH}*("::"{IDFIRST}{IDCH}*)?[ \t]*\( {
        int number = 0;
        while (yytext[number] != '.') ++number;
        int word = number + 1;
        while (word < yyleng && yytext[word] != '(' && yytext[word] != ':' && yytext[word] != ' ' && yytext[word] != '\t') ++word;
        const char* upper = global_symbols_intern(yytext + number + 1, word - number - 1);
        int n = suffix_length(yytext, number, false);
        if (n == 0 && tl::reserved_word_token(upper, uint32_t(word - number - 1)) != 0) {
            // The real literal the point begins: 5. or 5.e / 5.d with the exponent's digits.
            int end = number + 1;
            const char mark = char(yytext[end] & ~0x20);
            const bool exponent = mark == 'E' || mark == 'D';
            if (exponent)
                for (++end; yytext[end] >= '0' && yytext[end] <= '9'; ++end) {}
            CUT(end);
            return real_literal(mark == 'D' ? tl::DOUBLE : tl::FLOAT, yytext, uint32_t(end));
        }
        CUT(number);
        return integer_literal(suffix_type(yytext + number - n, n), yytext, uint32_t(number - n), 10);
    }
{D}+{SUFFIX}?       {
        int n = suffix_length(yytext, yyleng, false);
        return integer_literal(suffix_type(yytext + yyleng - n, n), yytext, uint32_t(yyleng - n), 10);
    }

"##="               { return token(TOK_MM2_ASSIGN); }
"#="                { return token(TOK_MM1_ASSIGN); }
"##"                { return token(TOK_MATMUL); }
"#"                 { return token(TOK_MATLUM); }
"->"                { return token(TOK_INVOC); }
"--"                { return token(TOK_DEC); }
"++"                { return token(TOK_INC); }
"&&"                { return token(TOK_LOG_AND); }
"||"                { return token(TOK_LOG_OR); }
"~"                 { return token(TOK_LOG_NOT); }
"+="                { return token(TOK_ADD_ASSIGN); }
"-="                { return token(TOK_SUB_ASSIGN); }
"*="                { return token(TOK_MUL_ASSIGN); }
"/="                { return token(TOK_DIV_ASSIGN); }
"^="                { return token(TOK_POW_ASSIGN); }
"<="                { return token(TOK_MIN_ASSIGN); }
">="                { return token(TOK_MAX_ASSIGN); }
"and="              { return token(TOK_BIT_AND_ASSIGN); }
"or="               { return token(TOK_BIT_OR_ASSIGN); }
"xor="              { return token(TOK_BIT_XOR_ASSIGN); }
"mod="              { return token(TOK_MOD_ASSIGN); }
"eq="               { return token(TOK_EQ_ASSIGN); }
"ne="               { return token(TOK_NE_ASSIGN); }
"ge="               { return token(TOK_GE_ASSIGN); }
"gt="               { return token(TOK_GT_ASSIGN); }
"le="               { return token(TOK_LE_ASSIGN); }
"lt="               { return token(TOK_LT_ASSIGN); }

{IDFIRST}{IDCH}*    { return word_token(yytext, uint32_t(yyleng)); }
"!"{IDCH}*          { return name_token(TOK_SYSNAME, global_symbols_intern(yytext, yyleng), false); }
"::"                { return token(TOK_METHOD); }
[()*+,\-./:<=>?\[\]^{}`] { return token(yytext[0]); }
"&"                 { return token(TOK_STMT_SEP); }
\n                  { int t = line_end(); if (t) return t; }
"@"[^\n]*\n         { include_line(yytext + 1, uint32_t(yyleng - 2)); }
[ \t\v\f\r]         { }
"$"[^\n]*           { continuation = true; }
";"[^\n]*           { }
.                   { tl::raise_error_text(tl::E_SYNTAX, "invalid character"); }

<OCTAL>{O}+{SUFFIX}? {
        BEGIN(INITIAL);
        int n = suffix_length(yytext, yyleng, false);
        return integer_literal(suffix_type(yytext + yyleng - n, n), yytext, uint32_t(yyleng - n), 8);
    }
<OCTAL>.|\n         { tl::raise_error_text(tl::E_SYNTAX, "invalid character"); }

<HEX>{H}+{HSUFFIX}? {
        BEGIN(INITIAL);
        int n = suffix_length(yytext, yyleng, true);
        return integer_literal(suffix_type(yytext + yyleng - n, n), yytext, uint32_t(yyleng - n), 16);
    }
<HEX>.|\n           { tl::raise_error_text(tl::E_SYNTAX, "hex digit expected"); }

<DQUOTE>\"\"        { string_buffer.push_char('"'); }
<DQUOTE>\"          { BEGIN(INITIAL); return string_literal(); }
<DQUOTE>\n          { CUT(0); BEGIN(INITIAL); return string_literal(); }
<DQUOTE>[^"\n]+     { string_buffer.append(yytext, uint32_t(yyleng)); }

<SQUOTE>[01]+'b{SUFFIX}?        |
<SQUOTE>{O}+'o{SUFFIX}?         |
<SQUOTE>{H}+'x{SUFFIX}?         |
<SQUOTE>0x{H}+'x{SUFFIX}?       {
        BEGIN(INITIAL);
        const char* quote = static_cast<const char*>(memchr(yytext, '\'', size_t(yyleng)));
        int digits = int(quote - yytext);
        char base = char(quote[1] & ~0x20);
        int radix = base == 'B' ? 2 : base == 'O' ? 8 : 16;
        int skip = (radix == 16 && digits > 1 && yytext[0] == '0' && (yytext[1] == 'x' || yytext[1] == 'X')) ? 2 : 0;
        int n = yyleng - digits - 2;
        return integer_literal(suffix_type(quote + 2, n), yytext + skip, uint32_t(digits - skip), radix);
    }
<SQUOTE>{D}/[^']    { string_buffer.push_char(yytext[0]); }
<SQUOTE>[^'\n]+/'   { string_buffer.append(yytext, uint32_t(yyleng)); }
    /* An unterminated string is taken in one piece; character by character, each piece would
       scan the rest of the line again. */
<SQUOTE>[^'\n]+/\n  { string_buffer.append(yytext, uint32_t(yyleng)); }
<SQUOTE>''          { string_buffer.push_char('\''); }
<SQUOTE>'           { BEGIN(INITIAL); return string_literal(); }
<SQUOTE>\n          { CUT(0); BEGIN(INITIAL); return string_literal(); }
<SQUOTE>.           { string_buffer.push_char(yytext[0]); }

<LAMBDA_BODY>\(     { ++lambda_depth; string_buffer.push_char('('); }
<LAMBDA_BODY>\)     {
        if (--lambda_depth >= 0) {
            string_buffer.push_char(')');
        } else {
            BEGIN(INITIAL);
            return lambda_end();
        }
    }
<LAMBDA_BODY>\n     { tl::raise_error_text(tl::E_SYNTAX, "')' expected"); }
<LAMBDA_BODY>[^()\n]+ { string_buffer.append(yytext, uint32_t(yyleng)); }

<INITIAL,OCTAL,HEX,DQUOTE,SQUOTE,LAMBDA_BODY><<EOF>> {
        BEGIN(INITIAL);
        int t = end_of_input();
        if (t) return t;
        yyrestart(&yyin);
    }

%%

namespace tl {

void c_compiler::reset_scanner() {
    BEGIN(INITIAL);
    yyrestart(&yyin);
    span_start = span_end = 0;
}

}  // namespace tl
