/*
 * Calls the open, close and unit-number routines through argument frames built by hand, then
 * checks the unit table, the files on disk and the errors. A call is filled in order, unit first
 * and name second, and frame() comes last because it takes pointers into the argument lists as
 * they stand. Without an ERROR keyword a failure arrives as an exception, which raised() turns
 * into a code; with one, it arrives as a value in the keyword's variable and an entry in
 * error_states(). Units live in the fixture's own table, so a number used twice within a test has
 * to be closed in between.
 */
#include <gtest/gtest.h>

#include <cstdlib>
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

// Keyword slots of OPENR; OPENW and OPENU have APPEND in slot 0 and these one further on.
int32_t slot_of(e_open_keyword k, bool write) { return int32_t(k) + (write ? 1 : 0); }

// Errors handed to the error state setter, oldest first. The list is static because the setter
// installed in SetUp captures nothing and so can't reach a fixture member; it outlives each test
// and has to be cleared.
std::vector<c_error>& error_states() {
    static std::vector<c_error> states;
    return states;
}

class OpenClose : public IoRoutines {
protected:
    // The base runs first since it installs the private table. Its TearDown also removes the
    // setter installed here, so this class needs no TearDown of its own.
    void SetUp() override {
        IoRoutines::SetUp();
        error_states().clear();
        set_io_error_state_setter([](const c_error& e) { error_states().push_back(e); });
    }
    // A call of an open routine with the unit, the name and room for every keyword.
    static c_call open_call(bool write) { return c_call(open_keyword_count + (write ? 1 : 0)); }
    // Stores 1 in the keyword's slot. The write argument must match the one given to open_call, or
    // the value lands one slot off: slot k for OPENR is slot k + 1 for OPENW and OPENU.
    static c_data& set_flag(c_call& call, e_open_keyword k, bool write) { return call.keyword_long(slot_of(k, write), 1); }
    // Opens a file of the temporary directory with no keywords and returns its unit. The call's
    // cells end with this function while the unit stays open in the table. A failed open leaves as
    // an exception, as there is no ERROR keyword to hold it.
    file_unit& opened(const std::string& name, int32_t lun, void (*routine)(c_arg&), bool write) {
        c_call call = open_call(write);
        call.arg_long(lun);
        call.arg_string(path(name));
        routine(call.frame());
        return unit(lun);
    }
};

// Checks the choice of unit kind and flags alone; no file is opened. Plain OPENW gives an update
// unit, which can also be read, while XDR makes it write-only. Only the OPENW rows without append
// carry the truncate flag.
TEST_F(OpenClose, OpenModesFollowTheRoutineAndKeywords) {
    struct s_case {
        e_open_routine routine;
        bool compress, xdr, append;
        int32_t kind;
        int32_t flags;
    };
    const std::vector<s_case> cases = {
        {OPEN_FOR_READ, false, false, false, UK_FILE_READ, 0},
        {OPEN_FOR_READ, true, false, false, UK_GZIP_READ, 0},
        {OPEN_FOR_READ, false, true, false, UK_FILE_READ, UNIT_OPEN_XDR},
        {OPEN_FOR_WRITE, false, false, false, UK_FILE_UPDATE, UNIT_OPEN_TRUNCATE},
        {OPEN_FOR_WRITE, false, true, false, UK_FILE_WRITE, UNIT_OPEN_TRUNCATE | UNIT_OPEN_XDR},
        {OPEN_FOR_WRITE, true, false, true, UK_GZIP_WRITE, UNIT_OPEN_APPEND},
        {OPEN_FOR_UPDATE, false, false, false, UK_FILE_UPDATE, 0},
        {OPEN_FOR_UPDATE, false, true, true, UK_FILE_UPDATE, UNIT_OPEN_XDR | UNIT_OPEN_APPEND},
        {OPEN_FOR_UPDATE, true, false, false, UK_GZIP_WRITE, 0},
    };
    for (const s_case& c : cases) {
        const s_open_mode m = open_mode(c.routine, c.compress, c.xdr, false, c.append);
        // The three values printed on failure are enough to find the row, since no two rows share
        // the same routine, compress and xdr.
        EXPECT_EQ(m.kind, c.kind) << c.routine << c.compress << c.xdr;
        EXPECT_EQ(m.flags, c.flags) << c.routine << c.compress << c.xdr;
    }
}

// The two characters of "hi" and one line feed put the position at 3; a two-byte line end would
// give 4.
TEST_F(OpenClose, PositionAfterALineIsCountedWithLineFeedEnds) {
    c_call call = open_call(true);
    c_data& lun = call.arg();
    call.arg_string(path("x.txt"));
    set_flag(call, OPEN_KW_get_lun, true);
    sp_openw(call.frame());
    ASSERT_EQ(lun.type(), LONG);
    // GET_LUN starts at 100, the lowest unit it hands out, and the undefined variable becomes a
    // LONG holding it.
    EXPECT_EQ(lun.value.i4, 100);
    unit_write_line_cstr(unit(100), "hi");
    c_call point;
    // A negative unit asks POINT_LUN for the position of unit 100 and stores it in the second
    // argument; a positive unit moves to the position given there.
    point.arg_long(-100);
    c_data& pos = point.arg();
    sp_point_lun(point.frame());
    EXPECT_EQ(pos.type(), LONG);
    EXPECT_EQ(pos.value.i4, 3);
}

TEST_F(OpenClose, OpenwUnitsReadBackWhatWasWrittenUnlessXdr) {
    for (bool xdr : {false, true}) {
        c_call open = open_call(true);
        open.arg_long(1);
        open.arg_string(path("back.dat"));
        if (xdr) set_flag(open, OPEN_KW_xdr, true);
        sp_openw(open.frame());
        c_call write(1);
        write.arg_long(1);
        write.arg_long(1234);
        sp_writeu(write.frame());
        // Back to byte 0, since the write left the position behind the four bytes of the LONG.
        c_call point;
        point.arg_long(1);
        point.arg_long(0);
        sp_point_lun(point.frame());
        c_call read(1);
        read.arg_long(1);
        c_data& v = read.arg();
        // The variable needs a type before an unformatted read, as that decides how many bytes are
        // taken. Its 0 also differs from the 1234 expected.
        v.set_long(0);
        const s_raised r = raised([&] { sp_readu(read.frame()); });
        if (xdr) {
            EXPECT_EQ(r.code, IO_NOREAD);
        } else {
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(v.value.i4, 1234);
        }
        // Frees unit 1 for the second round, which would otherwise fail with IO_USED.
        unit_close(unit(1));
    }
}

TEST_F(OpenClose, OpenuCreatesMissingFilesAndNeverEmptiesThem) {
    opened("new.txt", 2, sp_openu, true);
    EXPECT_TRUE(file_info(path("new.txt").c_str()).exists);
    unit_close(unit(2));
    // OPENU has no truncate flag with or without XDR, so opening and closing must leave the four
    // bytes as they were. The file is written anew each round so that one round can't affect the
    // next.
    for (bool xdr : {false, true}) {
        write_file(path("keep.txt"), "data");
        c_call call = open_call(true);
        call.arg_long(2);
        call.arg_string(path("keep.txt"));
        if (xdr) set_flag(call, OPEN_KW_xdr, true);
        sp_openu(call.frame());
        unit_close(unit(2));
        EXPECT_EQ(read_file(path("keep.txt")), "data") << xdr;
    }
}

// A gzip-write unit can't update data in place, so OPENU with COMPRESS refuses a file that has
// contents and starts a new stream only where there is nothing to lose. With APPEND the refusal
// has a different code.
TEST_F(OpenClose, CompressedUpdateNeverEmptiesAFileThatHoldsData) {
    struct s_case {
        const char* label;
        const char* before;  // null: no file
        bool append;
        int32_t code;
    };
    const s_case cases[] = {
        {"data", "data", false, IO_OPEN},
        {"data, append", "data", true, IO_INVOP},
        {"empty file", "", false, 0},
        {"missing file", nullptr, false, 0},
    };
    for (const s_case& c : cases) {
        const std::string name = path("u.gz");
        // Each row starts from its own state: the row before may have left its file behind, and
        // the last row needs none.
        std::remove(name.c_str());
        if (c.before) write_file(name, c.before);
        c_call call = open_call(true);
        call.arg_long(4);
        call.arg_string(name);
        set_flag(call, OPEN_KW_compress, true);
        if (c.append) call.keyword_long(0, 1);
        const s_raised r = raised([&] { sp_openu(call.frame()); });
        EXPECT_EQ(r.code, c.code) << c.label;
        // A refused open must leave no trace: the unit is closed and free again, and the file
        // holds its old bytes. Both failing rows have a non-null before, which the comparison
        // needs.
        if (c.code) {
            EXPECT_EQ(unit(4).open, 0) << c.label;
            EXPECT_EQ(unit(4).free, 1) << c.label;
            EXPECT_EQ(read_file(name), c.before) << c.label;
            if (c.code == IO_OPEN) {
                EXPECT_EQ(r.text, name);
            }
            continue;
        }
        ASSERT_EQ(unit(4).kind, UK_GZIP_WRITE) << c.label;
        unit_write_bytes(unit(4), "abc", 3);
        unit_close(unit(4));
        // Reading back through a separate gzip-read unit, outside the table, shows that the closed
        // file is a complete compressed stream.
        s_private_unit back(5);
        unit_open(back.unit, name.c_str(), UK_GZIP_READ, 0);
        char bytes[3] = {};
        unit_read_bytes(back.unit, bytes, 3, nullptr);
        EXPECT_EQ(std::string(bytes, 3), "abc") << c.label;
    }
}

// The mode for OPENR with COMPRESS is UK_GZIP_READ, but the unit must end up as UK_FILE_READ when
// the file isn't compressed.
TEST_F(OpenClose, CompressedReadOfAPlainFileReadsItPlainly) {
    write_file(path("plain.gz"), "not compressed\n");
    c_call call = open_call(false);
    call.arg_long(3);
    call.arg_string(path("plain.gz"));
    set_flag(call, OPEN_KW_compress, false);
    sp_openr(call.frame());
    EXPECT_EQ(unit(3).kind, UK_FILE_READ);
}

TEST_F(OpenClose, ErrorKeywordCatchesFailuresAndLeavesTheLunAlone) {
    c_call call = open_call(false);
    c_data& lun = call.arg();
    // A recognisable value: GET_LUN may store the unit number only once the open has succeeded, so
    // -7 has to survive the failure.
    lun.set_long(-7);
    call.arg_string(path("missing"));
    set_flag(call, OPEN_KW_get_lun, false);
    c_data& error = call.keyword(OPEN_KW_error);
    sp_openr(call.frame());
    EXPECT_EQ(error.type(), LONG);
    EXPECT_EQ(error.value.i4, 1);
    EXPECT_EQ(lun.value.i4, -7);
    // The ERROR keyword stops the exception but not the record of the error, which still reaches
    // the setter once.
    ASSERT_EQ(error_states().size(), 1u);
    EXPECT_EQ(error_states()[0].code, IO_OPEN);
    EXPECT_EQ(unit(100).free, 1);  // the reserved unit went back to the pool

    write_file(path("present"), "x");
    c_call ok = open_call(false);
    c_data& lun2 = ok.arg();
    ok.arg_string(path("present"));
    set_flag(ok, OPEN_KW_get_lun, false);
    c_data& error2 = ok.keyword(OPEN_KW_error);
    sp_openr(ok.frame());
    EXPECT_EQ(error2.value.i4, 0);
    // Getting 100 again confirms that the failed call above did not keep its unit.
    EXPECT_EQ(lun2.value.i4, 100);
}

// The counterpart of a failed GET_LUN open: here the unit belonged to an earlier open, so the
// failure must not release it. The kind shows that nothing was replaced, as OPENR would have made
// it UK_FILE_READ.
TEST_F(OpenClose, AFailedOpenKeepsAnOpenUnitInUse) {
    opened("in_use.txt", 5, sp_openw, true);
    c_call call = open_call(false);
    call.arg_long(5);
    call.arg_string(path("in_use.txt"));
    c_data& error = call.keyword(OPEN_KW_error);
    sp_openr(call.frame());
    EXPECT_EQ(error.value.i4, 1);
    ASSERT_EQ(error_states().size(), 1u);
    EXPECT_EQ(error_states()[0].code, IO_USED);
    EXPECT_EQ(unit(5).open, 1);
    EXPECT_EQ(unit(5).free, 0);
    EXPECT_EQ(unit(5).kind, UK_FILE_UPDATE);
}

TEST_F(OpenClose, RefusedKeywordsAndNames) {
    ASSERT_EQ(std::system(("mkdir " + path("folder")).c_str()), 0);
    struct s_case {
        const char* label;
        std::string name;
        std::vector<e_open_keyword> flags;
        bool write;
        int32_t code;
    };
    const std::vector<s_case> cases = {
        {"rawio", path("a"), {OPEN_KW_rawio}, false, E_KEYNO},
        {"f77 and xdr", path("a"), {OPEN_KW_f77_unformatted, OPEN_KW_xdr}, true, E_KEYCOMB},
        {"f77 on gzip write", path("a"), {OPEN_KW_f77_unformatted, OPEN_KW_compress}, true, E_KEYCOMB},
        {"directory", path("folder"), {}, false, IO_OPENDIR},
        {"empty", "", {}, false, IO_EMPTY},
        {"missing", path("none"), {}, false, IO_OPEN},
    };
    // Every row can use unit 9 because none may leave it open, which is checked each time.
    for (const s_case& c : cases) {
        c_call call = open_call(c.write);
        call.arg_long(9);
        call.arg_string(c.name);
        for (e_open_keyword k : c.flags) set_flag(call, k, c.write);
        const s_raised r = raised([&] { (c.write ? sp_openw : sp_openr)(call.frame()); });
        EXPECT_EQ(r.code, c.code) << c.label;
        EXPECT_EQ(unit(9).open, 0) << c.label;
        if (c.code == E_KEYNO) {
            EXPECT_EQ(r.text, "RawIO");
        }
    }
    // A number as the file name is refused by type and not converted to text.
    c_call number = open_call(false);
    number.arg_long(9);
    number.arg_long(3);
    EXPECT_EQ(raised([&] { sp_openr(number.frame()); }).code, E_STRING);
}

TEST_F(OpenClose, RecordLengthIsIgnoredWithAWarning) {
    write_file(path("f"), "x");
    c_call call = open_call(false);
    call.arg_long(1);
    call.arg_string(path("f"));
    call.arg_long(100);
    sp_openr(call.frame());
    EXPECT_EQ(unit(1).open, 1);
    ASSERT_EQ(captured_warnings().size(), 1u);
    EXPECT_EQ(captured_warnings()[0], "RECORD_LENGTH argument ignored");
}

// As a pattern, "a[1].txt" would match a1.txt, so both files exist with different contents to show
// which one was opened. "data_*.txt" names no file itself and expands to its single match.
TEST_F(OpenClose, ExistingNamesAreTakenLiterallyAndOthersExpanded) {
    write_file(path("a[1].txt"), "literal");
    write_file(path("a1.txt"), "pattern");
    write_file(path("data_7.txt"), "only");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a[1].txt", "literal"},
        {"data_*.txt", "only"},
    };
    for (const auto& [name, contents] : cases) {
        c_call call = open_call(false);
        call.arg_long(4);
        call.arg_string(path(name));
        sp_openr(call.frame());
        // The unit's own path is read, so this also checks that the unit records the expanded name
        // and not the one passed in.
        EXPECT_EQ(read_file(unit(4).path.text()), contents) << name;
        unit_close(unit(4));
    }
    // A name that matches nothing is kept, so the file is made under it.
    opened("fresh_*.txt", 4, sp_openw, true);
    EXPECT_TRUE(file_info(path("fresh_*.txt").c_str()).exists);
}

// The folder and file names have 200 and 100 characters, each within the usual 255-byte limit for
// one name, so only the whole path, over 300 characters, is long.
TEST_F(OpenClose, NamesTooLongToExpandAreStillOpened) {
    const std::string folder = path(std::string(200, 'd'));
    ASSERT_EQ(std::system(("mkdir '" + folder + "'").c_str()), 0);
    const std::string name = folder + "/" + std::string(100, 'f');
    c_call call = open_call(true);
    call.arg_long(6);
    call.arg_string(name);
    sp_openw(call.frame());
    EXPECT_EQ(unit(6).open, 1);
    EXPECT_TRUE(file_info(name.c_str()).exists);
}

TEST_F(OpenClose, WidthDeleteSwapAndHome) {
    c_call call = open_call(true);
    call.arg_long(6);
    call.arg_string(path("w.txt"));
    call.keyword_long(slot_of(OPEN_KW_width, true), -5);
    set_flag(call, OPEN_KW_delete, true);
    set_flag(call, OPEN_KW_swap_if_little_endian, true);
    sp_openw(call.frame());
    // A negative width counts as none: -5 becomes 0 in both fields.
    EXPECT_EQ(unit(6).width, 0);
    EXPECT_EQ(unit(6).wrap_width, 0);
    EXPECT_EQ(unit(6).swap_endian, 1);
    unit_close(unit(6));
    // DELETE takes effect when the unit closes, so the file is looked for only after unit_close.
    EXPECT_FALSE(file_info(path("w.txt").c_str()).exists);

    const char* saved = std::getenv("HOME");
    // Copied before setenv, which may invalidate the text that getenv returned.
    const std::string old_home = saved ? saved : "";
    setenv("HOME", path("").c_str(), 1);
    c_call home = open_call(true);
    home.arg_long(6);
    home.arg_string("~/at_home.txt");
    sp_openw(home.frame());
    // HOME is put back before the check, and removed if it wasn't set at the start, so that later
    // tests see the environment unchanged.
    if (saved)
        setenv("HOME", old_home.c_str(), 1);
    else
        unsetenv("HOME");
    EXPECT_TRUE(file_info(path("at_home.txt").c_str()).exists);
}

// The pool is 100 to 128, 29 units handed out in rising order. None is given back here, so the
// thirtieth request fails.
TEST_F(OpenClose, GetLunHandsOutTheFreeUnits) {
    for (int32_t expected = 100; expected <= 128; ++expected) {
        c_call call;
        c_data& v = call.arg();
        sp_get_lun(call.frame());
        EXPECT_EQ(v.value.i4, expected);
    }
    c_call last;
    last.arg();
    EXPECT_EQ(raised([&] { sp_get_lun(last.frame()); }).code, E_UNITFREE);
}

// Opening with GET_LUN draws on the same pool: 29 opens use it up and the next raises E_UNITFREE.
// CLOSE with its keyword slot 0 set must then clear the open, free and reserved state of every
// unit in it.
TEST_F(OpenClose, CloseAllFreesOpenedUnits) {
    for (int32_t i = 0; i < 29; ++i) {
        c_call call = open_call(true);
        call.arg();
        call.arg_string(path("u" + std::to_string(i)));
        set_flag(call, OPEN_KW_get_lun, true);
        sp_openw(call.frame());
    }
    c_call one_more = open_call(true);
    one_more.arg();
    one_more.arg_string(path("extra"));
    set_flag(one_more, OPEN_KW_get_lun, true);
    EXPECT_EQ(raised([&] { sp_openw(one_more.frame()); }).code, E_UNITFREE);
    c_call close(4);
    close.keyword_long(0, 1);
    sp_close(close.frame());
    for (int32_t lun = 100; lun <= 128; ++lun) {
        EXPECT_EQ(unit(lun).open, 0);
        EXPECT_EQ(unit(lun).free, 1);
        EXPECT_EQ(unit(lun).reserved, 0);
    }
}

TEST_F(OpenClose, ClosedGetLunUnitsStayReservedUntilFreed) {
    // Returns the number by value, as the variable's cell is released with the call.
    auto get_lun = [] {
        c_call call;
        c_data& v = call.arg();
        sp_get_lun(call.frame());
        return v.value.i4;
    };
    auto run_on = [](void (*routine)(c_arg&), int32_t lun) {
        c_call call(4);
        call.arg_long(lun);
        routine(call.frame());
    };
    const int32_t first = get_lun();
    opened("r.txt", first, sp_openw, true);
    run_on(sp_close, first);
    EXPECT_EQ(unit(first).open, 0);
    // Closed, the unit is still its variable's: GET_LUN hands out the next one.
    const int32_t second = get_lun();
    EXPECT_EQ(second, first + 1);
    // It opens again under its number; FREE_LUN gives the number back.
    opened("r.txt", first, sp_openr, false);
    run_on(sp_free_lun, first);
    // The second unit is still reserved, so the lowest free number is 100 again and not 102.
    EXPECT_EQ(get_lun(), first);
    // CLOSE, /ALL frees every reserved unit, open or not.
    c_call close(4);
    close.keyword_long(0, 1);
    sp_close(close.frame());
    EXPECT_EQ(get_lun(), first);
    EXPECT_EQ(get_lun(), second);
}

TEST_F(OpenClose, ClosingUnitsThatAreNotOpenDoesNothing) {
    // Set by hand to make a unit that is taken but not open. CLOSE and FLUSH must leave it taken;
    // FREE_LUN gives it back even though there is no file to close.
    unit(5).free = 0;
    c_call close(4);
    close.arg_long(5);
    sp_close(close.frame());
    c_call flush;
    flush.arg_long(5);
    sp_flush(flush.frame());
    EXPECT_EQ(unit(5).free, 0);
    c_call free_lun(2);
    free_lun.arg_long(5);
    sp_free_lun(free_lun.frame());
    EXPECT_EQ(unit(5).free, 1);
}

// journal_unit points at a table entry, so closing that unit by either routine has to null the
// pointer, or the journal would go on writing to a closed unit. The second round can reuse unit 5
// only because the first really closed it.
TEST_F(OpenClose, ClosingTheJournalsUnitStopsTheJournal) {
    for (void (*routine)(c_arg&) : {sp_close, sp_free_lun}) {
        journal_unit = &opened("journal.pro", 5, sp_openw, true);
        c_call call(4);
        call.arg_long(5);
        routine(call.frame());
        EXPECT_EQ(journal_unit, nullptr);
        EXPECT_EQ(unit(5).open, 0);
    }
}

TEST_F(OpenClose, FreeLunReportsExitStatuses) {
    opened("s1", 7, sp_openw, true);
    opened("s2", 8, sp_openw, true);
    c_call call(2);
    call.arg_long(7);
    call.arg_long(8);
    // Slot 0 receives the exit statuses: a LONG array with one element per unit when several are
    // freed, and a plain scalar for one. A normal close gives 0.
    c_data& status = call.keyword(0);
    sp_free_lun(call.frame());
    EXPECT_EQ(unit(7).open, 0);
    EXPECT_EQ(unit(8).open, 0);
    ASSERT_TRUE(status.is_array());
    EXPECT_EQ(status.type(), LONG);
    EXPECT_EQ(status.n_elements(), 2);

    opened("s3", 7, sp_openw, true);
    c_call one(2);
    one.arg_long(7);
    c_data& single = one.keyword(0);
    sp_free_lun(one.frame());
    EXPECT_TRUE(single.is_scalar());
    EXPECT_EQ(single.value.i4, 0);
}

}  // namespace
}  // namespace tl::test
