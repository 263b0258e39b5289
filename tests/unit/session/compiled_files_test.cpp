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
    // The procedure R stands as the file's compilation number 3 left it.
    const auto as_left = [](int32_t kind, const char* name, uint32_t source_id) -> uint32_t {
        return kind == 1 && name == procedure_name && source_id == 7 ? 3 : 0;
    };
    files.record(path, state, 7, {{1, procedure_name, 3}});
    EXPECT_TRUE(files.cannot_define(path, 2, procedure_name, as_left));
    // What the file defined and is asked for again comes from compiling it again.
    EXPECT_FALSE(files.cannot_define(path, 1, procedure_name, as_left));
    EXPECT_FALSE(files.cannot_define(dir.at("other.pro"), 2, procedure_name, as_left));
    // A change of the same length within the clock's resolution is a change.
    dir.write_file("r.pro", "pro q\nend\n");
    EXPECT_FALSE(files.cannot_define(path, 2, procedure_name, as_left));
    dir.write_file("r.pro", "pro r\nend\n");
    EXPECT_TRUE(files.cannot_define(path, 2, procedure_name, as_left));
    files.forget(path);
    EXPECT_FALSE(files.cannot_define(path, 2, procedure_name, as_left));
    files.record(path, state, 7, {{1, procedure_name, 3}});
    files.clear();
    EXPECT_FALSE(files.cannot_define(path, 2, procedure_name, as_left));
}

TEST(CompiledFiles, RoutinesCompiledSinceFromElsewhereAreCompiledAgain) {
    c_scratch_dir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir.at("r.pro");
    dir.write_file("r.pro", "pro r\nend\npro r_helper\nend\n");
    s_file_state state;
    ASSERT_TRUE(file_state_of(path.c_str(), state));
    static const char procedure_name[] = "R";
    static const char helper_name[] = "R_HELPER";
    c_compiled_files files;
    files.record(path, state, 7, {{1, procedure_name, 1}, {1, helper_name, 2}});
    struct s_case {
        uint32_t helper_stamp;  // what the helper's unit shows now (0: not from this file)
        bool cannot_define;
    } const cases[] = {
        {2, true},   // as the file left it
        {3, false},  // compiled again since, from another file or another content of this one
        {0, false},  // replaced by another file's, or gone
    };
    for (const s_case& c : cases) {
        const auto stamps = [&](int32_t, const char* name, uint32_t source_id) -> uint32_t {
            if (source_id != 7) return 0;
            return name == procedure_name ? 1 : name == helper_name ? c.helper_stamp : 0;
        };
        EXPECT_EQ(files.cannot_define(path, 2, procedure_name, stamps), c.cannot_define) << c.helper_stamp;
    }
    EXPECT_FALSE(files.cannot_define(path, 2, procedure_name, nullptr));
}

TEST(CompiledFiles, TextStateIsTheFileState) {
    c_scratch_dir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string text = "pro r\r\n  print, 1\r\nend";
    dir.write_file("r.pro", text);
    s_file_state of_file, of_text;
    ASSERT_TRUE(file_state_of(dir.at("r.pro").c_str(), of_file));
    ASSERT_TRUE(text_state_of(text, of_text));
    EXPECT_EQ(of_file, of_text);
    EXPECT_FALSE(text_state_of("pro r\n@s\nend\n", of_text));
}

TEST(CompiledFiles, FilesIncludingOthersHaveNoState) {
    EXPECT_TRUE(includes_other_files("pro a\n  @other\nend\n"));
    EXPECT_TRUE(includes_other_files("@first"));
    EXPECT_FALSE(includes_other_files("pro a\n  print, 'x@y'\nend\n"));
    // An @ anywhere outside a string or a comment is an include, as the scanner takes it.
    struct s_case {
        const char* text;
        bool includes;
    } const cases[] = {
        {"pro a\n  print, 1 & @other\nend\n", true},
        {"pro a\n  x = 1 + @other\nend\n", true},
        {"pro a\n  print, ';' & @other\nend\n", true},
        {"pro a\n  print, \"it''s\" & @other\nend\n", true},
        {"pro a\n  x = \"17 & @other\nend\n", true},             // an octal number, no string
        {"pro a\n  x = \"a\"\"7\" & @other\nend\n", true},         // a doubled quote inside
        {"pro a\n  x = 'it''s' & @other\nend\n", true},
        {"pro a\n  x = 'open\n  @other\nend\n", true},            // a string ends with its line
        {"pro a\n  f = lambda(x: x ; ) & @other\nend\n", true},
        {"pro a\n  print, \"x@y\" ; mail a@b\nend\n", false},
        {"pro a\n  print, 'a;b', \"c;d\" ; @other\nend\n", false},
        {"; by a@b\npro a\n  print, 'x''@''y'\nend", false},
    };
    for (const s_case& c : cases) EXPECT_EQ(includes_other_files(c.text), c.includes) << c.text;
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
