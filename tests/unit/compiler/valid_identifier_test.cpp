/*
 * Checks the repair of a text into an identifier and the test for being one, with the character
 * tables filled before each test.
 */
#include "compiler/valid_identifier.h"

#include "core/char_tables.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

struct ValidIdentifier : ::testing::Test {
    void SetUp() override { fill_char_tables(); }
};

// Unfit characters become '_'. A digit, a '$' or a reserved word in either case gets a '_' in
// front instead, so 1abc gives _1abc and Begin gives _Begin. An empty text becomes '_'.
TEST_F(ValidIdentifier, RepairsTexts) {
    const struct { const char* in; const char* out; } cases[] = {
        {"1abc", "_1abc"}, {"a-b", "a_b"}, {"", "_"},       {"end", "_end"},   {"!x", "!x"},
        {"$x", "_$x"},     {"abc", "abc"}, {"a b.c", "a_b_c"}, {"Begin", "_Begin"}, {"break", "_break"},
        {"continue", "_continue"}, {"x$1", "x$1"}, {"-", "_"}, {"!end", "!end"}, {"9", "_9"},
    };
    for (const auto& k : cases) {
        std::string s = k.in;
        make_valid_identifier(s);
        EXPECT_EQ(s, k.out) << '"' << k.in << '"';
        // A leading '!' is kept, even in !end, so those results are exempt from the identifier
        // test.
        EXPECT_TRUE(s[0] == '!' || is_identifier(s)) << s;
    }
}

// Digits and '$' are accepted after the first character only. Reserved words are refused whatever
// their case, but "ends" merely contains one.
TEST_F(ValidIdentifier, RecognisesIdentifiers) {
    const struct { const char* text; bool ok; } cases[] = {
        {"abc", true}, {"_a1$", true}, {"a", true},     {"", false},  {"1a", false}, {"$a", false},
        {"a-b", false}, {"IF", false}, {"endwhile", false}, {"Continue", false}, {"ends", true},
    };
    for (const auto& k : cases) EXPECT_EQ(is_identifier(k.text), k.ok) << k.text;
}

}  // namespace
}  // namespace tl
