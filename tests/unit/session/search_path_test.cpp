/*
 * Checks how expand_path turns a list of path entries into directories, against a small tree built
 * in a scratch directory. The fixture enters that directory before each test, so relative entries
 * such as +D resolve inside it. The table cases go through expand_text, which asks for the scalar
 * form and hands back text and count, while the array form is called directly. Further tests cover
 * environment variables, the home directory, patterns and symbolic links that lead back up the
 * tree.
 */
#include "session/search_path.h"

#include "core/data_cell.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace tl {
namespace {

using test::c_scratch_dir;

// The scalar result text and the count, through the cells.
std::pair<std::string, int32_t> expand_text(const char* path, uint32_t options) {
    c_data result, count;
    expand_path(path, options, result, &count);
    EXPECT_EQ(result.type(), STRING);
    EXPECT_FALSE(result.is_array());
    EXPECT_EQ(count.type(), LONG);
    // The text is copied into a std::string here, before undef releases the cell; a result without
    // a string object counts as empty.
    std::pair<std::string, int32_t> out{result.string_object() ? result.string_object()->text() : "",
                                        count.value.i4};
    result.undef();
    count.undef();
    return out;
}

class SearchPath : public ::testing::Test {
protected:
    c_scratch_dir scratch;
    void SetUp() override {
        ASSERT_TRUE(scratch.enter());
        // mkdir makes one level at a time, so parents come before children. X, a and b stay empty,
        // and D/E will hold just a hidden source file.
        for (const char* d : {"D", "D/E", "D/E/F", "X", "a", "b", "T", "T/U"}) scratch.make_dir(d);
        scratch.write_file("D/x.pro", "");
        scratch.write_file("D/E/F/y.pro", "");
        scratch.write_file("D/E/.hidden.pro", "");
        scratch.write_file("T/U/z.tlm", "");
    }
};

// A leading + searches the tree below an entry: +D gives D and D/E/F, which hold x.pro and y.pro,
// and skips D/E because its one .pro file is hidden; EXPAND_PATH_ALL_DIRS brings D/E back. Both ;
// and : separate entries, the result is joined with :, and repeats keep their first place, so
// b;a;b;a becomes b:a with count 2.
TEST_F(SearchPath, Expansions) {
    struct {
        const char* path;
        uint32_t options;
        const char* text;
        int32_t count;
    } cases[] = {
        {"", 0, "", 0},
        {";;:", 0, "", 0},
        {"+", 0, "", 0},
        {"a;b;a", 0, "a:b", 2},
        {"b;a;b;a", 0, "b:a", 2},
        {"a:b", 0, "a:b", 2},
        {"+D", 0, "D:D/E/F", 2},
        {"+D", EXPAND_PATH_ALL_DIRS, "D:D/E:D/E/F", 3},
        {"X;+D", EXPAND_PATH_ALL_DIRS, "X:D:D/E:D/E/F", 4},
        {"X", EXPAND_PATH_ALL_DIRS, "X", 1},
        {"+X", 0, "", 0},
        {"+T", EXPAND_PATH_DLM, "T/U", 1},
        {"+D", EXPAND_PATH_DLM, "", 0},
        {"/nosuch;+/nosuch2", 0, "/nosuch:/nosuch2", 2},
        {"D/x.pro;+D/x.pro", 0, "D/x.pro", 1},
        {"D/", 0, "D", 1},
        // EXPAND_PATH's own rule: a plain entry stays only as a directory holding source files.
        {"X;D;a;/nosuch;D/x.pro", EXPAND_PATH_SOURCES_ONLY, "D", 1},
        {"X;D;/nosuch", EXPAND_PATH_SOURCES_ONLY | EXPAND_PATH_ALL_DIRS, "X:D:/nosuch", 3},
        {"T/U;D", EXPAND_PATH_SOURCES_ONLY | EXPAND_PATH_DLM, "T/U", 1},
        {"X;+D", EXPAND_PATH_SOURCES_ONLY, "D:D/E/F", 2},
    };
    for (const auto& c : cases) {
        auto [text, count] = expand_text(c.path, c.options);
        EXPECT_EQ(text, c.text) << c.path;
        EXPECT_EQ(count, c.count) << c.path;
    }
}

TEST_F(SearchPath, PatternsEnvironmentAndArrays) {
    test::c_env_guard env;
    env.set("TL_SS1_ROOT", scratch.path());
    env.set("HOME", scratch.path());
    EXPECT_EQ(expand_text("+$TL_SS1_ROOT/D", 0).first, scratch.path() + "/D:" + scratch.path() + "/D/E/F");
    EXPECT_EQ(expand_text("~/X", 0).first, scratch.path() + "/X");
    EXPECT_EQ(expand_text("[X]", 0).first, "X");
    // Only the first match (in listing order) replaces the entry.
    auto [first, n] = expand_text("[ab]", 0);
    // The order of a directory listing depends on the file system, so either match is accepted.
    EXPECT_TRUE(first == "a" || first == "b") << first;
    EXPECT_EQ(n, 1);

    c_data result, count;
    expand_path("a;b", EXPAND_PATH_ARRAY, result, &count);
    ASSERT_TRUE(result.is_array());
    ASSERT_EQ(result.n_elements(), 2);
    auto* elements = static_cast<c_string<32>*>(result.value.block.data);
    EXPECT_STREQ(elements[0].text(), "a");
    EXPECT_STREQ(elements[1].text(), "b");
    EXPECT_EQ(count.value.i4, 2);
    // The cell still holds the array of the call before. A list without entries replaces it with a
    // scalar empty string even when an array is asked for, and the count pointer may be null.
    expand_path(";", EXPAND_PATH_ARRAY, result, nullptr);
    EXPECT_FALSE(result.is_array());
    EXPECT_EQ(result.type(), STRING);
    EXPECT_EQ(result.string_object()->length(), 0u);
    result.undef();
    count.undef();
}

TEST_F(SearchPath, LinkCyclesEnd) {
    // A link target is resolved from the folder holding the link, so D/E/up leads back to D, and a
    // walk that followed it freely would not end.
    ASSERT_EQ(symlink("..", "D/E/up"), 0);
    ASSERT_EQ(symlink("../E", "D/E/F/again"), 0);
    auto [text, count] = expand_text("+D", EXPAND_PATH_ALL_DIRS);
    EXPECT_EQ(text, "D:D/E:D/E/F");
    EXPECT_EQ(count, 3);
}

}  // namespace
}  // namespace tl
