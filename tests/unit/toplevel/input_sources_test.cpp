/*
 * Checks text and file sources through their two ways of reading: read_line, which gives a line's
 * length or a negative number at the end, and lexer_input, which fills the scanner's buffer and
 * gives 0 at the end. all_lines and scanner_text each drain a source in one of these ways, so a
 * test makes a new source for each run. The last tests cover the recognition of the journal
 * command and the choice of the prompt text.
 */
#include "toplevel/input_sources.h"

#include "core/error.h"
#include "session/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tl {
namespace {

using test::c_scratch_dir;

// A length of 0 is an empty line and the loop goes on; only a negative result ends it. Each line
// is copied with its length before the next one is read.
std::vector<std::string> all_lines(c_line_source& source) {
    std::vector<std::string> lines;
    while (source.read_line() >= 0) lines.emplace_back(source.line().text(), source.line().length());
    return lines;
}

// Everything the scanner receives, fed through capacity-sized reads.
std::string scanner_text(c_line_source& source, size_t capacity) {
    std::string text;
    std::vector<char> buffer(capacity + 1);
    bool new_line = false;
    for (size_t n; (n = source.lexer_input(buffer.data(), capacity, new_line)) > 0;) text.append(buffer.data(), n);
    return text;
}

// Code 0 stands for no throw, so a test that expects an error code also fails when the call
// succeeds.
template <typename F>
c_error caught(F&& f) {
    try {
        f();
    } catch (const c_error& e) {
        return e;
    }
    return c_error(0);
}

TEST(TextSource, SplitsAtLineFeeds) {
    // A line feed ends a line and does not separate two: "a\n" is one line, "\n" is one empty line
    // and the empty text has none. A carriage return stays in the line.
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\n\nb", {"a", "", "b"}},
        {"a\n", {"a"}},
        {"a", {"a"}},
        {"\n", {""}},
        {"", {}},
        {"x\r\ny", {"x\r", "y"}},
    };
    for (const auto& c : cases) {
        c_text_source source(c.text, uint32_t(std::strlen(c.text)));
        EXPECT_EQ(all_lines(source), c.lines) << c.text;
        EXPECT_EQ(source.kind, INPUT_TEXT);
        EXPECT_STREQ(source.name(), "");
    }
}

TEST(TextSource, ScannerGetsTheLineAlreadyRead) {
    c_text_source source("first\nsecond\n", 13);
    ASSERT_EQ(source.read_line(), 5);
    // read_line has already moved past "first", yet the scanner must still get it, with its line
    // feed, ahead of the second line.
    EXPECT_EQ(scanner_text(source, 64), "first\nsecond\n");
}

TEST(TextSource, LongLineComesInPiecesOfTheCapacity) {
    c_text_source source("abcdefghij", 10);
    char buffer[8];
    bool new_line = false;
    // The ten characters and the line feed added at the end make 11, which a capacity of 4 cuts
    // into 4, 4 and 3. new_line is true only for the piece that begins the line.
    const std::vector<std::pair<std::string, bool>> expected = {{"abcd", true}, {"efgh", false}, {"ij\n", false}};
    for (const auto& [piece, starts_line] : expected) {
        const size_t n = source.lexer_input(buffer, 4, new_line);
        EXPECT_EQ(std::string(buffer, n), piece);
        EXPECT_EQ(new_line, starts_line) << piece;
    }
    EXPECT_EQ(source.lexer_input(buffer, 4, new_line), 0u);
}

TEST(TextSource, HasNoRawBlocks) {
    c_text_source source("a", 1);
    char buffer[4];
    EXPECT_EQ(caught([&] { source.read_block(buffer, 4); }).code, E_INTERN);
}

TEST(FileSource, ReadsLinesAsStored) {
    c_scratch_dir dir;
    const struct {
        const char* content;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a\r", "b\r"}},        // CR LF files keep the CR
        {"one\ntwo", {"one", "two"}},           // no final line end: the last line still comes
        {"", {""}},                              // an empty file is one empty line
        {"x\n\n\ny\n", {"x", "", "", "y"}},
    };
    for (const auto& c : cases) {
        dir.write_file("f.pro", c.content);
        c_file_source source(dir.at("f.pro").c_str());
        EXPECT_EQ(source.kind, INPUT_FILE);
        EXPECT_EQ(source.name(), dir.at("f.pro"));
        EXPECT_EQ(all_lines(source), c.lines) << c.content;
    }
}

TEST(FileSource, LongLineAcrossBlocksComesBackWhole) {
    c_scratch_dir dir;
    // One and a half chunks long, so no single block can hold the line and it has to be put
    // together from several. The short line before it moves its start away from the start of a
    // block.
    const std::string long_line(c_file_source::max_chunk + c_file_source::max_chunk / 2, 'y');
    dir.write_file("big.pro", "first\n" + long_line + "\nlast");
    c_file_source source(dir.at("big.pro").c_str());
    const std::vector<std::string> lines = all_lines(source);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "first");
    // A wrong length shows here as two numbers, ahead of the long texts that the next check
    // prints.
    EXPECT_EQ(lines[1].size(), long_line.size());
    EXPECT_EQ(lines[1], long_line);
    EXPECT_EQ(lines[2], "last");
}

TEST(FileSource, ScannerReadsBlocksEndingAtLineEnds) {
    c_scratch_dir dir;
    dir.write_file("r.pro", "pro r\nprint, 1\nend");
    c_file_source source(dir.at("r.pro").c_str());
    // The buffer could take the whole file of 18 characters, but each read still stops at a line
    // end, so every piece starts a line. The last line has no line feed in the file and gets one.
    char buffer[64];
    bool new_line = false;
    std::vector<std::string> pieces;
    for (size_t n; (n = source.lexer_input(buffer, sizeof buffer, new_line)) > 0;) {
        EXPECT_TRUE(new_line);
        pieces.emplace_back(buffer, n);
    }
    EXPECT_EQ(pieces, (std::vector<std::string>{"pro r\n", "print, 1\n", "end\n"}));
}

TEST(FileSource, FailuresNameThePath) {
    c_scratch_dir dir;
    dir.make_dir("sub");
    const std::string missing = dir.at("gone.pro");
    const std::string directory = dir.at("sub");
    // Linux lets a directory be opened for reading, so it is tested beside the missing file; both
    // must give the same code and the path as text. An empty path has a code of its own.
    for (const std::string& path : {missing, directory}) {
        const c_error e = caught([&] { c_file_source source(path.c_str()); });
        EXPECT_EQ(e.code, E_NOFILE) << path;
        EXPECT_STREQ(e.text, path.c_str());
    }
    EXPECT_EQ(caught([] { c_file_source source(""); }).code, E_EMPTY);
}

TEST(JournalCommand, RecognisesTheWordOnly) {
    // Case and leading blanks do not count. The word must end where a name cannot go on, as at a
    // comma, a parenthesis or the line's end; a letter, an underscore or a dollar sign continues
    // it and makes it another name.
    const struct {
        const char* line;
        bool is_command;
    } cases[] = {
        {"journal, 'f.pro'", true}, {"  JOURNAL", true},     {"Journal(x)", true},
        {"JOURNALX = 1", false},    {"journalx = 1", false}, {"journal_file = 1", false},
        {"journal$ = 1", false},    {"journa", false},       {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_journal_command(c.line, uint32_t(std::strlen(c.line))), c.is_command) << c.line;
}

TEST(Prompt, GivenTextAndSystemVariable) {
    const char* saved = prompt_text;
    set_prompt(true, "READ> ");
    EXPECT_STREQ(prompt_text, "READ> ");
    // The literal lives as long as the program, so prompt_text may keep pointing at it after the
    // call.
    prompt_source = [] { return "MY> "; };
    // With false the text argument is not used, so it can be null; prompt_source is asked instead.
    set_prompt(false, nullptr);
    EXPECT_STREQ(prompt_text, "MY> ");
    // Both globals are shared with other tests. The checks above are EXPECT and not ASSERT, so a
    // failing one still reaches these lines.
    prompt_source = nullptr;
    prompt_text = saved;
}

}  // namespace
}  // namespace tl
