/*
 * Checks the lookup of abbreviated keywords in a list of names, and the prefix test on two engine
 * texts. The matchers return the index of the match, -1 for none and -2 when several names fit.
 * One scans the whole list; the other relies on the names being sorted by first letter, and the
 * tests show where the two agree and differ.
 */
#include "core/keyword_match.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace tl {
namespace {

// A list of engine texts built from C strings.
class c_name_list {
public:
    c_name_list(std::initializer_list<const char*> names) {
        strings_.resize(names.size());
        size_t i = 0;
        for (const char* n : names) strings_[i++].init_cstr(n);
        // The pointers are taken only after strings_ has its final size and every text is set,
        // because a later resize could move the strings and leave the pointers stale.
        for (auto& s : strings_) pointers_.push_back(s.text());
    }
    ~c_name_list() {
        for (auto& s : strings_) s.release();
    }
    const char* const* data() const { return pointers_.data(); }
    uint32_t size() const { return uint32_t(pointers_.size()); }

private:
    std::vector<c_string<32>> strings_;
    std::vector<const char*> pointers_;
};

struct s_match_case {
    const char* name;
    int32_t expected;
};

TEST(KeywordMatch, ExactWinsElseUniquePrefix) {
    c_name_list list{"PRINT", "PRINTF", "PRO"};
    // "PRINT" also begins "PRINTF", but the exact name wins and gives 0. "PRI" fits both and is
    // exact for neither, so it gives -2. Case matters: "print" finds nothing.
    const s_match_case cases[] = {
        {"PR", -2}, {"PRINT", 0}, {"PRINTF", 1}, {"PRO", 2}, {"PRI", -2},
        {"PRINTFX", -1}, {"X", -1}, {"print", -1}, {"P", -2},
    };
    for (const s_match_case& k : cases) {
        EXPECT_EQ(match_keyword_abbreviation(k.name, uint32_t(std::strlen(k.name)), list.data(), list.size()),
                  k.expected)
            << k.name;
        EXPECT_EQ(match_sorted_keyword_abbreviation(k.name, uint32_t(std::strlen(k.name)), list.data(),
                                                    list.size()),
                  k.expected)
            << k.name;
    }
}

TEST(KeywordMatch, DuplicateNameWithNothingLongerIsNoMatch) {
    c_name_list list{"COLOR", "COLOR"};
    // Two exact hits cancel each other, leaving only longer names to match: none here, so -1, but
    // "COLORS" at index 2 in the second list.
    EXPECT_EQ(match_keyword_abbreviation("COLOR", 5, list.data(), list.size()), -1);
    EXPECT_EQ(match_keyword_abbreviation("COL", 3, list.data(), list.size()), -2);
    c_name_list longer{"COLOR", "COLOR", "COLORS"};
    EXPECT_EQ(match_keyword_abbreviation("COLOR", 5, longer.data(), longer.size()), 2);
}

TEST(KeywordMatch, EngineTextNameAndEmptyList) {
    c_name_list list{"CONTINUE", "COMPILE", "RESET_SESSION", "RUN", "RETURN"};
    c_string<32> name;
    name.init_cstr("RU");
    EXPECT_EQ(match_keyword_abbreviation(name.text(), list.data(), list.size()), 3);
    name.assign_cstr("RE");
    EXPECT_EQ(match_keyword_abbreviation(name.text(), list.data(), list.size()), -2);
    name.assign_cstr("RES");
    EXPECT_EQ(match_keyword_abbreviation(name.text(), list.data(), list.size()), 2);
    // A count of 0 gives -1 although the list pointer is valid.
    EXPECT_EQ(match_keyword_abbreviation(name.text(), list.data(), 0), -1);
    name.release();
}

TEST(KeywordMatch, SortedVariantScansOnlyTheFirstLettersRun) {
    // Sorted by first character only; an entry out of place outside the run is not seen.
    c_name_list list{"ALPHA", "BETA", "BIG", "BOX", "CAT", "BOAT"};
    // "BOAT" sits after "CAT", outside the run of B names, so "BO" finds only "BOX" at 3. The full
    // scan below sees both and returns -2.
    const s_match_case cases[] = {
        {"B", -2}, {"BE", 1}, {"BO", 3}, {"BOAT", -1}, {"C", 4}, {"A", 0}, {"D", -1}, {"0", -1},
    };
    for (const s_match_case& k : cases)
        EXPECT_EQ(match_sorted_keyword_abbreviation(k.name, uint32_t(std::strlen(k.name)), list.data(),
                                                    list.size()),
                  k.expected)
            << k.name;
    EXPECT_EQ(match_keyword_abbreviation("BO", 2, list.data(), list.size()), -2);
    EXPECT_EQ(match_keyword_abbreviation("BOA", 3, list.data(), list.size()), 5);
}

TEST(KeywordMatch, SymbolIsPrefix) {
    struct s_case {
        const char* a;
        const char* b;
        bool prefix;
    };
    // Equal texts count as a prefix, but an empty text never does, not even of another empty one.
    // The last pair agrees in its first eight characters and differs in the ninth, so a comparison
    // that stopped after eight would fail.
    const s_case cases[] = {
        {"AB", "ABC", true}, {"ABC", "ABC", true}, {"ABCD", "ABC", false},
        {"AC", "ABC", false}, {"", "ABC", false}, {"", "", false},
        {"ABCDEFGHI", "ABCDEFGHIJ", true}, {"ABCDEFGHX", "ABCDEFGHIJ", false},
    };
    for (const s_case& k : cases) {
        c_string<32> a, b;
        a.init_cstr(k.a);
        b.init_cstr(k.b);
        EXPECT_EQ(symbol_is_prefix(a.text(), b.text()), k.prefix) << k.a << " / " << k.b;
        a.release();
        b.release();
    }
}

}  // namespace
}  // namespace tl
