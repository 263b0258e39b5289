/*
 * Drives file units through open, write, seek, read and close on real files, gzip streams and
 * in-memory string buffers, and checks the resulting bytes, columns and raised error codes. The
 * FileUnit tests work mostly on a private unit record that they open themselves, while the
 * UnitTable tests reach records by LUN through a c_lun_table, which has to be created first and
 * destroyed to close its files. File contents are compared after the unit is closed. The journal
 * tests also go through the global journal_unit pointer, which they leave null for the tests that
 * follow.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/data_cell.h"
#include "core/string_list.h"
#include "io/file_unit.h"
#include "io/io_test_util.h"
#include "io/unit_stream.h"
#include "io/unit_table.h"
#include "io/unit_text_out.h"

namespace tl::test {
namespace {

// The length comes from the text and not from the unit's position, so the whole buffer is returned
// even after a seek back into it.
std::string buffer_text(const file_unit& u) {
    const char* t = unit_string_text(u);
    return std::string(t, text_length(t));
}

// The false lets the text be scanned for line ends, which the column and wrapping tests rely on.
void write(file_unit& u, const std::string& s) { unit_write_text(u, s.data(), s.size(), false); }

TEST(FileUnit, WritesLinesEndingInLineFeed) {
    c_temp_dir dir;
    s_private_unit p(8);
    const std::string path = dir.file("t.txt");
    unit_open(p.unit, path.c_str(), UK_FILE_WRITE, 0);
    EXPECT_EQ(p.unit.kind, UK_FILE_WRITE);
    EXPECT_EQ(p.unit.free, 0);
    EXPECT_EQ(std::string(p.unit.path.text()), path);
    unit_write_cstr(p.unit, "abc", false);
    unit_newline(p.unit);
    unit_write_line_cstr(p.unit, "de");
    // "abc" and "de" with one line feed each make 4 + 3 = 7 bytes, so no carriage return is added.
    EXPECT_EQ(unit_tell(p.unit), 7);
    EXPECT_EQ(unit_size(p.unit), 7);
    EXPECT_EQ(unit_close(p.unit), 0);
    EXPECT_EQ(read_file(path), "abc\nde\n");
    // Closing frees the record for another open but keeps its LUN.
    EXPECT_EQ(p.unit.free, 1);
    EXPECT_EQ(p.unit.lun, 8);
}

// A refused open has two outcomes: a unit already in use stays as it was, while a reserved unit
// whose open fails loses its reservation.
TEST(FileUnit, OpenErrorsKeepAnOpenUnitOpen) {
    c_temp_dir dir;
    s_private_unit p(8);
    const std::string path = dir.file("t.txt");
    unit_open(p.unit, path.c_str(), UK_FILE_WRITE, 0);
    // The file exists, so the error can only come from the unit being in use, and its number is
    // the LUN.
    s_raised r = raised([&] { unit_open(p.unit, path.c_str(), UK_FILE_READ, 0); });
    EXPECT_EQ(r.code, IO_USED);
    EXPECT_EQ(r.number, 8);
    EXPECT_EQ(p.unit.open, 1);
    EXPECT_EQ(p.unit.free, 0);

    s_private_unit q(9);
    q.unit.free = 0;  // reserved by GET_LUN
    r = raised([&] { unit_open(q.unit, dir.file("missing").c_str(), UK_FILE_READ, 0); });
    EXPECT_EQ(r.code, IO_OPEN);
    EXPECT_EQ(r.text, dir.file("missing"));
    EXPECT_EQ(q.unit.open, 0);
    // The reservation is given back, so a failed open does not use up a LUN.
    EXPECT_EQ(q.unit.free, 1);
    EXPECT_EQ(raised([&] { unit_open(q.unit, "", UK_FILE_READ, 0); }).code, IO_EMPTY);
    // String kinds are not accepted here even with the name of an existing file; they are opened
    // with unit_open_string.
    EXPECT_EQ(raised([&] { unit_open(q.unit, path.c_str(), UK_STRING_READ, 0); }).code, E_INTERN);
}

// The unit is never opened, so each operation has to check for that before it does anything else,
// and the error carries the LUN.
TEST(FileUnit, ClosedUnitRefusesEveryOperation) {
    s_private_unit p(7);
    const std::function<void()> operations[] = {
        [&] { unit_close(p.unit); },          [&] { unit_sync(p.unit); },
        [&] { unit_tell(p.unit); },           [&] { unit_seek(p.unit, 0); },
        [&] { unit_eof(p.unit); },            [&] { unit_size(p.unit); },
        [&] { write(p.unit, "x"); },          [&] { unit_newline(p.unit); },
        [&] { unit_write_line_cstr(p.unit, "x"); },
    };
    for (const auto& op : operations) {
        const s_raised r = raised(op);
        EXPECT_EQ(r.code, IO_NOTOPEN);
        EXPECT_EQ(r.number, 7);
    }
}

// A line feed goes in front of a text that would run past the width, but only if the line already
// holds something. At width 80, 60 + 30 = 90 wraps and 60 + 20 = 80 just fits; 100 characters from
// column 0 stay in one piece, and width -1 turns wrapping off.
TEST(FileUnit, WrapsAtTheWrapWidth) {
    struct {
        int32_t wrap;
        int32_t column;  // blanks written first
        uint32_t length;
        bool wraps;
    } cases[] = {
        {80, 60, 30, true}, {80, 60, 20, false}, {80, 0, 100, false},
        {-1, 60, 300, false}, {10, 5, 6, true}, {10, 5, 5, false},
    };
    for (const auto& c : cases) {
        s_private_unit p;
        unit_open_string(p.unit, nullptr, UK_STRING_WRITE);
        p.unit.wrap_width = c.wrap;
        unit_write_blanks(p.unit, c.column);
        const std::string text(c.length, 'x');
        write(p.unit, text);
        const std::string expected = std::string(size_t(c.column), ' ') + (c.wraps ? "\n" : "") + text;
        EXPECT_EQ(buffer_text(p.unit), expected) << c.wrap << " " << c.column << " " << c.length;
        // After a wrap, or from column 0, the column is the text's own length; otherwise it adds
        // up, as in 60 + 20 = 80.
        EXPECT_EQ(p.unit.column, c.wraps || c.column == 0 ? int32_t(c.length) : c.column + int32_t(c.length));
    }
}

// Each text starts after 3 blanks at wrap width 20. The last one has 21 characters before its line
// feed, so 3 + 21 = 24 wraps, and the x after the line feed leaves column 1.
TEST(FileUnit, LineEndsInsideTextsSetTheColumn) {
    struct {
        const char* text;
        int32_t column;
        bool wraps;
    } cases[] = {
        {"abc\ndefgh", 5, false},       // only the first line counts for wrapping
        {"ab\r", 0, false},
        {"abcdefghijklmnopqrstu\nx", 1, true},
    };
    for (const auto& c : cases) {
        s_private_unit p;
        unit_open_string(p.unit, nullptr, UK_STRING_WRITE);
        p.unit.wrap_width = 20;
        unit_write_blanks(p.unit, 3);
        write(p.unit, c.text);
        EXPECT_EQ(p.unit.column, c.column) << c.text;
        // A line feed directly behind the three blanks can only be the inserted one, as none of
        // the texts begins with a line feed.
        EXPECT_EQ(buffer_text(p.unit).find("   \n") == 0, c.wraps) << c.text;
    }
    s_private_unit q;
    unit_open_string(q.unit, nullptr, UK_STRING_WRITE);
    unit_write_blanks(q.unit, 3);
    // 3 blanks + 3 characters = 6; a scan would have restarted the column after the line feed and
    // given 1.
    unit_write_text(q.unit, "a\nb", 3, true);  // no scan: the column counts every character
    EXPECT_EQ(q.unit.column, 6);
}

// Text written to LUN -1 is repeated in the journal with ";" in front of each line, including
// empty ones, while the console's own buffer stays unmarked.
TEST(FileUnit, JournalCopiesConsoleText) {
    s_private_unit out(-1), journal(5);
    unit_open_string(out.unit, nullptr, UK_STRING_WRITE);
    unit_open_string(journal.unit, nullptr, UK_STRING_WRITE);
    journal_unit = &journal.unit;
    write(out.unit, "abc");
    unit_newline(out.unit);
    unit_newline(out.unit);
    unit_write_blanks(out.unit, 5);
    write(out.unit, "x");
    unit_newline(out.unit);
    unit_write_line_cstr(out.unit, "line");
    EXPECT_EQ(buffer_text(journal.unit), ";abc\n;\n;     x\n;line\n");
    EXPECT_EQ(buffer_text(out.unit), "abc\n\n     x\nline\n");

    // The journal's own wrapped lines begin with ";".
    unit_string_clear(journal.unit);
    journal.unit.wrap_width = 10;
    write(out.unit, "abc");
    // The journal line already holds ";abc", so 4 + 10 = 14 passes its width of 10 and the text
    // moves to a new line.
    write(out.unit, "defghijklm");
    EXPECT_EQ(buffer_text(journal.unit), ";abc\n;defghijklm");

    // Units of positive LUN are not copied.
    s_private_unit other(3);
    unit_open_string(other.unit, nullptr, UK_STRING_WRITE);
    write(other.unit, "zzz");
    EXPECT_EQ(buffer_text(journal.unit), ";abc\n;defghijklm");
    // The journal record is local to this test, so the global pointer must be cleared before the
    // record goes away.
    journal_unit = nullptr;
}

// Clearing the buffer and closing the unit differ: only the close unlinks the journal. Without
// that, the next console write would go to a closed unit.
TEST(FileUnit, ClosingTheJournalsUnitEndsTheJournal) {
    s_private_unit out(-1), journal(5);
    unit_open_string(out.unit, nullptr, UK_STRING_WRITE);
    unit_open_string(journal.unit, nullptr, UK_STRING_WRITE);
    journal_link_set(&journal.unit);
    unit_string_clear(journal.unit);  // emptied, still the journal
    EXPECT_EQ(journal_unit, &journal.unit);
    unit_close(journal.unit);
    EXPECT_EQ(journal_unit, nullptr);
    write(out.unit, "abc");  // nothing is copied into the closed record
    EXPECT_EQ(buffer_text(out.unit), "abc");
}

// A gzip read open looks at the start of the file and falls back to plain reading if the signature
// is absent, so both files give the same lines and only the unit's kind differs.
TEST(FileUnit, GzipReadOpenChecksTheSignature) {
    c_temp_dir dir;
    const std::string plain = dir.file("plain.txt"), packed = dir.file("packed.gz");
    write_file(plain, "one\ntwo\n");
    write_gzip(packed, "one\ntwo\n");
    for (const std::string& path : {plain, packed}) {
        s_private_unit p(3);
        unit_open(p.unit, path.c_str(), UK_GZIP_READ, 0);
        EXPECT_EQ(p.unit.kind, path == plain ? UK_FILE_READ : UK_GZIP_READ);
        c_string_list texts{};
        unit_describe(p.unit, texts);
        EXPECT_STREQ(texts.at(1), "Read");
        texts.release();
        c_string<256> line{};
        unit_read_line(p.unit, line, false);
        EXPECT_STREQ(line.text(), "one");
        unit_read_line(p.unit, line, false);
        EXPECT_STREQ(line.text(), "two");
        // With the last argument true, the end of the file is reported by a result of 0 and not by
        // an error.
        EXPECT_EQ(unit_read_line(p.unit, line, true), 0);
        EXPECT_EQ(unit_eof(p.unit), 1);
        line.release();
    }
    // Files too short for the two-byte gzip signature are refused as bad instead of being read as
    // plain text, and the unit stays closed.
    for (const char* bytes : {"", "x"}) {
        write_file(dir.file("short"), bytes);
        s_private_unit p(4);
        const s_raised r = raised([&] { unit_open(p.unit, dir.file("short").c_str(), UK_GZIP_READ, 0); });
        EXPECT_EQ(r.code, IO_BAD);
        EXPECT_EQ(r.number, 4);
        EXPECT_EQ(p.unit.open, 0);
    }
}

TEST(FileUnit, GzipWriteAndPositioning) {
    c_temp_dir dir;
    const std::string path = dir.file("data.gz");
    {
        s_private_unit p(3);
        // Appending is refused for gzip output, and the same unit can still be opened normally
        // afterwards.
        EXPECT_EQ(raised([&] { unit_open(p.unit, path.c_str(), UK_GZIP_WRITE, UNIT_OPEN_APPEND); }).code, IO_INVOP);
        unit_open(p.unit, path.c_str(), UK_GZIP_WRITE, 0);
        write(p.unit, "0123456789");
        unit_seek(p.unit, 12);  // forward: zero bytes fill the gap
        write(p.unit, "ab");
        unit_sync(p.unit);
        unit_close(p.unit);
    }
    s_private_unit p(3);
    unit_open(p.unit, path.c_str(), UK_GZIP_READ, 0);
    char bytes[16] = {};
    unit_read_bytes(p.unit, bytes, 8, nullptr);
    EXPECT_EQ(std::string(bytes, 8), "01234567");
    EXPECT_EQ(unit_tell(p.unit), 8);
    unit_seek(p.unit, 2);  // backwards: read again from the start
    unit_read_bytes(p.unit, bytes, 3, nullptr);
    EXPECT_EQ(std::string(bytes, 3), "234");
    // The position is 5 after the last read, so this skips forward. Bytes 10 and 11 are the gap
    // filled by the writer, and "ab" follows at 12 and 13.
    unit_seek(p.unit, 10);
    unit_read_bytes(p.unit, bytes, 4, nullptr);
    // The explicit length is needed because the text starts with zero bytes, which would end a C
    // string at once.
    EXPECT_EQ(std::string(bytes, 4), std::string("\0\0ab", 4));
    uint64_t got = 0;
    const s_raised r = raised([&] { unit_read_bytes(p.unit, bytes, 4, &got); });
    EXPECT_EQ(r.code, IO_READ);  // a gzip stream that ends early is a read error
    EXPECT_EQ(got, 0u);
}

// The blocks build on each other's file, so their order matters: each one opens what the block
// before it left behind.
TEST(FileUnit, UpdateUnits) {
    c_temp_dir dir;
    const std::string path = dir.file("u.txt");
    {
        s_private_unit p(3);
        unit_open(p.unit, path.c_str(), UK_FILE_UPDATE, 0);  // a missing file is created
        EXPECT_EQ(p.unit.kind, UK_FILE_UPDATE);
        write(p.unit, "hello");
        unit_newline(p.unit);
        unit_close(p.unit);
    }
    EXPECT_EQ(read_file(path), "hello\n");
    {
        s_private_unit p(3);
        unit_open(p.unit, path.c_str(), UK_FILE_UPDATE, 0);
        write(p.unit, "J");
        c_string<256> line{};
        // Reads and writes share one position: the "J" replaced byte 0, so the line read starts at
        // byte 1.
        unit_read_line(p.unit, line, false);  // reading right after writing
        EXPECT_STREQ(line.text(), "ello");
        line.release();
        unit_close(p.unit);
    }
    EXPECT_EQ(read_file(path), "Jello\n");
    {
        s_private_unit p(3);
        unit_open(p.unit, path.c_str(), UK_FILE_UPDATE, UNIT_OPEN_APPEND);
        // Append starts at the end of "Jello\n", which is 6 bytes long.
        EXPECT_EQ(unit_tell(p.unit), 6);
        write(p.unit, "x");
        unit_close(p.unit);
    }
    EXPECT_EQ(read_file(path), "Jello\nx");
    {
        s_private_unit p(3);
        unit_open(p.unit, path.c_str(), UK_FILE_UPDATE, UNIT_OPEN_TRUNCATE);
        EXPECT_EQ(unit_size(p.unit), 0);
        unit_close(p.unit);
    }
    write_file(path, "abc");
    {
        s_private_unit p(3);
        // With the append flag, a write-only open keeps the old contents too.
        unit_open(p.unit, path.c_str(), UK_FILE_WRITE, UNIT_OPEN_APPEND);
        write(p.unit, "d");
        unit_close(p.unit);
    }
    EXPECT_EQ(read_file(path), "abcd");
}

// A unit opened with the raw I/O flag opens and closes normally but refuses buffered writes and
// positioning.
TEST(FileUnit, DeleteOnCloseAndRawioMarks) {
    c_temp_dir dir;
    const std::string path = dir.file("gone.txt");
    s_private_unit p(3);
    unit_open(p.unit, path.c_str(), UK_FILE_WRITE, UNIT_OPEN_RAWIO);
    EXPECT_EQ(raised([&] { write(p.unit, "x"); }).code, IO_INVOP);
    EXPECT_EQ(raised([&] { unit_tell(p.unit); }).code, IO_INVOP);
    EXPECT_EQ(raised([&] { unit_seek(p.unit, 0); }).code, IO_INVOP);
    c_string_list texts{};
    unit_describe(p.unit, texts);
    EXPECT_STREQ(texts.at(1), "Write,RawIO");
    texts.release();
    p.unit.delete_on_close = 1;
    unit_close(p.unit);
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
    // The check for an open unit comes before the check of the position: -1 on an open string unit
    // raises E_RANGE instead.
    EXPECT_EQ(raised([&] { unit_seek(p.unit, -1); }).code, IO_NOTOPEN);
}

TEST(FileUnit, DescribeShowsTheNameAsWritten) {
    c_temp_dir dir;
    char old_dir[4096];
    ASSERT_NE(getcwd(old_dir, sizeof old_dir), nullptr);
    // The name has to be relative to show the difference between the two texts: the description
    // drops the "./" parts, while the unit's path is absolute.
    ASSERT_EQ(chdir(dir.file("").c_str()), 0);
    s_private_unit p(100);
    unit_open(p.unit, "././x.txt", UK_FILE_UPDATE, 0);
    c_string_list texts{};
    unit_describe(p.unit, texts);
    EXPECT_STREQ(texts.at(0), "100  ");
    EXPECT_STREQ(texts.at(1), "Read, Write");
    EXPECT_STREQ(texts.at(2), "x.txt");
    EXPECT_EQ(std::string(p.unit.path.text()), dir.file("x.txt"));
    texts.release();
    unit_close(p.unit);
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    ASSERT_EQ(chdir(old_dir), 0);
}

TEST(FileUnit, StringWritePositioning) {
    s_private_unit p;
    unit_open_string(p.unit, nullptr, UK_STRING_WRITE);
    write(p.unit, "abcdef");
    unit_seek(p.unit, 2);
    EXPECT_EQ(unit_tell(p.unit), 2);
    write(p.unit, "XY");
    EXPECT_EQ(buffer_text(p.unit), "abXYef");
    // Writing resumes at position 4: "12" replaces "ef" and "3" extends the buffer to 7
    // characters.
    write(p.unit, "123");  // overwrites to the end, then appends
    EXPECT_EQ(buffer_text(p.unit), "abXY123");
    // Seeking past the end pads a string unit with blanks, here 10 - 7 = 3, where a gzip unit gets
    // zero bytes.
    unit_seek(p.unit, 10);
    EXPECT_EQ(buffer_text(p.unit), "abXY123   ");
    EXPECT_EQ(unit_size(p.unit), 10);
    EXPECT_EQ(raised([&] { unit_seek(p.unit, -1); }).code, E_RANGE);
}

TEST(FileUnit, TransferCountIsLong64) {
    s_private_unit p;
    // The count lies above 2^32 = 4294967296, so a store through 32 bits would leave 705032704.
    p.unit.transfer_count = 5000000000ull;
    c_data v;
    unit_store_transfer_count(v, p.unit);
    EXPECT_EQ(v.type(), LONG64);
    EXPECT_EQ(v.value.i8, 5000000000ll);
    v.release();
}

TEST(UnitTable, StandardUnitsAndFreeUnits) {
    c_lun_table table;
    table.create();
    table.open_standard(CONSOLE_MODE_TERMINAL, nullptr);
    EXPECT_EQ(table.by_lun(-1).kind, UK_CONSOLE_OUT);
    EXPECT_EQ(table.by_lun(-2).kind, UK_CONSOLE_OUT);
    EXPECT_EQ(table.by_lun(0).kind, UK_CONSOLE_IN);
    EXPECT_STREQ(table.by_lun(-1).path.text(), "<STDOUT>");
    EXPECT_STREQ(table.by_lun(0).name.text(), "<STDIN>");
    // Valid LUNs run from -2 to 128; these two lie just outside.
    for (int32_t lun : {-3, 129}) EXPECT_EQ(raised([&] { table.by_lun(lun); }).code, E_RANGE);
    s_raised r = raised([&] { unit_close(table.by_lun(-1)); });
    EXPECT_EQ(r.code, IO_INVOP);
    EXPECT_EQ(r.number, -1);
    EXPECT_EQ(raised([&] { unit_seek(table.by_lun(-1), 0); }).code, IO_INVOP);
    EXPECT_EQ(raised([&] { unit_open_standard(table.by_lun(0), UK_CONSOLE_IN); }).code, IO_USED);
    // Free units are handed out in rising order from 100 to 128, and each call reserves its unit,
    // so after 29 calls none is left.
    for (int32_t want = 100; want <= 128; ++want) EXPECT_EQ(table.get_free_lun(), want);
    EXPECT_EQ(raised([&] { table.get_free_lun(); }).code, E_UNITFREE);
    // Resetting one unit makes it the only free one, so the next request has to find it.
    unit_reset(table.by_lun(105));
    EXPECT_EQ(table.get_free_lun(), 105);
    table.apply_columns(100);
    EXPECT_EQ(table.by_lun(-1).width, 100);
    EXPECT_EQ(table.by_lun(-2).wrap_width, 100);
    // The standard units are already open, and that is reported before the absence of a window is.
    EXPECT_EQ(raised([&] { table.open_standard(CONSOLE_MODE_WINDOW, nullptr); }).code, IO_USED);
    table.destroy();
}

TEST(UnitTable, OutputOptionSharesOneRecord) {
    c_temp_dir dir;
    const std::string path = dir.file("out.log");
    c_lun_table table;
    table.create();
    table.open_standard(CONSOLE_MODE_TERMINAL, path.c_str());
    // Both output LUNs resolve to the same record, so the two texts share one position and land in
    // the file in the order written.
    EXPECT_EQ(&table.by_lun(-1), &table.by_lun(-2));
    EXPECT_EQ(table.by_lun(-1).kind, UK_FILE_WRITE);
    unit_write_line_cstr(table.by_lun(-1), "out");
    unit_write_line_cstr(table.by_lun(-2), "err");
    s_private_unit gz(7);
    unit_open(table.by_lun(7), dir.file("x.gz").c_str(), UK_GZIP_WRITE, 0);
    unit_write_line_cstr(table.by_lun(7), "packed");
    table.destroy();  // closes the file units, gzip trailer included
    EXPECT_EQ(read_file(path), "out\nerr\n");
    s_private_unit p(3);
    unit_open(p.unit, dir.file("x.gz").c_str(), UK_GZIP_READ, 0);
    c_string<256> line{};
    unit_read_line(p.unit, line, false);
    EXPECT_STREQ(line.text(), "packed");
    line.release();
}

TEST(UnitTable, WindowKindsNeedTheWindow) {
    c_lun_table table;
    table.create();
    EXPECT_EQ(raised([&] { table.open_standard(CONSOLE_MODE_WINDOW, nullptr); }).code, E_INTERN);
    // The failed open leaves the standard output units closed, not half set up.
    EXPECT_EQ(table.by_lun(-2).open, 0);
}

}  // namespace
}  // namespace tl::test
