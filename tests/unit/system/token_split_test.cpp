// The plain delimiter scanner and the cover of regular-expression matches behind STRTOK.
#include "core/error.h"
#include "system/regex_cache.h"
#include "system/token_split.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tl {
namespace {

// Fields as "start:end" joined by blanks.
std::string show(const token_spans& spans) {
    // No fields at all show as an empty string, while a single empty field shows as "0:0", so the
    // expected texts keep the two apart.
    std::string s;
    for (const s_token_span& span : spans) {
        if (!s.empty()) s += ' ';
        s += std::to_string(span.start) + ":" + std::to_string(span.end);
    }
    return s;
}

std::string plain(const char* text, const char* delimiters, bool preserve, const char* escapes = nullptr) {
    s_token_scanner sc;
    sc.init(text, int64_t(std::strlen(text)), delimiters, uint32_t(std::strlen(delimiters)), escapes,
            escapes ? uint32_t(std::strlen(escapes)) : 0);
    token_spans spans;
    plain_token_spans(sc, preserve, spans);
    return show(spans);
}

// In ",a,,b," the commas sit at 0, 2, 3 and 5. Preserving keeps the empty fields 0:0, 3:3 and 6:6;
// otherwise only 1:2 and 4:5 remain. An escaped comma stays inside its field together with the
// backslash, giving 0:4, but after an escaped backslash the comma splits again, giving 0:3 and
// 4:5. Empty text has no field even when preserving.
TEST(TokenScanner, PlainFields) {
    struct {
        const char* text;
        const char* delimiters;
        bool preserve;
        const char* escapes;
        const char* expected;
    } cases[] = {
        {" a  bc ", " \t", false, nullptr, "1:2 4:6"},
        {",a,,b,", ",", false, nullptr, "1:2 4:5"},
        {",a,,b,", ",", true, nullptr, "0:0 1:2 3:3 4:5 6:6"},
        {",,", ",", true, nullptr, "0:0 1:1 2:2"},
        {",,", ",", false, nullptr, ""},
        {"", ",", true, nullptr, ""},
        {"abc", ",", true, nullptr, "0:3"},
        {"a\\,b,c", ",", false, "\\", "0:4 5:6"},
        {"a\\\\,b", ",", false, "\\", "0:3 4:5"},
        {"a,b;c", ",;", false, nullptr, "0:1 2:3 4:5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plain(c.text, c.delimiters, c.preserve, c.escapes), c.expected) << c.text;
}

TEST(TokenScanner, EscapeInThePatternIsRefused) {
    s_token_scanner sc;
    try {
        sc.init("a,b", 3, ",", 1, ",", 1);
        ADD_FAILURE() << "no error";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_ERROR);
        EXPECT_NE(std::strstr(e.text, "PATTERN and ESCAPE overlap"), nullptr);
    }
}

// The matches cover 0, 1 and 4 of a text of length 6. From 0 the two touching matches are passed
// in one call, giving 2, and index tells how many matches lie behind that position. From 4 the
// answer is 5 with all three behind it.
TEST(MatchCover, NextUncoveredStepsOverAdjacentMatches) {
    const token_spans matches{{0, 1}, {1, 2}, {4, 5}};
    const s_match_cover cover{matches.data(), 3, 6};
    int64_t index = -1;
    EXPECT_EQ(cover.next_uncovered(0, index), 2);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(cover.next_uncovered(3, index), 3);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(cover.next_uncovered(4, index), 5);
    EXPECT_EQ(index, 3);
    // Here the two matches cover the whole text, so no position is left and the result is -1, with
    // index at the match count.
    const s_match_cover whole{matches.data(), 2, 2};
    EXPECT_EQ(whole.next_uncovered(0, index), -1);
    EXPECT_EQ(index, 2);
}

// Matches are collected over the whole text first; the fields are then derived from those spans
// and the text length alone.
std::string regex_fields(const char* pattern, const char* text, bool preserve) {
    c_compiled_regex re;
    re.compile(pattern, 0);
    token_spans matches, spans;
    regex_matches(re.get(), text, int64_t(std::strlen(text)), matches);
    regex_token_spans(matches, int64_t(std::strlen(text)), preserve, spans);
    return show(spans);
}

// The fields follow the plain scanner's rules: two touching matches in "--" enclose three empty
// fields when preserving and none otherwise. For "^a" only the leading letter is a match, so the
// later "a" stays inside the field 1:4.
TEST(MatchCover, RegexFieldsAtLeadingAdjacentAndTrailingMatches) {
    struct {
        const char* pattern;
        const char* text;
        bool preserve;
        const char* expected;
    } cases[] = {
        {"[0-9]+", "a1b22c", false, "0:1 2:3 5:6"},
        {",", ",a,,b,", false, "1:2 4:5"},
        {",", ",a,,b,", true, "0:0 1:2 3:3 4:5 6:6"},
        {",", ",,a", true, "0:0 1:1 2:3"},
        {"-", "--", true, "0:0 1:1 2:2"},
        {"-", "--", false, ""},
        {"x", "abc", true, "0:3"},
        {"x", "", false, ""},
        {"^a", "abab", false, "1:4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(regex_fields(c.pattern, c.text, c.preserve), c.expected) << c.pattern << " " << c.text;
}

// "x*" matches nothing at position 0 of "abc", so a search resumed at the match's end would stay
// there forever; an error is raised instead.
TEST(MatchCover, EmptyMatchAtTheSearchPositionStops) {
    try {
        regex_fields("x*", "abc", false);
        ADD_FAILURE() << "no error";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_INTERN);
        EXPECT_NE(std::strstr(e.text, "empty match: infinite loop"), nullptr);
    }
}

}  // namespace
}  // namespace tl
