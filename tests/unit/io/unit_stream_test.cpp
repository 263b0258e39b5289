/*
 * Tests the stream layer underneath the I/O routines on private units instead of numbered ones
 * from a table. The same line, raw and cursor calls run over strings, plain and gzip files,
 * sockets and a child process. Ends of data are the main theme, since a string, a file and a
 * socket report them differently. Engine strings and cells used by the tests are released by hand,
 * and the helpers copy each line into a std::string because one line buffer is reused for
 * successive reads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "core/data_cell.h"
#include "core/type_table.h"
#include "io/io_test_util.h"
#include "io/socket_port.h"
#include "io/unit_stream.h"
#include "io/unit_text_out.h"

namespace tl::test {
namespace {

// The texts of a STRING value; a scalar gives one text and scalar = true.
std::vector<std::string> strings_of(const c_data& v, bool* scalar = nullptr) {
    std::vector<std::string> out;
    if (scalar) *scalar = v.is_scalar();
    if (v.is_scalar()) {
        out.emplace_back(v.string_object()->text(), v.string_object()->length());
        return out;
    }
    // The elements of a STRING array are read in place as engine strings, so the value must hold
    // that type.
    const auto* e = static_cast<const c_string<32>*>(v.value.block.data);
    for (int64_t i = 0; i < v.n_elements(); ++i) out.emplace_back(e[i].text(), e[i].length());
    return out;
}

// Collects lines until the read returns 0, which it does at the end of a file because ending there
// is allowed.
std::vector<std::string> all_lines(file_unit& u) {
    std::vector<std::string> lines;
    c_string<256> line{};
    while (unit_read_line(u, line, true)) lines.emplace_back(line.text(), line.length());
    line.release();
    return lines;
}

// String-read units end with a read error rather than an end mark.
std::vector<std::string> all_lines_until_error(file_unit& u) {
    std::vector<std::string> lines;
    c_string<256> line{};
    try {
        for (;;) {
            // The return value is not needed, as only the error leaves the loop. The release after
            // the handler therefore always frees the line.
            unit_read_line(u, line, true);
            lines.emplace_back(line.text(), line.length());
        }
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, IO_READ);
    }
    line.release();
    return lines;
}

// Owns an engine copy of a text for as long as a string unit reads it. The tests declare it before
// the unit, so it is destroyed after the unit.
struct s_engine_text {
    c_string<32> s{};
    explicit s_engine_text(const std::string& t) { s.assign(t.data(), uint32_t(t.size())); }
    ~s_engine_text() { s.release(); }
    const char* text() const { return s.text(); }
};

TEST(UnitStream, StringReadUnitGivesLinesThenReadError) {
    s_engine_text source("a\nb");
    s_private_unit p;
    unit_open_string(p.unit, source.text(), UK_STRING_READ);
    c_string<256> line{};
    unit_read_line(p.unit, line, false);
    EXPECT_STREQ(line.text(), "a");
    unit_read_line(p.unit, line, true);
    EXPECT_STREQ(line.text(), "b");
    // Allowing the end makes no difference on a string unit: both settings raise IO_READ. The
    // number 129 is that of a private unit made without one.
    for (bool at_end_ok : {false, true}) {
        const s_raised r = raised([&] { unit_read_line(p.unit, line, at_end_ok); });
        EXPECT_EQ(r.code, IO_READ);
        EXPECT_EQ(r.number, 129);
    }
    line.release();
    EXPECT_EQ(unit_eof(p.unit), 1);
    // The unit is still open, so opening it again is refused before the null text matters.
    EXPECT_EQ(raised([&] { unit_open_string(p.unit, nullptr, UK_STRING_READ); }).code, IO_USED);
}

TEST(UnitStream, StringLinesOfTheBuffer) {
    struct {
        const char* text;
        std::vector<std::string> lines;
        bool scalar;
    } cases[] = {
        {"x\r\ny", {"x", "y"}, false}, {"x\ny", {"x", "y"}, false}, {"x\n\ny", {"x", "", "y"}, false},
        {"x\n", {"x"}, false},         {"", {""}, true},             {"\r\n", {""}, false},
    };
    for (const auto& c : cases) {
        s_private_unit p;
        // Without a source text the write unit starts with an empty buffer.
        unit_open_string(p.unit, nullptr, UK_STRING_WRITE);
        unit_write_bytes(p.unit, c.text, std::strlen(c.text));
        c_data v;
        const int64_t n = unit_string_lines(p.unit, v);
        bool scalar = false;
        EXPECT_EQ(strings_of(v, &scalar), c.lines) << c.text;
        EXPECT_EQ(scalar, c.scalar) << c.text;
        // An empty buffer gives a scalar empty string and a count of 0, while "\r\n" gives an
        // array of one empty line and a count of 1. A final line end adds no further line.
        EXPECT_EQ(n, c.scalar ? 0 : int64_t(c.lines.size()));
        v.release();
    }
    s_private_unit other;
    // This unit was never opened, so it has no string buffer to return.
    EXPECT_EQ(raised([&] { unit_string_text(other.unit); }).code, IO_INVOP);
}

TEST(UnitStream, AllLineEndsReadAlike) {
    c_temp_dir dir;
    const std::string long_line(10000, 'q');
    const std::string edge(4095, 'e');  // the CR LF pair straddles a 4096-byte piece
    struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"lf", "one\ntwo\n\nfour", {"one", "two", "", "four"}},
        {"crlf", "one\r\ntwo\r\n\r\nfour", {"one", "two", "", "four"}},
        {"cr", "one\rtwo\r\rfour\r", {"one", "two", "", "four"}},
        {"mixed", "one\r\ntwo\r\nfour\n", {"one", "two", "four"}},
        {"long", long_line + "\r\n" + long_line, {long_line, long_line}},
        {"edge", edge + "\r\nx\r\n" + edge + "\rz", {edge, "x", edge, "z"}},
    };
    for (const auto& c : cases) {
        const std::string plain = dir.file(c.name), packed = dir.file(std::string(c.name) + ".gz");
        write_file(plain, c.bytes);
        write_gzip(packed, c.bytes);
        for (const std::string& path : {plain, packed}) {
            s_private_unit p(2);
            // The gzip kind is used for the plain file too, since it passes through data that is
            // not compressed. Both paths must give the same lines.
            unit_open(p.unit, path.c_str(), UK_GZIP_READ, 0);
            EXPECT_EQ(all_lines(p.unit), c.lines) << path;
        }
        s_engine_text source(c.bytes);
        s_private_unit s;
        unit_open_string(s.unit, source.text(), UK_STRING_READ);
        // The same bytes read from a string need the other helper, because here the end arrives as
        // an error.
        EXPECT_EQ(all_lines_until_error(s.unit), c.lines) << c.name;
    }
}

TEST(UnitStream, RawReadsAtTheEnd) {
    c_temp_dir dir;
    write_file(dir.file("four"), "abcd");
    s_private_unit p(6);
    unit_open(p.unit, dir.file("four").c_str(), UK_FILE_READ, 0);
    char buffer[10] = {};
    // A value that no read here can return, so the 4 must have been stored by the call.
    uint64_t got = 99;
    unit_read_bytes(p.unit, buffer, 10, &got);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(p.unit.last_count, 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    // Four of ten bytes were a success. Only a read that finds nothing raises IO_EOF, and it still
    // sets the count to 0.
    const s_raised r = raised([&] { unit_read_bytes(p.unit, buffer, 10, &got); });
    EXPECT_EQ(r.code, IO_EOF);
    EXPECT_EQ(r.number, 6);
    EXPECT_EQ(got, 0u);
    c_string<256> line{};
    // A line read at the end raises IO_READ where the raw read raised IO_EOF, and returns 0 if the
    // end is allowed.
    EXPECT_EQ(raised([&] { unit_read_line(p.unit, line, false); }).code, IO_READ);
    EXPECT_EQ(unit_read_line(p.unit, line, true), 0);
    line.release();
    EXPECT_EQ(raised([&] { unit_write_bytes(p.unit, "x", 1); }).code, IO_NOWRITE);
    EXPECT_EQ(raised([&] { unit_write_line_cstr(p.unit, "x"); }).code, IO_NOWRITE);

    s_private_unit w(7);
    unit_open(w.unit, dir.file("out").c_str(), UK_FILE_WRITE, 0);
    // The direction is checked for each call: a write unit refuses raw and line reads with
    // IO_NOREAD, but field input with IO_INVOP.
    EXPECT_EQ(raised([&] { unit_read_bytes(w.unit, buffer, 1, nullptr); }).code, IO_NOREAD);
    EXPECT_EQ(raised([&] { unit_read_line(w.unit, line, true); }).code, IO_NOREAD);
    const char* text = nullptr;
    EXPECT_EQ(raised([&] { unit_next_field(w.unit, text, true); }).code, IO_INVOP);

    s_engine_text source("xyz");
    s_private_unit s;
    unit_open_string(s.unit, source.text(), UK_STRING_READ);
    unit_read_bytes(s.unit, buffer, 10, &got);  // never fails at the end
    EXPECT_EQ(got, 3u);
    unit_read_bytes(s.unit, buffer, 10, &got);
    EXPECT_EQ(got, 0u);
}

TEST(UnitStream, InputCursor) {
    s_engine_text source("12abc 34\n\n  , \n(1,2) x\n");
    s_private_unit p;
    unit_open_string(p.unit, source.text(), UK_STRING_READ);
    const char* text = nullptr;
    // The result is the number of characters left in the current line, and text points at the
    // first of them.
    EXPECT_EQ(unit_next_field(p.unit, text, true), 8);
    EXPECT_EQ(std::string(text), "12abc 34");
    unit_advance(p.unit, 2);  // a number was read
    // Drops the "abc" stuck to the number and stops at the blank, which leaves " 34".
    unit_skip_token(p.unit);
    EXPECT_EQ(unit_next_field(p.unit, text, false), 3);
    EXPECT_EQ(std::string(text), " 34");
    unit_skip_separators(p.unit);
    // Consumes "34" and with it the line, so the next field has to come from a later one.
    unit_advance(p.unit, 2);
    // Empty lines and lines of separators are passed over.
    EXPECT_EQ(unit_next_field(p.unit, text, true), 7);
    EXPECT_EQ(std::string(text), "(1,2) x");
    unit_advance(p.unit, 5);
    unit_skip_token(p.unit);  // right after ")": stays
    EXPECT_EQ(p.unit.input_pos, 5);
    // Only " x" is left after position 5, so moving on by 3 would leave the line.
    EXPECT_EQ(raised([&] { unit_advance(p.unit, 3); }).code, IO_READ);
    // Pretends that the line is used up, which makes the next call look for another line where the
    // source has none.
    p.unit.chars_left = 0;
    const int64_t pos = p.unit.input_pos;
    EXPECT_EQ(raised([&] { unit_next_field(p.unit, text, true); }).code, IO_READ);
    EXPECT_EQ(p.unit.input_pos, pos);  // a failed read leaves the cursor alone
}

TEST(UnitStream, ForwardUnitGetsFinishedLines) {
    s_private_unit target, builder;
    unit_open_string(target.unit, nullptr, UK_STRING_WRITE);
    unit_open_string(builder.unit, nullptr, UK_STRING_WRITE);
    // Output of the builder now goes to the target, but only line by line.
    builder.unit.forward_unit = &target.unit;
    unit_write_cstr(builder.unit, "abc", false);
    // An unfinished line stays in the builder. The newline moves "abc\n" over as a whole and
    // empties the builder's buffer.
    EXPECT_EQ(text_length(unit_string_text(target.unit)), 0u);
    unit_newline(builder.unit);
    EXPECT_STREQ(unit_string_text(target.unit), "abc\n");
    EXPECT_STREQ(unit_string_text(builder.unit), "");
    unit_write_line_cstr(builder.unit, "de");
    EXPECT_STREQ(unit_string_text(target.unit), "abc\nde\n");
}

TEST(UnitStream, ReadFileLines) {
    c_temp_dir dir;
    write_file(dir.file("a"), "a\r\nb\n");
    write_file(dir.file("empty"), "");
    c_data v;
    EXPECT_EQ(read_file_lines(v, dir.file("a").c_str()), 2);
    EXPECT_EQ(strings_of(v), (std::vector<std::string>{"a", "b"}));
    bool scalar = false;
    // The cell still holds the two lines from before and must be replaced. An empty file counts 0
    // lines but leaves a scalar empty string, not an empty array.
    EXPECT_EQ(read_file_lines(v, dir.file("empty").c_str()), 0);
    EXPECT_EQ(strings_of(v, &scalar), (std::vector<std::string>{""}));
    EXPECT_TRUE(scalar);
    EXPECT_EQ(raised([&] { read_file_lines(v, dir.file("missing").c_str()); }).code, IO_OPEN);
    v.release();
}

TEST(UnitStream, SocketUnits) {
    s_private_unit server(101), client(102), connection(103);
    std::string port;
    for (int attempt = 0; attempt < 20 && !server.unit.open; ++attempt) {
        // Ports run from 20000 to 49999. Process 1000 tries 27000 first and 27131 next, so test
        // runs side by side tend to start at different ports.
        port = std::to_string(20000 + (getpid() * 7 + attempt * 131) % 30000);
        try {
            unit_open_listen(server.unit, port.c_str(), 4);
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, E_DAEMON);
            // A failed attempt must leave the unit closed, or the loop would end without a
            // listener.
            EXPECT_EQ(server.unit.open, 0);
        }
    }
    ASSERT_EQ(server.unit.open, 1);
    EXPECT_EQ(server.unit.kind, UK_SOCKET);
    EXPECT_EQ(std::string(server.unit.name.text()), "localhost:" + port + " (listen)");
    // Connecting before accepting works in one thread because the system completes the connection
    // in the listener's queue.
    unit_open_connect(client.unit, "localhost", port.c_str(), 4);
    EXPECT_EQ(std::string(client.unit.name.text()), "localhost." + port);
    unit_open_accept(connection.unit, server.unit);
    EXPECT_EQ(std::string(connection.unit.name.text()), "localhost:" + port);
    c_string_list texts{};
    unit_describe(connection.unit, texts);
    EXPECT_STREQ(texts.at(1), "Read, Write, Socket");
    texts.release();

    unit_write_line_cstr(client.unit, "hello");
    unit_write_cstr(client.unit, "a\r", true);
    // The LF that belongs to the CR of the previous write arrives separately. It must not be taken
    // as an empty line between "a" and "b".
    unit_write_cstr(client.unit, "\nb\rc", true);
    unit_write_bytes(client.unit, "XYZ", 3);
    c_string<256> line{};
    unit_read_line(connection.unit, line, false);
    EXPECT_STREQ(line.text(), "hello");
    unit_read_line(connection.unit, line, false);
    EXPECT_STREQ(line.text(), "a");
    unit_read_line(connection.unit, line, false);
    EXPECT_STREQ(line.text(), "b");
    char bytes[4] = {};
    // After the CR behind "b" the reader has to see whether an LF follows, and finds c. That
    // character must not be lost to the raw read.
    unit_read_bytes(connection.unit, bytes, 4, nullptr);
    EXPECT_EQ(std::string(bytes, 4), "cXYZ");
    // A socket has no position, so neither asking for one nor setting one is possible.
    EXPECT_EQ(raised([&] { unit_tell(connection.unit); }).code, E_NEVER);
    EXPECT_EQ(raised([&] { unit_seek(connection.unit, 0); }).code, E_NEVER);
    unit_close(client.unit);
    // Once the other side is closed, an allowed end returns 0. Otherwise a socket raises IO_EOF
    // for lines as well, unlike the IO_READ of files.
    EXPECT_EQ(unit_read_line(connection.unit, line, true), 0);
    EXPECT_EQ(unit_eof(connection.unit), 1);
    EXPECT_EQ(raised([&] { unit_read_line(connection.unit, line, false); }).code, IO_EOF);
    uint64_t got = 9;
    EXPECT_EQ(raised([&] { unit_read_bytes(connection.unit, bytes, 2, &got); }).code, IO_EOF);
    line.release();
    unit_close(connection.unit);
    unit_close(server.unit);

    // A connection nobody accepts leaves the unit closed and free.
    const s_raised r = raised([&] { unit_open_connect(client.unit, "localhost", port.c_str(), 4); });
    EXPECT_EQ(r.code, E_CONNECT);
    EXPECT_EQ(client.unit.open, 0);
    // The failed connection must give the unit back, so that it can be opened again.
    EXPECT_EQ(client.unit.free, 1);
}

TEST(UnitStream, PipeUnitTalksToAChild) {
    int to_child[2], from_child[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(from_child), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The pipe ends become standard input and output of cat, which copies one to the other.
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        // The child gives up its own copy of the writing end. While that stayed open, cat would
        // never see the end of its input.
        close(to_child[1]);
        close(from_child[0]);
        execl("/bin/cat", "cat", static_cast<char*>(nullptr));
        // Reached only if cat could not be started. Leaving with _exit keeps the child from
        // running the rest of the tests or the parent's exit handlers.
        _exit(127);
    }
    // The parent drops the ends that belong to the child, so the end of the child's output can be
    // noticed.
    close(to_child[0]);
    close(from_child[1]);
    int32_t record[process_record_words] = {};
    // The record hands the process and both pipe ends to the unit, whose close later also collects
    // the child.
    record[PROCESS_PID] = pid;
    record[PROCESS_READ_FD] = from_child[0];
    record[PROCESS_WRITE_FD] = to_child[1];
    s_private_unit p(110);
    unit_open_pipe(p.unit, record, "cat");
    EXPECT_STREQ(p.unit.name.text(), "<cat>");
    unit_write_line_cstr(p.unit, "through the pipe");
    // Sends the line on before waiting for the answer. If it stayed in a buffer, the test and cat
    // would wait for each other.
    unit_sync(p.unit);
    c_string<256> line{};
    unit_read_line(p.unit, line, false);
    EXPECT_STREQ(line.text(), "through the pipe");
    line.release();
    EXPECT_EQ(raised([&] { unit_tell(p.unit); }).code, E_NEVER);
    EXPECT_NE(unit_close(p.unit), 0);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);  // already reaped
}

}  // namespace
}  // namespace tl::test
