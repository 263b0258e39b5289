/*
 * Checks the character lookup tables against hand-written class masks and against the C library.
 * The fixture fills the tables before each test, so no test depends on another having run first.
 * The tests then cross-check the class masks, the case maps, the identifier map and the way
 * negative codes fold onto the upper half, and finish with the scan that decides whether a counted
 * text is blank.
 */
#include "core/char_tables.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

namespace tl {
namespace {

class CharTables : public ::testing::Test {
protected:
    void SetUp() override { fill_char_tables(); }
};

// Masks are compared as whole values, so a surplus bit fails just like a missing one. Several rows
// sit at range edges: code 31 has no bits while ' ' has four, and 127 has one while 128 has none.
TEST_F(CharTables, ClassBitsOfSampleCharacters) {
    struct s_case {
        int c;
        uint32_t bits;
    };
    const s_case cases[] = {
        {' ', 0x1 | 0x40 | 0x20 | 0x200},
        {'\t', 0x1 | 0x40 | 0x20 | 0x100 | 0x200},
        {'\n', 0x1 | 0x40 | 0x100 | 0x200},
        {'\r', 0x1 | 0x40 | 0x100},
        {'\f', 0x1 | 0x40 | 0x100},
        {'\v', 0x1 | 0x40},
        {'\b', 0x100},
        {'"', 0x100 | 0x200},
        {'\\', 0x100 | 0x200},
        {'A', 0x2 | 0x8 | 0x10 | 0x80 | 0x200},
        {'F', 0x2 | 0x8 | 0x10 | 0x200},
        {'w', 0x2 | 0x8 | 0x10 | 0x80 | 0x200},
        {'z', 0x2 | 0x8 | 0x10 | 0x200},
        {'7', 0x4 | 0x10 | 0x200},
        {'_', 0x8 | 0x10 | 0x200},
        {'$', 0x10 | 0x200},
        {',', 0x40 | 0x800 | 0x1000 | 0x200},
        {'{', 0x800 | 0x1000 | 0x200},
        {'(', 0x400 | 0x1000 | 0x200},
        {'.', 0x400 | 0x1000 | 0x200},
        {'/', 0x400 | 0x1000 | 0x200},
        {')', 0x200},
        {127, 0x200},
        {0, 0},
        {31, 0},
        {128, 0},
        {0xE9, 0},
        {-1, 0},
    };
    for (const s_case& k : cases) EXPECT_EQ(char_class(k.c), k.bits) << "code " << k.c;
}

TEST_F(CharTables, GraphicsCommandLettersAreExactlyTheThirty) {
    const char* letters = "ABCDEGILMNRSUXWabcdegilmnrsuxw";
    int count = 0;
    for (int c = char_code_first; c <= char_code_last; ++c) {
        // strchr also finds the terminating zero of the list, so without c > 0 code 0 would count
        // as a listed letter.
        bool expected = c > 0 && c < 128 && std::strchr(letters, c) != nullptr;
        EXPECT_EQ(char_has_class(c, CHAR_GRAPHICS_CMD), expected) << c;
        count += expected;
    }
    // Fifteen letters in two cases make 30. This also guards the loop bounds: a range that missed
    // some letters would still match entry by entry but count fewer.
    EXPECT_EQ(count, 30);
}

TEST_F(CharTables, CaseMapsFollowTheCLibrary) {
    // The C functions are defined only for 0 to 255 and EOF, so negative codes get their own test
    // below.
    for (int c = 0; c <= 255; ++c) {
        EXPECT_EQ(char_to_lower(c), std::tolower(c)) << c;
        EXPECT_EQ(char_to_upper(c), std::toupper(c)) << c;
        EXPECT_EQ(char_is_space(c), std::isspace(c) != 0) << c;
        EXPECT_EQ(char_to_ident_upper(c), std::isspace(c) ? '_' : std::toupper(c)) << c;
    }
    EXPECT_EQ(char_to_upper('q'), 'Q');
    EXPECT_EQ(char_to_lower('Q'), 'q');
    EXPECT_EQ(char_to_ident_upper('\t'), '_');
    EXPECT_EQ(char_to_ident_upper('x'), 'X');
}

TEST_F(CharTables, NegativeCodesMirrorTheHighHalf) {
    // Index -k must hold the same entry as 256 - k: k = 1 pairs -1 with 255, and k = 128 pairs
    // -128 with 128.
    for (int k = 1; k <= 128; ++k) {
        EXPECT_EQ(char_lower_table[-k], char_lower_table[256 - k]) << k;
        EXPECT_EQ(char_upper_table[-k], char_upper_table[256 - k]) << k;
        EXPECT_EQ(char_ident_upper_table[-k], char_ident_upper_table[256 - k]) << k;
        EXPECT_EQ(char_class_table[-k], char_class_table[256 - k]) << k;
    }
    // This is -1 where char is signed and 255 where it is unsigned; both must give the same
    // result.
    const char high = static_cast<char>(0xFF);
    EXPECT_EQ(char_to_upper(high), char_to_upper(255));
    EXPECT_EQ(char_to_upper(-1), 255);
}

TEST_F(CharTables, LetterAndSpaceTests) {
    EXPECT_TRUE(char_is_letter('a'));
    EXPECT_TRUE(char_is_letter('Z'));
    EXPECT_FALSE(char_is_letter('_'));
    EXPECT_FALSE(char_is_letter('1'));
    EXPECT_TRUE(char_is_space(' '));
    EXPECT_FALSE(char_is_space('x'));
    EXPECT_TRUE(char_is_digit('0'));
    EXPECT_FALSE(char_is_digit('a'));
}

TEST_F(CharTables, AllBlank) {
    struct s_case {
        const char* text;
        size_t length;
        bool blank;
    };
    const s_case cases[] = {
        {"", 0, true},
        {"x", 0, true},
        {" \t\n\r\f\v", 6, true},
        {"  x ", 4, false},
        {"  x", 2, true},  // only the given length counts
        {"\0 ", 2, false},
    };
    // Zero length is blank whatever the text holds, and a zero byte inside the length is an
    // ordinary non-blank character, so the scan cannot stop at it.
    for (const s_case& k : cases) EXPECT_EQ(is_all_blank(k.text, k.length), k.blank) << k.text;
}

}  // namespace
}  // namespace tl
