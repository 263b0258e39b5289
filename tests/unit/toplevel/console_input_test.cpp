/*
 * Exercises the command history, line reading from piped standard input, and the interactive line
 * editor. The history tests work on a file in a scratch home directory, and the piped test swaps
 * descriptor 0 for a pipe. The editor needs a terminal, so the last test runs this binary again on
 * a pseudo-terminal and types keys into it. That child sends back each line it read over a
 * separate pipe. The parent checks those lines, the exit status and the history file left behind.
 */
#include "toplevel/console_input.h"

#include "toplevel/input_sources.h"

#include "session/scratch_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tl {
namespace {

using test::c_env_guard;
using test::c_scratch_dir;
using test::read_file;

std::vector<std::string> entries(const c_history& h) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < h.size(); ++i) out.push_back(h.at(i));
    return out;
}

// A temporary home, and the history switch restored afterwards.
struct HistoryTest : ::testing::Test {
    c_scratch_dir home;
    c_env_guard env;
    // Taken before the test body can change the global, so the destructor restores it even when an
    // ASSERT ends the test early.
    int32_t saved_enabled = history_enabled;
    HistoryTest() { env.set("HOME", home.path()); }
    ~HistoryTest() override { history_enabled = saved_enabled; }
    // Copies the view into a string, so the c_str() handed to load and save is terminated and
    // lives until that call ends.
    std::string path() const { return std::string(history_file().view()); }
};

TEST_F(HistoryTest, FileLivesInTheHome) { EXPECT_EQ(path(), home.at(".tl_history")); }

TEST_F(HistoryTest, AddsNeitherEmptyLinesNorRepeats) {
    c_history h;
    // Only the latest entry counts for a repeat: the second "a = 1" is refused, but the last one
    // is accepted because "print, a" stands between.
    const struct {
        const char* line;
        bool added;
    } steps[] = {{"a = 1", true}, {"a = 1", false}, {"", false}, {"print, a", true}, {"a = 1", true}};
    for (const auto& s : steps) EXPECT_EQ(h.add(s.line), s.added) << s.line;
    EXPECT_EQ(entries(h), (std::vector<std::string>{"a = 1", "print, a", "a = 1"}));
}

TEST_F(HistoryTest, SavesPlainLinesOldestFirstWithOwnerOnlyMode) {
    c_history h;
    h.add("first");
    h.add("second");
    h.save(path().c_str());
    EXPECT_EQ(read_file(path()), "first\nsecond\n");
    struct stat st {};
    ASSERT_EQ(stat(path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    c_history loaded;
    loaded.load(path().c_str());
    EXPECT_EQ(entries(loaded), (std::vector<std::string>{"first", "second"}));
}

TEST_F(HistoryTest, LoadAcceptsCrLfAndSkipsEmptyLines) {
    // Holds a CRLF line, an empty CRLF line, an empty LF line and a last line without any newline,
    // which must still be loaded.
    home.write_file(".tl_history", "x = 1\r\n\r\n\ny = 2");
    c_history h;
    h.load(path().c_str());
    EXPECT_EQ(entries(h), (std::vector<std::string>{"x = 1", "y = 2"}));
}

TEST_F(HistoryTest, KeepsTheNewestEntries) {
    c_history h;
    for (uint32_t i = 0; i < c_history::limit + 50; ++i) h.add("line " + std::to_string(i));
    ASSERT_EQ(h.size(), c_history::limit);
    EXPECT_EQ(h.at(0), "line 50");
    EXPECT_EQ(h.at(c_history::limit - 1), "line " + std::to_string(c_history::limit + 49));
}

TEST_F(HistoryTest, NoHistoryLeavesTheFileUntouched) {
    home.write_file(".tl_history", "old\n");
    history_enabled = 0;
    c_history h;
    h.load(path().c_str());  // still loaded
    EXPECT_EQ(entries(h), std::vector<std::string>{"old"});
    // Makes the history differ from the file, so the untouched content below is due to the switch
    // and not to the skip for unchanged histories.
    h.add("new");
    h.save(path().c_str());
    EXPECT_EQ(read_file(path()), "old\n");
}

TEST_F(HistoryTest, ReadOnlyOrSpecialFilesAreLeftAlone) {
    home.write_file(".tl_history", "kept\n");
    ASSERT_EQ(chmod(path().c_str(), 0400), 0);
    c_history h;
    h.add("new");
    h.save(path().c_str());
    EXPECT_EQ(read_file(path()), "kept\n");

    ASSERT_EQ(unlink(path().c_str()), 0);
    home.make_dir(".tl_history");  // not a regular file: neither loaded nor replaced
    c_history d;
    d.load(path().c_str());
    EXPECT_EQ(d.size(), 0u);
    d.add("x");
    d.save(path().c_str());
    struct stat st {};
    ASSERT_EQ(stat(path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(HistoryTest, UnchangedHistoryIsNotRewritten) {
    // Loading drops the empty lines, so a rewrite would leave "a\nb\n"; their survival shows that
    // save did not write.
    home.write_file(".tl_history", "a\n\n\nb\n");
    c_history h;
    h.load(path().c_str());
    h.save(path().c_str());
    EXPECT_EQ(read_file(path()), "a\n\n\nb\n");
}

// Standard input replaced by a pipe for the test.
class c_stdin_pipe {
public:
    // Writes everything before anyone reads, so the content must fit in the pipe's buffer or the
    // write would block. Closing the write end lets the reader reach end of input. After an early
    // return saved_ stays -1 and the destructor leaves standard input alone.
    explicit c_stdin_pipe(const std::string& content) {
        int fds[2];
        if (pipe(fds) != 0) return;
        if (write(fds[1], content.data(), content.size()) != ssize_t(content.size())) return;
        close(fds[1]);
        std::fflush(stdin);
        saved_ = dup(STDIN_FILENO);
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
        clearerr(stdin);
    }
    ~c_stdin_pipe() {
        if (saved_ < 0) return;
        dup2(saved_, STDIN_FILENO);
        close(saved_);
        // The test reads up to end of input, and that sticky flag would otherwise outlast the
        // pipe.
        clearerr(stdin);
    }

private:
    int saved_ = -1;
};

TEST(ConsoleReadLine, PipedInputComesLineByLine) {
    // An empty line counts as a line here, unlike in history loading, and "last" is returned
    // although no newline ends it.
    c_stdin_pipe input("print, 1\r\n\nlast");
    c_string<512> line{};
    std::vector<std::string> lines;
    while (console_read_line("TL> ", line)) lines.emplace_back(line.text(), line.length());
    line.release();
    EXPECT_EQ(lines, (std::vector<std::string>{"print, 1", "", "last"}));
}

// ---- the line editor on a terminal ----
// The test binary runs itself again on a pseudo-terminal; that child reads lines through the
// interactive source and reports them on a pipe.

constexpr const char* child_fd_variable = "TL_EDITOR_TEST_FD";

TEST(ConsoleEditorChild, ReadsTypedLines) {
    const char* fd_text = getenv(child_fd_variable);
    if (!fd_text) GTEST_SKIP() << "runs only as the child of ConsoleEditor.TypedLinesAndHistory";
    const int report = atoi(fd_text);
    {
        c_input_user input(0);
        while (input.read_line() >= 0) {
            std::string line(input.line().text(), input.line().length());
            line += '\n';
            if (write(report, line.data(), line.size()) < 0) break;
        }
    }  // the history is saved here
    // END goes out after the scope above has closed, so it follows the history save. Leaving
    // through _exit keeps the child from returning into the test runner.
    _exit(write(report, "END\n", 4) == 4 ? 0 : 1);
}

// Waits (at most 10 s) until the child's editor has the terminal in its raw mode, that is,
// until it waits for keys.
bool wait_for_editor(int terminal) {
    for (int i = 0; i < 10000; ++i) {
        termios mode{};
        if (tcgetattr(terminal, &mode) != 0) return false;
        if (!(mode.c_lflag & ICANON)) return true;
        usleep(1000);
        char drain[256];
        pollfd p{terminal, POLLIN, 0};
        // Discards pending terminal output so that the child cannot block on a full buffer; the
        // zero timeout keeps this loop from waiting.
        while (poll(&p, 1, 0) > 0 && read(terminal, drain, sizeof drain) > 0) {
        }
    }
    return false;
}

// Reads reported lines until there are `lines` of them (or 10 s pass without one).
bool wait_for_lines(int fd, std::string& reported, size_t lines) {
    // Counts newlines in the whole accumulated text, since one read may bring part of a line or
    // several lines.
    while (size_t(std::count(reported.begin(), reported.end(), '\n')) < lines) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) return false;
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        reported.append(buffer, size_t(n));
    }
    return true;
}

TEST(ConsoleEditor, TypedLinesAndHistory) {
    c_scratch_dir home;
    home.write_file(".tl_history", "old entry\n");
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        setenv("HOME", home.path().c_str(), 1);
        setenv(child_fd_variable, std::to_string(report[1]).c_str(), 1);
        setenv("TERM", "dumb", 1);
        // The report descriptor stays open across exec, and its number travels in the environment.
        // The test runner's own output goes to the terminal, so it never mixes with the reported
        // lines.
        execl("/proc/self/exe", "tl_unit_tests", "--gtest_filter=ConsoleEditorChild.ReadsTypedLines", nullptr);
        _exit(127);
    }
    // With this copy closed, a child that dies gives end of file on the report pipe at once
    // instead of a timeout.
    close(report[1]);
    // Keys for one line each: a repeat, a recall of the newest entry, a line abandoned by Ctrl+C.
    const char* keys[] = {"a = 1\r", "a = 1\r", "print, 2\r", "\x1b[A\r", "half\x03"};
    std::string reported;
    bool in_step = true;
    for (size_t i = 0; i < std::size(keys) && in_step; ++i) {
        // Keys go out only once the editor is waiting: before raw mode the terminal itself would
        // act on them, turning Ctrl+C into a signal.
        in_step = wait_for_editor(terminal) &&
                  write(terminal, keys[i], std::strlen(keys[i])) == ssize_t(std::strlen(keys[i])) &&
                  wait_for_lines(report[0], reported, i + 1);
        EXPECT_TRUE(in_step) << "step " << i << ", reported so far: " << reported;
    }
    if (in_step) {
        EXPECT_TRUE(wait_for_editor(terminal));
        EXPECT_EQ(write(terminal, "\x04", 1), 1);  // end of input
        EXPECT_TRUE(wait_for_lines(report[0], reported, std::size(keys) + 1));
    }
    // A child that is out of step may wait for keys forever, and waitpid below would then hang.
    if (!in_step) kill(child, SIGKILL);
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    close(terminal);
    EXPECT_EQ(reported, "a = 1\na = 1\nprint, 2\nprint, 2\n\nEND\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Oldest first, a repeated line once, the abandoned line not at all.
    EXPECT_EQ(read_file(home.at(".tl_history")), "old entry\na = 1\nprint, 2\n");
}

}  // namespace
}  // namespace tl
