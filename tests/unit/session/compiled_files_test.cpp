// Routine files compiled to their end: the check that a compilation stopped at a routine's END
// left nothing of the file, and the record that keeps an unchanged file from being compiled
// again for a routine it does not define.
#include "compiler/input_source.h"
#include "session/compiled_files.h"
#include "session/routine_registry.h"
#include "session/scratch_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace tl::test {
namespace {

// Hands the scanner `lines` lines of the text, as the compiler reads them.
bool stopped_after(const std::string& text, int lines) {
    c_input_string input(text.data(), text.size());
    char buffer[256];
    bool new_line = false;
    for (int i = 0; i < lines; ++i) input.lexer_input(buffer, sizeof buffer, new_line);
    return nothing_follows_routine_end(input);
}

TEST(CompiledFiles, NothingFollowsRoutineEnd) {
    struct s_case {
        const char* text;
        int lines_read;
        bool whole;
    } const cases[] = {
        {"pro a\nend\n", 2, true},
        {"pro a\nend", 2, true},
        {"pro a\r\n  END  ; done\r\n\r\n; a comment\n   \n", 2, true},
        {"pro a\nend\nfunction a\nreturn, 1\nend\n", 2, false},
        {"pro a\nend\n\n  x = 1\n", 2, false},
        {"pro a\nend & pro b & end\n", 2, false},   // more on the END line
        {"pro a\nendif\n", 2, false},
        {"pro a\nend\n\n", 3, false},               // the scanner read past the END line
        {"pro a\nend\n", 1, false},
        {"pro a\nend\n", 0, false},
    };
    for (const s_case& c : cases) EXPECT_EQ(stopped_after(c.text, c.lines_read), c.whole) << c.text;
}

TEST(CompiledFiles, UnchangedFileCannotDefineWhatItDidNot) {
    c_scratch_dir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir.at("r.pro");
    dir.write_file("r.pro", "pro r\nend\n");
    s_file_state state;
    ASSERT_TRUE(file_state_of(path.c_str(), state));
    c_compiled_files files;
    static const char procedure_name[] = "R";
    files.record(path, state, {{1, procedure_name}});
    EXPECT_TRUE(files.cannot_define(path, 2, procedure_name));
    // What the file defined and is asked for again comes from compiling it again.
    EXPECT_FALSE(files.cannot_define(path, 1, procedure_name));
    EXPECT_FALSE(files.cannot_define(dir.at("other.pro"), 2, procedure_name));
    // A change of the same length within the clock's resolution is a change.
    dir.write_file("r.pro", "pro q\nend\n");
    EXPECT_FALSE(files.cannot_define(path, 2, procedure_name));
    dir.write_file("r.pro", "pro r\nend\n");
    EXPECT_TRUE(files.cannot_define(path, 2, procedure_name));
    files.clear();
    EXPECT_FALSE(files.cannot_define(path, 2, procedure_name));
}

TEST(CompiledFiles, FilesIncludingOthersHaveNoState) {
    EXPECT_TRUE(includes_other_files("pro a\n  @other\nend\n"));
    EXPECT_TRUE(includes_other_files("@first"));
    EXPECT_FALSE(includes_other_files("pro a\n  print, 'x@y'\nend\n"));
    c_scratch_dir dir;
    ASSERT_FALSE(dir.path().empty());
    dir.write_file("i.pro", "pro i\n\t@j\nend\n");
    s_file_state state;
    EXPECT_FALSE(file_state_of(dir.at("i.pro").c_str(), state));
}

TEST(CompiledFiles, OnlyRegularFilesHaveAState) {
    s_file_state state;
    EXPECT_FALSE(file_state_of("/dev/zero", state));
    EXPECT_FALSE(file_state_of("/", state));
    EXPECT_FALSE(file_state_of("/no/such/file.pro", state));
    EXPECT_FALSE(file_state_of(nullptr, state));
}

}  // namespace
}  // namespace tl::test
