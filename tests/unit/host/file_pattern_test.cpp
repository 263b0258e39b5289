/*
 * Checks the expansion of file name patterns against a small tree of files built afresh for each
 * test. Most cases go through expand, which runs one pattern, copies the results out, frees them
 * and sorts the copies, so expected lists must be written in byte order. Separate tests cover
 * wildcards and braces, the returned flags and counts, environment variables and the tilde, and
 * the length limits.
 */
#include "host/file_pattern.h"

#include "core/error.h"
#include "session/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tl {
namespace {

using test::c_env_guard;
using test::c_scratch_dir;
using names = std::vector<std::string>;

// The results of one expansion, sorted (the directory order is the platform's).
names expand(const std::string& pattern, int32_t flags, int32_t* out_flags = nullptr) {
    s_glob g{};
    file_glob(g, pattern.c_str(), flags);
    names out;
    for (uint32_t i = 0; i < g.results.count; ++i) out.emplace_back(g.results.at(i));
    // The results are copied into strings and the flags read before glob_free, so nothing returned
    // refers to freed memory.
    EXPECT_EQ(uint32_t(g.path_count), g.results.count);
    if (out_flags) *out_flags = g.flags;
    glob_free(g);
    std::sort(out.begin(), out.end());
    return out;
}

class FilePattern : public ::testing::Test {
protected:
    c_scratch_dir scratch;
    void SetUp() override {
        // The patterns are relative, so the test has to run inside the scratch directory. A fatal
        // failure in SetUp keeps the test body from running elsewhere.
        ASSERT_TRUE(scratch.enter());
        for (const char* f : {"a.pro", ".hidden.pro", "b.txt", "data2.txt", "apple", "banana", "cherry", "Apple",
                              "]x", "plain"})
            scratch.write_file(f, "");
        scratch.make_dir("sub");
        scratch.make_dir("sub/deep");
        scratch.write_file("sub/deep/y.pro", "");
        scratch.write_file("sub/f.txt", "");
    }
};

TEST_F(FilePattern, Wildcards) {
    // In byte order "Apple" comes before "]x", and both before lower-case names. A leading dot
    // must be matched by a dot unless GLOB_PERIOD is given, which is why [!a-z]* does not list
    // .hidden.pro. GLOB_NOMAGIC returns a pattern without a match only if it has no wildcard:
    // plain.txt comes back, x* does not.
    struct {
        const char* pattern;
        int32_t flags;
        names expected;
    } cases[] = {
        {"*.pro", 0, {"a.pro"}},
        {"*.pro", GLOB_PERIOD, {".hidden.pro", "a.pro"}},
        {".*.pro", 0, {".hidden.pro"}},
        {"data{1,2}.txt", GLOB_BRACE, {"data2.txt"}},
        {"{a,b}.{pro,txt}", GLOB_BRACE, {"a.pro", "b.txt"}},
        {"{a,{b,c}}*", GLOB_BRACE, {"a.pro", "apple", "b.txt", "banana", "cherry"}},
        {"data{1,2}.txt", 0, {}},
        {"x*", 0, {}},
        {"x*", GLOB_NOCHECK, {"x*"}},
        {"x*", GLOB_NOMAGIC, {}},
        {"plain.txt", GLOB_NOMAGIC, {"plain.txt"}},
        {"plain", 0, {"plain"}},
        {"[a-c]*", 0, {"a.pro", "apple", "b.txt", "banana", "cherry"}},
        {"[!a-z]*", 0, {"Apple", "]x"}},
        {"[^abcdp]*", 0, {"Apple", "]x", "sub"}},
        {"[]]x", 0, {"]x"}},
        {"?pple", 0, {"Apple", "apple"}},
        {"[x", GLOB_NOCHECK, {"[x"}},
        {"sub/*/y.pro", 0, {"sub/deep/y.pro"}},
        {"*/f.txt", 0, {"sub/f.txt"}},
        {"su*", GLOB_MARK, {"sub/"}},
        {"sub/*", GLOB_MARK, {"sub/deep/", "sub/f.txt"}},
        {"sub//", 0, {"sub"}},
        {"/", 0, {"/"}},
        {"sub\\*", GLOB_NOCHECK, {"sub\\*"}},
    };
    for (const auto& c : cases) EXPECT_EQ(expand(c.pattern, c.flags), c.expected) << c.pattern;
}

TEST_F(FilePattern, FlagsWordAndCounts) {
    int32_t flags = 0;
    // GLOB_MAGCHAR is a result, not a request: passed in with a plain name it comes back cleared,
    // and with a wildcard it is set. GLOB_LIMIT is added in both cases, and the bit 0x8000 is
    // carried through.
    expand("*.pro", GLOB_MAGCHAR | 0x8000, &flags);
    EXPECT_EQ(flags, GLOB_MAGCHAR | GLOB_LIMIT | 0x8000);
    expand("a.pro", GLOB_MAGCHAR, &flags);
    EXPECT_EQ(flags, GLOB_LIMIT);
    s_glob g{};
    file_glob(g, "nothing*", GLOB_NOCHECK);
    // GLOB_NOCHECK puts the pattern itself into the list, which counts as a path but not as a
    // match.
    EXPECT_EQ(g.match_count, 0);
    EXPECT_EQ(g.path_count, 1);
    file_glob(g, "*.txt", 0);  // each expansion starts empty
    EXPECT_EQ(g.match_count, 2);
    EXPECT_EQ(g.path_count, 2);
    glob_free(g);
}

TEST_F(FilePattern, EnvironmentAndTilde) {
    c_env_guard env;
    env.set("HOME", scratch.path());
    env.set("TL_SS1_DIR", scratch.path());
    env.set("TL_SS1_DOLLAR", "$HOME");
    env.unset("TL_SS1_UNSET");
    const std::string home = scratch.path();
    // A reference that cannot be resolved stays as text: an unset name, empty or unclosed braces,
    // a $ at the end. A value is not expanded again, so TL_SS1_DOLLAR yields $HOME literally.
    // Braces are split before the tilde is looked at, so it works at the head of an alternative. A
    // lone ~ gets no slash from GLOB_MARK.
    struct {
        const char* pattern;
        int32_t flags;
        names expected;
    } cases[] = {
        {"$TL_SS1_DIR/*.pro", GLOB_ENV, {home + "/a.pro"}},
        {"${TL_SS1_DIR}/a.pro", GLOB_ENV, {home + "/a.pro"}},
        {"$TL_SS1_DIR/*.pro", 0, {}},
        {"$TL_SS1_UNSET/x", GLOB_ENV | GLOB_NOCHECK, {"$TL_SS1_UNSET/x"}},
        {"${}x", GLOB_ENV | GLOB_NOCHECK, {"${}x"}},
        {"${TL_SS1_DIR", GLOB_ENV | GLOB_NOCHECK, {"${TL_SS1_DIR"}},
        {"$TL_SS1_DOLLAR", GLOB_ENV | GLOB_NOCHECK, {"$HOME"}},
        {"end$", GLOB_ENV | GLOB_NOCHECK, {"end$"}},
        {"~", GLOB_TILDE | GLOB_MARK, {home}},
        {"~/", GLOB_TILDE, {home}},
        {"~/a.pro", GLOB_TILDE, {home + "/a.pro"}},
        {"~/*.txt", GLOB_TILDE, {home + "/b.txt", home + "/data2.txt"}},
        {"{~/a.pro,plain}", GLOB_TILDE | GLOB_BRACE, {home + "/a.pro", "plain"}},
        {"~nobody", GLOB_TILDE | GLOB_NOCHECK, {"~nobody"}},
        {"~", GLOB_NOCHECK, {"~"}},
    };
    for (const auto& c : cases) EXPECT_EQ(expand(c.pattern, c.flags), c.expected) << c.pattern;
}

TEST_F(FilePattern, Limits) {
    s_glob g{};
    // The longest pattern accepted has 259 characters; code 0 stands for no error thrown.
    for (const auto& [pattern, code] : std::vector<std::pair<std::string, int32_t>>{
             {"", E_EMPTY}, {std::string(260, 'a'), E_TOOLONG}, {std::string(259, 'a'), 0}}) {
        int32_t got = 0;
        try {
            file_glob(g, pattern.c_str(), GLOB_NOCHECK);
        } catch (const c_error& e) {
            got = e.code;
        }
        EXPECT_EQ(got, code) << pattern.size();
    }
    // A walk whose paths pass the limit ends the brace expansion; what was found stays.
    const std::string longdir(200, 'd');
    scratch.make_dir(longdir);
    scratch.write_file(longdir + "/" + std::string(100, 'f'), "");
    // The path found would have 200 + 1 + 100 = 301 characters. With that alternative first, a.pro
    // is never reached; with it second, a.pro is already in the list. In neither case is an error
    // thrown.
    EXPECT_EQ(expand("{" + longdir + "/*,a.pro}", GLOB_BRACE), names{});
    EXPECT_EQ(expand("{a.pro," + longdir + "/*}", GLOB_BRACE), names{"a.pro"});
    glob_free(g);
}

}  // namespace
}  // namespace tl
