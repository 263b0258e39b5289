/*
 * Exercises the routines that position, skip, copy, truncate, test and poll units, and the socket
 * routine that opens network units. The tests open units by number through the fixture, pass that
 * number in a call frame and then look at the output variables, the unit's fields or the file on
 * disk. Frames are built with the number of keyword slots the routine has, and a frame may be run
 * more than once to see the same call after the unit has changed. Files are closed before their
 * contents are compared. The socket tests skip themselves where no loopback listener can be
 * opened.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data_cell.h"
#include "host/host_files.h"
#include "io/io_routine_test_util.h"
#include "io/open_close.h"
#include "io/unit_routines.h"
#include "io/unit_text_out.h"

namespace tl::test {
namespace {

// Keyword slots shared by the SKIP_LUN and COPY_LUN calls. The values are positions in the frame,
// so they have to follow the order the routines use.
enum : int32_t { SKIP_EOF = 0, SKIP_LINES = 1, SKIP_COUNT = 2 };

// Each line is terminated, so lines(10) holds ten lines and no unfinished one.
std::string lines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\n";
    return s;
}

class UnitRoutines : public IoRoutines {
protected:
    // Rewrites the file before opening it, so a test that loops starts from the same contents each
    // time.
    file_unit& open_file(int32_t lun, const std::string& name, const std::string& contents, int32_t kind) {
        write_file(path(name), contents);
        unit_open(unit(lun), path(name).c_str(), kind, 0);
        return unit(lun);
    }
};

TEST_F(UnitRoutines, PointLunMovesAndReportsPositions) {
    open_file(10, "p.dat", "0123456789", UK_FILE_UPDATE);
    c_call to(0);
    to.arg_long(10);
    to.constant().set_long64(4);
    sp_point_lun(to.frame());
    c_call where(0);
    where.arg_long(-10);
    // A negative unit number asks for the position of that unit, here 10, and the result sets the
    // type of this undefined variable.
    c_data& pos = where.arg();
    sp_point_lun(where.frame());
    EXPECT_EQ(pos.type(), LONG);
    EXPECT_EQ(pos.value.i4, 4);

    // Past 2^31 the position comes back as LONG64.
    unit_seek(unit(10), 3000000000LL);
    // The same frame runs again and the variable changes type, because 3000000000 does not fit a
    // LONG. The seek beyond the ten bytes of the file is allowed.
    sp_point_lun(where.frame());
    EXPECT_EQ(pos.type(), LONG64);
    EXPECT_EQ(pos.value.i8, 3000000000LL);

    // Unit 0 is refused as argument 1. A negative target position is out of range as well, whereas
    // asking for the position of closed unit 11 is a matter of the unit not being open.
    c_call zero(0);
    zero.arg_long(0);
    zero.arg();
    c_error caught;
    try {
        sp_point_lun(zero.frame());
    } catch (const c_error& e) {
        caught = e;
    }
    EXPECT_EQ(caught.code, E_RANGE);
    EXPECT_EQ(caught.arg_index, 1);
    c_call negative(0);
    negative.arg_long(10);
    negative.arg_long(-1);
    EXPECT_EQ(raised([&] { sp_point_lun(negative.frame()); }).code, E_RANGE);
    c_call closed(0);
    closed.arg_long(-11);
    closed.arg();
    EXPECT_EQ(raised([&] { sp_point_lun(closed.frame()); }).code, IO_NOTOPEN);
}

TEST_F(UnitRoutines, PointLunBackOnGzipReadsAgainFromTheSameFile) {
    write_gzip(path("back.gz"), "0123456789");
    // Opened by a relative name; the working directory then changes.
    const c_host_text home = current_dir();
    change_dir(path("").c_str());
    unit_open(unit(15), "back.gz", UK_GZIP_READ, 0);
    // From here on "back.gz" no longer names the file from the working directory, so stepping back
    // must not depend on looking the relative name up again.
    change_dir(home.c_str());
    char got[4] = {};
    unit_read_bytes(unit(15), got, 4, nullptr);
    c_call back(0);
    back.arg_long(15);
    // Four bytes were read, so position 1 lies behind the current one. The next three bytes must
    // be 1, 2 and 3.
    back.arg_long(1);
    sp_point_lun(back.frame());
    unit_read_bytes(unit(15), got, 3, nullptr);
    EXPECT_EQ(std::string(got, 3), "123");
}

// One skip or copy call. A count of -1 leaves the count argument out, and an error of 0 means that
// nothing is raised.
struct s_skip_case {
    const char* label;
    bool to_end;
    int64_t count;
    int32_t error;
    int64_t transferred;
};

TEST_F(UnitRoutines, SkipLunLinesStopsAtTheEnd) {
    // Running to the end with the EOF keyword is a success, but asking for 20 of 10 lines is an
    // error. The count variable still reports the 10 lines that were passed.
    const std::vector<s_skip_case> cases = {
        {"eof", true, -1, 0, 10},
        {"short", false, 20, IO_READ, 10},
        {"some", false, 4, 0, 4},
    };
    for (const s_skip_case& c : cases) {
        open_file(11, "ten.txt", lines(10), UK_FILE_READ);
        c_call call(3);
        call.arg_long(11);
        if (c.count >= 0) call.constant().set_long64(c.count);
        if (c.to_end) call.keyword_long(SKIP_EOF, 1);
        call.keyword_long(SKIP_LINES, 1);
        c_data& n = call.keyword(SKIP_COUNT);
        const s_raised r = raised([&] { sp_skip_lun(call.frame()); });
        EXPECT_EQ(r.code, c.error) << c.label;
        EXPECT_EQ(n.type(), LONG64) << c.label;
        EXPECT_EQ(n.value.i8, c.transferred) << c.label;
        // Unit 11 is closed so that the next case can open it again from the first line.
        unit_close(unit(11));
    }
}

TEST_F(UnitRoutines, CopyLunCopiesBytesAndStopsAtTheEnd) {
    std::string data(10000, 'a');
    // The repeating alphabet makes a lost or repeated piece visible, since a block whose size is
    // not a multiple of 26 would shift the letters.
    for (size_t i = 0; i < data.size(); ++i) data[i] = char('a' + i % 26);
    // Asking for 12000 of 10000 bytes raises IO_EOF, yet the bytes that were there have been
    // copied and counted.
    const std::vector<s_skip_case> cases = {
        {"count", false, 10000, 0, 10000},
        {"eof", true, -1, 0, 10000},
        {"past the end", false, 12000, IO_EOF, 10000},
    };
    for (const s_skip_case& c : cases) {
        open_file(12, "from.dat", data, UK_FILE_READ);
        unit_open(unit(13), path("to.dat").c_str(), UK_FILE_WRITE, 0);
        c_call call(3);
        call.arg_long(12);
        call.arg_long(13);
        if (c.count >= 0) call.constant().set_long64(c.count);
        if (c.to_end) call.keyword_long(SKIP_EOF, 1);
        c_data& n = call.keyword(SKIP_COUNT);
        const s_raised r = raised([&] { sp_copy_lun(call.frame()); });
        EXPECT_EQ(r.code, c.error) << c.label;
        EXPECT_EQ(n.value.i8, c.transferred) << c.label;
        // Both units are closed before the comparison, which also frees their numbers for the next
        // case.
        unit_close(unit(12));
        unit_close(unit(13));
        EXPECT_EQ(read_file(path("to.dat")), data) << c.label;
    }
}

TEST_F(UnitRoutines, CopyLunCopiesLines) {
    open_file(12, "from.txt", "a\r\nb\rc\n", UK_FILE_READ);
    unit_open(unit(13), path("to.txt").c_str(), UK_FILE_WRITE, 0);
    c_call call(3);
    call.arg_long(12);
    call.arg_long(13);
    call.keyword_long(SKIP_EOF, 1);
    call.keyword_long(SKIP_LINES, 1);
    c_data& n = call.keyword(SKIP_COUNT);
    sp_copy_lun(call.frame());
    EXPECT_EQ(n.value.i8, 3);
    unit_close(unit(13));
    // The copy ends each line with LF, whichever of CR LF, CR or LF ended it in the source.
    EXPECT_EQ(read_file(path("to.txt")), "a\nb\nc\n");
}

TEST_F(UnitRoutines, CopyLunDoesNotSwallowWriteErrors) {
    open_file(12, "from.dat", "abc", UK_FILE_READ);
    open_file(13, "readonly.dat", "", UK_FILE_READ);
    c_call call(3);
    call.arg_long(12);
    call.arg_long(13);
    // The EOF keyword excuses only the end of the input. The target is open for reading, so the
    // failed write must still be raised, with a count of 0.
    call.keyword_long(SKIP_EOF, 1);
    c_data& n = call.keyword(SKIP_COUNT);
    EXPECT_EQ(raised([&] { sp_copy_lun(call.frame()); }).code, IO_NOWRITE);
    EXPECT_EQ(n.value.i8, 0);
}

TEST_F(UnitRoutines, TruncateLunCutsAtThePositionAndKeepsTheUnit) {
    for (int32_t kind : {UK_FILE_UPDATE, UK_FILE_WRITE}) {
        file_unit& u = open_file(14, "cut.dat", "", kind);
        unit_write_bytes(u, "abcdef", 6);
        // Position 3 is where the cut falls: "abc" stays and "def" goes.
        unit_seek(u, 3);
        // An unusual width shows that the unit's settings survive the cut, as do its kind and open
        // state.
        u.width = 33;
        c_call call(0);
        call.arg_long(14);
        sp_truncate_lun(call.frame());
        EXPECT_EQ(u.open, 1);
        EXPECT_EQ(u.kind, kind);
        EXPECT_EQ(u.width, 33);
        EXPECT_EQ(unit_tell(u), 3);
        // The position stays at the cut, so the next byte follows directly and the file becomes
        // "abcZ".
        unit_write_bytes(u, "Z", 1);
        unit_close(u);
        EXPECT_EQ(read_file(path("cut.dat")), "abcZ") << kind;
    }
    write_gzip(path("g.gz"), "zipped");
    unit_open(unit(15), path("g.gz").c_str(), UK_GZIP_READ, 0);
    c_call gz(0);
    gz.constant().set_int(15);
    EXPECT_EQ(raised([&] { sp_truncate_lun(gz.frame()); }).code, IO_INVOP);
    // The refused call must not have emptied the compressed file.
    EXPECT_EQ(read_file(path("g.gz")).size() > 2, true);
    c_call none(0);
    none.arg();
    EXPECT_EQ(raised([&] { sp_truncate_lun(none.frame()); }).code, E_UNDEF);
}

TEST_F(UnitRoutines, EofTellsTheEndOfTheData) {
    open_file(16, "e.txt", "x", UK_FILE_READ);
    c_call call(0);
    call.arg_long(16);
    sf_eof(call.frame());
    EXPECT_EQ(call.result().type(), INT);
    EXPECT_EQ(call.result().value.i2, 0);
    char c;
    // Reading the only byte is enough for the end to be reported; no failed read has to come
    // first.
    unit_read_bytes(unit(16), &c, 1, nullptr);
    sf_eof(call.frame());
    EXPECT_EQ(call.result().value.i2, 1);
}

TEST_F(UnitRoutines, FilePollInputAnswersOneForFilesWithOneWarning) {
    open_file(17, "a", "", UK_FILE_READ);
    open_file(18, "b", "", UK_FILE_READ);
    c_call call(2);
    c_data& luns = call.constant();
    // A vector of unit numbers gives a vector of answers. Both files are empty and still count as
    // ready, and the two of them cause just one warning.
    luns.make_vector(LONG, 2, false);
    static_cast<int32_t*>(luns.value.block.data)[0] = 17;
    static_cast<int32_t*>(luns.value.block.data)[1] = 18;
    c_data& count = call.keyword(0);
    sf_file_poll_input(call.frame());
    ASSERT_TRUE(call.result().is_array());
    EXPECT_EQ(static_cast<int32_t*>(call.result().value.block.data)[0], 1);
    EXPECT_EQ(static_cast<int32_t*>(call.result().value.block.data)[1], 1);
    EXPECT_EQ(count.value.i4, 2);
    ASSERT_EQ(captured_warnings().size(), 1u);
    EXPECT_EQ(captured_warnings()[0], "FILE_POLL_INPUT always returns 1 for non-socket file units");

    c_call closed(2);
    // Unit 19 is not open, and the error carries its number.
    closed.arg_long(19);
    const s_raised r = raised([&] { sf_file_poll_input(closed.frame()); });
    EXPECT_EQ(r.code, IO_NOTOPEN);
    EXPECT_EQ(r.number, 19);
}

TEST_F(UnitRoutines, FilePollInputWaitsForSocketsUntilTheTimeout) {
    c_call listen(socket_keyword_count);
    listen.arg_long(20);
    // Port 0 lets the system choose a free port. No client needs to know it here, since nothing is
    // meant to connect.
    listen.arg_string("0");
    listen.keyword_long(SOCKET_KW_listen, 1);
    const s_raised opened = raised([&] { sp_socket(listen.frame()); });
    if (opened.code != 0) GTEST_SKIP() << "no loopback listener here";
    c_call call(2);
    call.arg_long(20);
    // Nobody connects, so the call can only end by its timeout, with a result and a count of 0. A
    // single unit number gives a scalar result.
    call.keyword(1).set_double(0.2);
    c_data& count = call.keyword(0);
    sf_file_poll_input(call.frame());
    EXPECT_TRUE(call.result().is_scalar());
    EXPECT_EQ(call.result().value.i4, 0);
    EXPECT_EQ(count.value.i4, 0);
}

TEST_F(UnitRoutines, SocketConnectsListensAndAccepts) {
    // A free loopback port among a few.
    int32_t port = 0;
    // Stops at the first port that can be opened and leaves unit 20 listening on it. A failed
    // attempt must leave the unit free for the next candidate.
    for (int32_t candidate = 47311; candidate < 47321 && !port; ++candidate) {
        c_call listen(socket_keyword_count);
        listen.arg_long(20);
        listen.arg_long(candidate);
        listen.keyword_long(SOCKET_KW_listen, 1);
        if (raised([&] { sp_socket(listen.frame()); }).code == 0) port = candidate;
    }
    if (!port) GTEST_SKIP() << "no loopback port free";
    c_call client(socket_keyword_count);
    // With the get_lun keyword this undefined variable receives the unit number chosen by the
    // routine, 100 here.
    c_data& lun = client.arg();
    client.arg_string("localhost");
    client.arg_long(port);
    client.keyword_long(SOCKET_KW_get_lun, 1);
    client.keyword_long(SOCKET_KW_width, 40);
    client.keyword_long(SOCKET_KW_swap_endian, 1);
    // With this variable in the frame a failed connection is reported in it, so it is checked
    // before the unit is used.
    c_data& error = client.keyword(SOCKET_KW_error);
    sp_socket(client.frame());
    ASSERT_EQ(error.value.i4, 0);
    ASSERT_EQ(lun.value.i4, 100);
    EXPECT_EQ(unit(100).width, 40);
    EXPECT_EQ(unit(100).swap_endian, 1);
    c_call accept(socket_keyword_count);
    accept.arg_long(21);
    // Takes the waiting connection from listener 20 into unit 21. The client could connect first
    // in the same thread because the system queues connections for a listening socket.
    accept.keyword_long(SOCKET_KW_accept, 20);
    sp_socket(accept.frame());
    ASSERT_EQ(unit(21).kind, UK_SOCKET);

    c_call write(1);
    write.arg_long(100);
    write.arg_long(1);
    sp_writeu(write.frame());
    c_call poll(2);
    poll.arg_long(21);
    // The poll waits for the four bytes to arrive, so the read below does not depend on how fast
    // they travel.
    poll.keyword(1).set_double(5.0);
    sf_file_poll_input(poll.frame());
    EXPECT_EQ(poll.result().value.i4, 1);
    c_call read(1);
    read.arg_long(21);
    c_data& v = read.arg();
    v.set_long(0);
    sp_readu(read.frame());
    EXPECT_EQ(v.value.i4, 1 << 24);  // written swapped, read plainly
}

TEST_F(UnitRoutines, SocketChecksItsKeywordsFirst) {
    c_call both(socket_keyword_count);
    both.arg_long(20);
    both.keyword_long(SOCKET_KW_listen, 1);
    both.keyword_long(SOCKET_KW_accept, 21);
    // Even with an error variable present, listen and accept together are raised as an error. The
    // missing port in the last case, by contrast, only sets its error variable to 1.
    both.keyword(SOCKET_KW_error);
    EXPECT_EQ(raised([&] { sp_socket(both.frame()); }).code, E_KEYCOMB);
    c_call version(socket_keyword_count);
    version.arg_long(20);
    version.keyword_long(SOCKET_KW_ip_version, 5);
    EXPECT_EQ(raised([&] { sp_socket(version.frame()); }).code, E_RANGE);
    c_call few(socket_keyword_count);
    few.arg_long(20);
    few.arg_string("localhost");
    c_data& error = few.keyword(SOCKET_KW_error);
    sp_socket(few.frame());
    EXPECT_EQ(error.value.i4, 1);
}

TEST_F(UnitRoutines, IoctlIsNotAvailable) {
    // The frame has no arguments, so the refusal must come before any argument is looked at.
    c_call call(2);
    EXPECT_EQ(raised([&] { sf_ioctl(call.frame()); }).code, E_INVDEVOP);
}

}  // namespace
}  // namespace tl::test
