// The executor's regular-expression cache: first in, first out, flags in the key, and the entry
// a failed compile leaves behind.
#include "core/error.h"
#include "system/regex_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tl {
namespace {

// Gives each test its own empty set of slots; the destructor hands them back to the cache,
// including after a test whose lookup threw.
struct RegexCache : ::testing::Test {
    void* slots[regex_cache_size] = {};
    ~RegexCache() override { regex_cache_clear(slots); }

    // The reference points at the cached entry itself, so tests compare addresses to tell a hit
    // from a fresh compile. Use it only while the entry stays in the cache.
    s_regex_cache_entry& look(const std::string& pattern, int32_t flags = 0) {
        return regex_cache_lookup(slots, pattern.c_str(), uint32_t(pattern.size()), flags);
    }
    std::string key(uint32_t i) const {
        auto* e = static_cast<s_regex_cache_entry*>(slots[i]);
        return e ? std::string(e->key.text(), e->key.length()) : "<none>";
    }
};

TEST_F(RegexCache, RepeatedPatternCompilesOnce) {
    const uint64_t before = regex_compile_count();
    s_regex_cache_entry& first = look("[0-9]+");
    for (int i = 0; i < 100; ++i) EXPECT_EQ(&look("[0-9]+"), &first);
    EXPECT_EQ(regex_compile_count() - before, 1u);
}

// Slot 0 holds the newest entry. Adding p8 to eight full slots moves the others down one, so p0
// drops out and p1 becomes the oldest, in slot 7.
TEST_F(RegexCache, NinthPatternEvictsTheFirstAndHitsKeepTheOrder) {
    for (int i = 0; i < 8; ++i) look("p" + std::to_string(i));
    EXPECT_EQ(key(0), "p7");
    EXPECT_EQ(key(7), "p0");
    // A hit on the oldest does not make it newer.
    const uint64_t before = regex_compile_count();
    look("p0");
    EXPECT_EQ(regex_compile_count(), before);
    EXPECT_EQ(key(7), "p0");
    look("p8");
    EXPECT_EQ(key(0), "p8");
    EXPECT_EQ(key(7), "p1");
    look("p0");
    // One compile for p8 and one for the evicted p0; the earlier hit on p0 added none.
    EXPECT_EQ(regex_compile_count() - before, 2u);
}

TEST_F(RegexCache, FlagsArePartOfTheKey) {
    s_regex_cache_entry& plain = look("b");
    s_regex_cache_entry& folded = look("b", regex_flag_fold_case);
    EXPECT_NE(&plain, &folded);
    EXPECT_EQ(&look("b", regex_flag_fold_case | regex_flag_no_subexpr), &look("b", regex_flag_fold_case | regex_flag_no_subexpr));
    EXPECT_NE(&look("b", regex_flag_fold_case | regex_flag_no_subexpr), &folded);
    EXPECT_TRUE(regex_search(*folded.compiled, "ABC", 0, nullptr, false));
    EXPECT_FALSE(regex_search(*plain.compiled, "ABC", 0, nullptr, false));
}

// The failed entry has already pushed "a" to slot 1 when the error is raised, and a second failure
// pushes it to slot 2.
TEST_F(RegexCache, FailedCompileLeavesAnEmptyKeyInSlotZero) {
    look("a");
    try {
        look("(");
        ADD_FAILURE() << "no error";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_INTERN);
        EXPECT_NE(std::strstr(e.text, "unbalanced"), nullptr) << e.text;
    }
    EXPECT_EQ(key(0), "");
    EXPECT_EQ(key(1), "a");
    // Never found again: the next lookup compiles afresh.
    const uint64_t before = regex_compile_count();
    EXPECT_THROW(look("("), c_error);
    EXPECT_EQ(regex_compile_count() - before, 1u);
    EXPECT_EQ(key(2), "a");
}

// Nested repeats can divide 40 letters in a huge number of ways before the final "b" rules out a
// match. The last check shows that the same compiled pattern still answers normally after the
// error.
TEST(RegexSearch, RunawayPatternIsAnErrorNotANoMatch) {
    c_compiled_regex re;
    re.compile("(a+)+$", 0);
    const std::string text = std::string(40, 'a') + "b";
    s_regex_match m{};
    try {
        regex_search(re.get(), text.c_str(), 1, &m, false);
        ADD_FAILURE() << "no error";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_INTERN);
    }
    EXPECT_FALSE(regex_search(re.get(), "b", 1, &m, false));
}

}  // namespace
}  // namespace tl
