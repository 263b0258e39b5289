// STRMID's cyclic position and length lists, STRPOS's offsets and directions, and the wildcard
// matcher of STRMATCH.
#include "system/string_routines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tl {
namespace {

// Cuts as "text:start+count" joined by blanks.
std::string cuts(std::vector<uint32_t> lengths, int64_t m, std::vector<int32_t> firsts, std::vector<int32_t> counts,
                 bool reverse = false) {
    std::vector<s_strmid_cut> out;
    strmid_cuts(lengths.data(), int64_t(lengths.size()), m, firsts.data(), int64_t(firsts.size()),
                counts.empty() ? nullptr : counts.data(), int64_t(counts.size()), reverse, out);
    std::string s;
    for (const s_strmid_cut& p : out) {
        if (!s.empty()) s += ' ';
        s += std::to_string(p.text) + ":" + std::to_string(p.start) + "+" + std::to_string(p.count);
    }
    return s;
}

TEST(StrmidCuts, PositionAndLengthListsRunCyclically) {
    // Three cuts of one text, two lengths: the lengths wrap after the second cut.
    EXPECT_EQ(cuts({6}, 3, {0, 2, 4}, {1, 2}), "0:0+1 0:2+2 0:4+1");
    // One cut per text, two positions for three texts: the positions wrap across texts.
    EXPECT_EQ(cuts({3, 3, 3}, 1, {0, 1}, {}), "0:0+3 1:1+2 2:0+3");
    // Two cuts per text: both lists continue from text to text instead of restarting.
    EXPECT_EQ(cuts({4, 4}, 2, {0, 1, 2}, {1, 2, 3}), "0:0+1 0:1+2 1:2+2 1:0+1");
    // Negative lengths count 0; no lengths reach to the end.
    EXPECT_EQ(cuts({5}, 2, {1, 3}, {-4}), "0:0+0 0:0+0");
    EXPECT_EQ(cuts({5}, 2, {1, 3}, {}), "0:1+4 0:3+2");
}

TEST(StrmidSpan, Offsets) {
    struct {
        uint32_t length;
        int32_t first, count;
        bool reverse;
        uint32_t start, taken;
    } cases[] = {
        {6, 2, 3, false, 2, 3},  {6, -3, -1, false, 0, 6}, {6, 1, -1, true, 4, 2},  {6, 10, -1, false, 0, 0},
        {6, 4, 10, false, 4, 2}, {6, 9, 2, true, 0, 2},    {6, -1, 2, true, 0, 0},  {0, 0, -1, false, 0, 0},
        {6, 2, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        uint32_t start = 99, taken = 99;
        strmid_span(c.length, c.first, c.count, c.reverse, start, taken);
        EXPECT_EQ(taken, c.taken) << c.first << " " << c.count;
        if (taken) {
            EXPECT_EQ(start, c.start) << c.first << " " << c.count;
        }
    }
}

int32_t strpos(const char* t, const char* s, bool has_position, int32_t position, bool reverse_offset,
               bool reverse_search) {
    s_strpos_options o{has_position, position, reverse_offset, reverse_search};
    return strpos_one(t, uint32_t(std::strlen(t)), s, uint32_t(std::strlen(s)), o);
}

TEST(Strpos, OffsetsAndDirections) {
    EXPECT_EQ(strpos("abcabc", "bc", false, 0, false, false), 1);
    EXPECT_EQ(strpos("abcabc", "bc", true, 2, false, false), 4);
    EXPECT_EQ(strpos("abcabc", "bc", false, 0, false, true), 4);
    EXPECT_EQ(strpos("abcabc", "c", true, 1, true, false), 5);
    EXPECT_EQ(strpos("abcabc", "bc", true, 3, false, true), 1);
    EXPECT_EQ(strpos("abcabc", "a", false, 0, true, false), -1);
    EXPECT_EQ(strpos("abcabc", "a", true, 6, true, true), -1);
    EXPECT_EQ(strpos("abcabc", "abc", true, 0, true, true), 3);
    EXPECT_EQ(strpos("ab", "abc", false, 0, false, true), -1);
    // An empty search text: the position, or the last index.
    EXPECT_EQ(strpos("abc", "", false, 0, false, false), 2);
    EXPECT_EQ(strpos("abc", "", true, 1, true, true), 1);
    EXPECT_EQ(strpos("abc", "", true, 7, false, false), 2);
    EXPECT_EQ(strpos("", "", false, 0, false, false), -1);
    EXPECT_EQ(strpos("", "a", false, 0, false, false), -1);
}

TEST(Wildcard, Patterns) {
    struct {
        const char* text;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"abc", "a*", true},      {"abc", "*", true},       {"", "*", true},         {"abc", "", false},
        {"", "", false},          {"abc", "a?c", true},     {"ac", "a?c", false},    {"abc", "a**c", true},
        {"abcd", "a*c", false},   {"abcbc", "a*bc", true},  {"abc", "[!a]*", false}, {"bbc", "[!a]*", true},
        {"b", "[a-c]", true},     {"d", "[a-c]", false},    {"-", "[a-]", true},     {"-", "[-a]", true},
        {"]", "[\\]]", true},     {"a*c", "a\\*c", true},   {"abc", "a\\*c", false}, {"a\\", "a\\", true},
        {"a[b", "a[b", true},     {"x]", "[^a]]", true},    {"ABC", "abc", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcard_match(c.text, uint32_t(std::strlen(c.text)), c.pattern, uint32_t(std::strlen(c.pattern))),
                  c.matches)
            << c.text << " ~ " << c.pattern;
}

}  // namespace
}  // namespace tl
