/*
 * Checks the exact bytes that sp_writeu produces and sp_readu accepts in native, swapped, XDR and
 * F77 record form. Each test opens a numbered unit on a file in the fixture's directory, builds a
 * call frame whose first argument is that unit number, and runs the routine on it. Writing tests
 * mostly close the unit and compare the file as hex text, while reading tests plant a file and
 * inspect the variables afterwards. The variables' types and lengths have to be set before a read,
 * since they steer how the bytes are taken. Keyword slot 0 returns the transfer count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/data_cell.h"
#include "io/io_routine_test_util.h"
#include "io/unformatted_io.h"
#include "io/unit_routines.h"

namespace tl::test {
namespace {

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned loop variable keeps bytes above 127 from giving a negative table index; 0xC8
    // becomes "C8".
    for (unsigned char c : bytes) {
        if (!out.empty()) out.push_back(' ');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Fills a fresh vector of BYTE or LONG elements; other types fail the test.
void set_vector(c_data& d, int32_t type, const std::vector<double>& values) {
    d.make_vector(type, int64_t(values.size()), false);
    for (size_t i = 0; i < values.size(); ++i) {
        // The offset is in bytes, so element 2 of a LONG vector starts at byte 8.
        void* e = static_cast<uint8_t*>(d.value.block.data) + i * size_t(type_size(type));
        switch (type) {
        case BYTE: *static_cast<uint8_t*>(e) = uint8_t(values[i]); break;
        case LONG: *static_cast<int32_t*>(e) = int32_t(values[i]); break;
        // FAIL returns from the enclosing function, which must therefore be void. It leaves only
        // this helper, and the calling test goes on.
        default: FAIL() << "type";
        }
    }
}

class Unformatted : public IoRoutines {
protected:
    // WRITEU of the values (set by fill) to a new file opened with the flags; the bytes written.
    std::string written(int32_t flags, bool swap, const std::function<void(c_call&)>& fill) {
        const std::string p = path("w.dat");
        file_unit& u = unit(20);
        // The cases share one file name, so truncating keeps a longer earlier result from showing
        // up behind a shorter one.
        unit_open(u, p.c_str(), UK_FILE_UPDATE, flags | UNIT_OPEN_TRUNCATE);
        u.swap_endian = swap ? 1 : 0;
        c_call call(1);
        // The unit number goes in first; fill then appends the values behind it.
        call.arg_long(20);
        fill(call);
        sp_writeu(call.frame());
        // The unit is closed before the file is read back, so that output still buffered is
        // included.
        unit_close(u);
        return read_file(p);
    }
    // Plants the bytes in a file named after the unit, so that several units can be open in one
    // test, and opens it for reading.
    void open_bytes(int32_t lun, const std::string& bytes, int32_t flags) {
        const std::string p = path("r" + std::to_string(lun) + ".dat");
        write_file(p, bytes);
        unit_open(unit(lun), p.c_str(), UK_FILE_READ, flags);
    }
};

// One WRITEU call and the file it must produce, with the expected bytes as spaced hex text.
struct s_write_case {
    const char* label;
    int32_t flags;
    bool swap;
    std::function<void(c_call&)> fill;
    const char* bytes;
};

TEST_F(Unformatted, WritesEachByteOrder) {
    // An XDR string carries its length twice and is padded to four bytes, but an empty one is a
    // single zero count. A BYTE vector has one count. INT and UINT widen to four bytes, with and
    // without sign. Swapping reverses each half of a complex by itself, so the real part stays
    // first. Native strings have neither length nor terminator.
    const std::vector<s_write_case> cases = {
        {"xdr string", UNIT_OPEN_XDR, false, [](c_call& c) { c.arg_string("abc"); },
         "00 00 00 03 00 00 00 03 61 62 63 00"},
        {"xdr empty string", UNIT_OPEN_XDR, false, [](c_call& c) { c.arg_string(""); }, "00 00 00 00"},
        {"xdr int -2", UNIT_OPEN_XDR, false, [](c_call& c) { c.constant().set_int(-2); }, "FF FF FF FE"},
        {"xdr int 200", UNIT_OPEN_XDR, false, [](c_call& c) { c.constant().set_int(200); }, "00 00 00 C8"},
        {"xdr uint", UNIT_OPEN_XDR, false, [](c_call& c) { c.constant().set_uint(65535); }, "00 00 FF FF"},
        {"xdr bytes", UNIT_OPEN_XDR, false, [](c_call& c) { set_vector(c.constant(), BYTE, {1, 2, 3}); },
         "00 00 00 03 01 02 03 00"},
        {"xdr double", UNIT_OPEN_XDR, false, [](c_call& c) { c.constant().set_double(1.0); },
         "3F F0 00 00 00 00 00 00"},
        {"swap long", 0, true, [](c_call& c) { c.arg_long(1); }, "00 00 00 01"},
        {"swap complex", 0, true, [](c_call& c) { c.constant().set_complex(1.0f, 2.0f); },
         "3F 80 00 00 40 00 00 00"},
        {"native long", 0, false, [](c_call& c) { c.arg_long(1); }, "01 00 00 00"},
        {"native strings", 0, false, [](c_call& c) { c.arg_string("ab"); c.arg_string(""); c.arg_string("c"); },
         "61 62 63"},
        {"native longs", 0, false, [](c_call& c) { set_vector(c.constant(), LONG, {1, 256}); },
         "01 00 00 00 00 01 00 00"},
    };
    for (const s_write_case& c : cases) EXPECT_EQ(hex(written(c.flags, c.swap, c.fill)), c.bytes) << c.label;
}

TEST_F(Unformatted, TransferCountCountsElementsAndBytes) {
    for (int32_t flags : {0, int32_t(UNIT_OPEN_XDR)}) {
        unit_open(unit(21), path("t.dat").c_str(), UK_FILE_UPDATE, flags | UNIT_OPEN_TRUNCATE);
        c_call call(1);
        call.arg_long(21);
        set_vector(call.constant(), BYTE, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        call.arg_string("a");
        call.arg_string("bb");
        call.arg_string("");
        c_data& count = call.keyword(0);
        sp_writeu(call.frame());
        EXPECT_EQ(count.type(), LONG64);
        // Ten BYTE elements plus 1 + 2 + 0 characters make 13. The XDR counts and padding are left
        // out, so both forms agree.
        EXPECT_EQ(count.value.i8, 13) << flags;
        unit_close(unit(21));
    }
}

TEST_F(Unformatted, ReadsXdrByteRunsOfTheVariablesLength) {
    // The length is passed explicitly because the text begins with zero bytes, where a plain C
    // string would end.
    open_bytes(22, std::string("\0\0\0\3\1\2\3\0", 8), UNIT_OPEN_XDR);
    c_call call(1);
    call.arg_long(22);
    c_data& v = call.arg();
    set_vector(v, BYTE, {0, 0, 0});
    sp_readu(call.frame());
    const auto* b = static_cast<const uint8_t*>(v.value.block.data);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 2);
    EXPECT_EQ(b[2], 3);

    open_bytes(23, std::string("\0\0\0\3\1\2\3\0", 8), UNIT_OPEN_XDR);
    c_call wrong(1);
    wrong.arg_long(23);
    // The stored count is 3 but the variable has four elements. The run must match the variable's
    // length, so the read raises an error instead of filling part of it.
    set_vector(wrong.arg(), BYTE, {0, 0, 0, 0});
    EXPECT_EQ(raised([&] { sp_readu(wrong.frame()); }).code, E_INTERN);
}

TEST_F(Unformatted, ReadsXdrValuesBack) {
    const std::string bytes = written(UNIT_OPEN_XDR, false, [](c_call& c) {
        c.constant().set_int(-2);
        c.arg_string("hello");
        c.constant().set_double(2.5);
    });
    open_bytes(24, bytes, UNIT_OPEN_XDR);
    c_call call(1);
    call.arg_long(24);
    c_data& i = call.arg();
    c_data& s = call.arg();
    c_data& d = call.arg();
    // The variable's type decides what is taken: an INT consumes four XDR bytes and keeps two.
    i.set_int(0);
    // An XDR string takes its length from the data, so an empty variable can still receive
    // "hello".
    s.set_empty_string();
    d.set_double(0);
    sp_readu(call.frame());
    EXPECT_EQ(i.value.i2, -2);
    EXPECT_EQ(std::string(s.string_object()->text()), "hello");
    EXPECT_EQ(d.value.f8, 2.5);
}

TEST_F(Unformatted, PlainStringsTakeTheirOwnLengthAndStopAtZero) {
    open_bytes(25, std::string("a\0bcdXY", 7), 0);
    c_call call(1);
    call.arg_long(25);
    // Without XDR the current length, 5, decides how many bytes are taken: a, zero, b, c, d. The
    // text then ends at the zero, while the next variable starts at X.
    c_data& s = call.arg_string("12345", true);
    c_data& rest = call.arg_string("12", true);
    sp_readu(call.frame());
    EXPECT_EQ(std::string(s.string_object()->text()), "a");
    EXPECT_EQ(std::string(rest.string_object()->text()), "XY");
}

TEST_F(Unformatted, UndefinedVariablesReadAFloat) {
    float value = 1.25f;
    open_bytes(26, std::string(reinterpret_cast<const char*>(&value), 4) + "rest", 0);
    c_call call(1);
    call.arg_long(26);
    // A variable without a value becomes a FLOAT scalar and takes four bytes, which leaves "rest"
    // unread at position 4.
    c_data& x = call.arg();
    c_data& count = call.keyword(0);
    sp_readu(call.frame());
    EXPECT_EQ(x.type(), FLOAT);
    EXPECT_EQ(x.value.f4, 1.25f);
    EXPECT_EQ(count.value.i8, 1);
    EXPECT_EQ(unit_tell(unit(26)), 4);
}

TEST_F(Unformatted, ArgumentErrorsNameTheirPosition) {
    unit_open(unit(27), path("e.dat").c_str(), UK_FILE_UPDATE, 0);
    c_call write(1);
    write.arg_long(27);
    write.arg_long(1);
    write.arg();
    c_error caught;
    // The error object itself is kept here because its argument index is compared. Positions count
    // from 1 and include the unit number, so the undefined value is argument 3.
    try {
        sp_writeu(write.frame());
    } catch (const c_error& e) {
        caught = e;
    }
    EXPECT_EQ(caught.code, E_UNDEF);
    EXPECT_EQ(caught.arg_index, 3);

    c_call read(1);
    read.arg_long(27);
    read.arg_long(5);  // a constant
    try {
        sp_readu(read.frame());
    } catch (const c_error& e) {
        caught = e;
    }
    // The variable still holds the earlier E_UNDEF if nothing was thrown, so a read that accepted
    // the constant would fail here.
    EXPECT_EQ(caught.code, E_NAMED);
    EXPECT_EQ(caught.arg_index, 2);

    c_call closed(1);
    closed.arg_long(28);
    closed.arg_long(1);
    EXPECT_EQ(raised([&] { sp_writeu(closed.frame()); }).code, IO_NOTOPEN);
}

TEST_F(Unformatted, F77RecordsAreFramedAndChecked) {
    const std::string bytes = written(UNIT_OPEN_F77, false, [](c_call& c) {
        c.arg_long(7);
        c.constant().set_double(0.5);
    });
    // Length word 4, LONG 4, DOUBLE 8 and length word 4 again make 20. Both length words hold the
    // payload size, 12 or 0x0C.
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(hex(bytes.substr(0, 4)), "0C 00 00 00");
    EXPECT_EQ(hex(bytes.substr(16, 4)), "0C 00 00 00");

    // Two records; reading only the LONG of the first skips its DOUBLE.
    open_bytes(30, bytes + bytes, UNIT_OPEN_F77);
    for (int record = 0; record < 2; ++record) {
        c_call call(1);
        call.arg_long(30);
        c_data& l = call.arg();
        l.set_long(0);
        sp_readu(call.frame());
        EXPECT_EQ(l.value.i4, 7);
    }
    // Two records of 20 bytes: the second read also moved past its unread DOUBLE and the trailing
    // length.
    EXPECT_EQ(unit_tell(unit(30)), 40);

    open_bytes(31, bytes, UNIT_OPEN_F77);
    c_call too_much(1);
    too_much.arg_long(31);
    // Two DOUBLEs need 16 bytes but the record holds 12. The read fails rather than going on past
    // the record's end.
    too_much.arg().set_double(0);
    too_much.arg().set_double(0);
    const s_raised r = raised([&] { sp_readu(too_much.frame()); });
    EXPECT_EQ(r.code, IO_READ);
    EXPECT_EQ(r.number, 31);

    std::string bad = bytes;
    // Byte 16 starts the trailing length, which now says 9 instead of 12. Reading only the LONG
    // still reaches the trailer and finds the mismatch.
    bad[16] = 9;
    open_bytes(32, bad, UNIT_OPEN_F77);
    c_call trailer(1);
    trailer.arg_long(32);
    trailer.arg().set_long(0);
    EXPECT_EQ(raised([&] { sp_readu(trailer.frame()); }).code, IO_READ);
}

TEST_F(Unformatted, SwappedF77LengthsAreReversed) {
    const std::string bytes = written(UNIT_OPEN_F77, true, [](c_call& c) { c.arg_long(1); });
    EXPECT_EQ(hex(bytes), "00 00 00 04 00 00 00 01 00 00 00 04");
}

}  // namespace
}  // namespace tl::test
