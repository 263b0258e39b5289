/*
 * Checks two splitters that fill a string list: one cuts at a delimiter set given by the caller,
 * the other reads a command line with quotes and comments. Each list is converted to standard
 * strings and compared with the expected words.
 */
#include "core/text_split.h"

#include "core/engine_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tl {
namespace {

std::vector<std::string> words_of(const c_string_list& list) {
    std::vector<std::string> out;
    // The length is passed explicitly so that a zero byte inside a field survives the conversion.
    for (uint32_t i = 0; i < list.count; ++i) out.emplace_back(list.at(i), text_length(list.at(i)));
    return out;
}

using t_words = std::vector<std::string>;

TEST(SplitString, FieldsBetweenDelimiters) {
    struct s_case {
        std::string text;
        const char* delimiters;
        t_words words;
    };
    const s_case cases[] = {
        {",,a,,b,", ",", {"a", "b"}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"abc", ",", {"abc"}},
        {" one\ttwo \f three ", " \t\f", {"one", "two", "three"}},
        {"x;y,z", ",;", {"x", "y", "z"}},
        {"a\n\n\nb\n", "\n", {"a", "b"}},
        {std::string("a\0b,c", 5), ",", {std::string("a\0b", 3), "c"}},
    };
    c_string_list list{};
    for (const s_case& k : cases) {
        // The list is not cleared between cases, so the empty text after the first case yields no
        // fields only if the split discards the old ones.
        split_string(k.text.data(), uint32_t(k.text.size()), list, k.delimiters);
        EXPECT_EQ(words_of(list), k.words) << k.text;
    }
    split_string("p q", list, " ");  // a refill replaces the old fields
    EXPECT_EQ(words_of(list), (t_words{"p", "q"}));
    list.release();
}

TEST(SplitCommandWords, QuotesSeparatorsAndComments) {
    struct s_case {
        const char* text;
        t_words words;
    };
    // An opening quote inside a word continues it, but a closing quote ends it, so the third
    // word-joining case gives abcd and then ef. Empty quotes add no word, and an unclosed quote
    // runs to the end. A semicolon outside quotes drops the rest of the text.
    const s_case cases[] = {
        {"a 'b c' \"d;e\" ;f", {"a", "b c", "d;e"}},
        {"''", {}},
        {"\"\"", {}},
        {"ab\"cd\"", {"abcd"}},
        {"ab\"cd\"ef", {"abcd", "ef"}},
        {".run  file1,file2\tfile3\ffile4", {".run", "file1", "file2", "file3", "file4"}},
        {"x\r\ny", {"x\ny"}},
        {"'it\"s'", {"it\"s"}},
        {"\"don't\"", {"don't"}},
        {"'a,b c;d'", {"a,b c;d"}},
        {"'open to the end", {"open to the end"}},
        {";all comment", {}},
        {"", {}},
        {"  ,, ", {}},
        {"w1;", {"w1"}},
    };
    c_string_list list{};
    for (const s_case& k : cases) {
        split_command_words(k.text, list);
        EXPECT_EQ(words_of(list), k.words) << k.text;
    }
    list.release();
}

TEST(SplitCommandWords, LongLineGrowsTheList) {
    std::string line;
    t_words expected;
    for (int i = 0; i < 400; ++i) {
        std::string w = "word" + std::to_string(i);
        // Even words end in a space, odd ones are quoted and end in a comma, so both word forms
        // occur while the list grows.
        line += (i % 2 ? "'" + w + "'," : w + " ");
        expected.push_back(w);
    }
    c_string_list list{};
    split_command_words(line.data(), uint32_t(line.size()), list);
    EXPECT_EQ(words_of(list), expected);
    list.release();
}

}  // namespace
}  // namespace tl
