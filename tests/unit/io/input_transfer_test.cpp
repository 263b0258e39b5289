/*
 * Feeds text to the read routines and checks the values, types and errors that come out. Input
 * arrives as strings passed to sp_reads, as plain or gzip files read by sp_readf through a unit
 * number, or through unit 0 for sp_read. Each test builds a call frame with the source first and
 * the variables after it, runs the routine on that frame and then looks into the variables. In
 * these frames keyword 0 holds the format and keyword 2 receives the number of values transferred.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data_cell.h"
#include "core/string_list.h"
#include "core/struct_desc.h"
#include "io/input_routines.h"
#include "io/input_transfer.h"
#include "io/io_routine_support.h"
#include "io/io_routine_test_util.h"
#include "io/unit_stream.h"

namespace tl::test {
namespace {

// The value must hold a string. The length is used rather than a terminator, so blanks and
// embedded zero bytes are kept.
std::string text_of(const c_data& d) {
    const c_string<32>* s = d.string_object();
    return std::string(s->text(), s->length());
}

// Sets a variable to a zero scalar of a type (16: leave it undefined).
void make_zero(c_data& d, int32_t type) {
    // Leaves the variable as the frame made it, so the read has to choose a type itself.
    if (type == UNDEFINED) return;
    if (type == STRING)
        d.set_empty_string();
    else
        d.set_scalar_zero(type);
}

// The value of a scalar as text, for comparing across types.
std::string value_text(const c_data& d) {
    // The f and d prefixes keep a FLOAT apart from a DOUBLE of equal value: an undefined variable
    // that reads 3.5 must come back as "f3.500000". The integer types have no mark, so for them
    // only the value is compared.
    switch (d.type()) {
    case BYTE: return std::to_string(d.value.u1);
    case SBYTE: return std::to_string(d.value.i1);
    case UINT: return std::to_string(d.value.u2);
    case INT: return std::to_string(d.value.i2);
    case ULONG: return std::to_string(d.value.u4);
    case LONG: return std::to_string(d.value.i4);
    case FLOAT: return "f" + std::to_string(d.value.f4);
    case DOUBLE: return "d" + std::to_string(d.value.f8);
    case ULONG64: return std::to_string(d.value.u8);
    case LONG64: return std::to_string(d.value.i8);
    case COMPLEX: return "(" + std::to_string(d.value.c4[0]) + "," + std::to_string(d.value.c4[1]) + ")";
    case STRING: return "'" + text_of(d) + "'";
    // Reached for a variable that is still undefined, among others, so a value that was not read
    // cannot match a number.
    default: return "?";
    }
}

class ReadRoutines : public IoRoutines {
protected:
    // READS of the lines into variables of the types; the values as texts, or the error.
    std::vector<std::string> reads(const std::vector<std::string>& lines, const std::vector<int32_t>& types,
                                   const std::string& format, s_raised* error = nullptr) {
        c_call call(1);
        c_data& input = call.constant();
        // One line is passed as a scalar string and several as a string vector with one element
        // per line, so both kinds of input are covered by the tables.
        if (lines.size() == 1) {
            input.set_string(lines[0].data(), uint32_t(lines[0].size()));
        } else {
            input.make_vector(STRING, int64_t(lines.size()), false);
            auto* e = static_cast<c_string<32>*>(input.value.block.data);
            for (size_t i = 0; i < lines.size(); ++i) e[i].assign(lines[i].data(), uint32_t(lines[i].size()));
        }
        std::vector<c_data*> vars;
        for (int32_t t : types) {
            c_data& v = call.arg();
            make_zero(v, t);
            // The pointers are used after further arg() calls, so this relies on the frame not
            // moving arguments it has already handed out.
            vars.push_back(&v);
        }
        // Without the keyword the routine reads in free form, which is what an empty format means
        // in the tables.
        if (!format.empty()) call.keyword_string(0, format);
        s_raised r = raised([&] { sp_reads(call.frame()); });
        // With an error pointer the caller judges the outcome, and the values are still returned.
        // Without one, any error fails the test.
        if (error) {
            *error = r;
        } else {
            EXPECT_EQ(r.code, 0) << r.text;
        }
        std::vector<std::string> out;
        for (c_data* v : vars) out.push_back(value_text(*v));
        return out;
    }
};

// One line of input per element, one type per variable, and the expected texts in the notation of
// value_text().
struct s_read_case {
    std::vector<std::string> lines;
    std::vector<int32_t> types;
    std::string format;
    std::vector<std::string> expected;
};

// In free form a number ends at the first character that does not fit and the rest of its field is
// skipped, so "12abc 34" gives 12 and 34. A string takes the remaining line with its leading
// blank. Integers wrap to their type: 70000 as UINT is 70000 - 65536 = 4464. With (I3) the second
// variable starts a new line, so "  1  2" and "  3" give 1 and 3. (I2, TL1, I2) steps back one
// column and reads 12 and 23.
TEST_F(ReadRoutines, ReadsFieldsIntoVariablesOfTheirTypes) {
    const std::vector<s_read_case> cases = {
        {{"12abc 34"}, {INT, INT}, "", {"12", "34"}},
        {{"5 hello"}, {INT, STRING}, "", {"5", "' hello'"}},
        {{"1,2,3"}, {LONG, LONG, LONG}, "", {"1", "2", "3"}},
        {{"1 2", "3"}, {LONG, LONG, LONG}, "", {"1", "2", "3"}},
        {{"1 2 3 4"}, {LONG, LONG, LONG}, "", {"1", "2", "3"}},
        {{"1.5D2"}, {DOUBLE}, "", {"d150.000000"}},
        {{"3.5"}, {UNDEFINED}, "", {"f3.500000"}},
        {{"-1 -1 70000"}, {BYTE, LONG64, UINT}, "", {"255", "-1", "4464"}},
        {{"(1, 2) (1 2) 7 (2)"}, {COMPLEX, COMPLEX, COMPLEX, COMPLEX}, "",
         {"(1.000000,2.000000)", "(1.000000,2.000000)", "(7.000000,0.000000)", "(2.000000,0.000000)"}},
        {{"a b", "c"}, {STRING, STRING}, "", {"'a b'", "'c'"}},
        {{"abcdef"}, {STRING}, "(A3)", {"'abc'"}},
        {{"abcdef"}, {STRING, STRING}, "(A3, A3)", {"'abc'", "'def'"}},
        {{"ab"}, {STRING}, "(A5)", {"'ab   '"}},
        {{"  1  2"}, {INT, INT}, "(2I3)", {"1", "2"}},
        {{"  1  2", "  3"}, {INT, INT}, "(I3)", {"1", "3"}},
        {{"  1", "  2"}, {INT, INT}, "(I3, /, I3)", {"1", "2"}},
        {{"1234567"}, {INT}, "(T5, I2)", {"56"}},
        {{"1234567"}, {INT}, "(2X, I2)", {"34"}},
        {{"1234567"}, {INT, INT}, "(I2, TL1, I2)", {"12", "23"}},
        {{"ff 101"}, {LONG, LONG}, "(Z2, 1X, B3)", {"255", "5"}},
        // I stores the low bits of what it reads; LONG's default width is 12 characters.
        {{"4294967296"}, {LONG}, "(I)", {"0"}},
        {{"3000000000"}, {LONG}, "(I)", {"-1294967296"}},
        {{"40000"}, {INT}, "(I)", {"-25536"}},
        {{"256"}, {BYTE}, "(I)", {"0"}},
        {{"4294967296"}, {ULONG}, "(I)", {"0"}},
        {{"99999999999999999999"}, {LONG}, "(I)", {"-727379969"}},
        {{"5000000000"}, {DOUBLE}, "(I)", {"d705032704.000000"}},
        {{"4294967295"}, {DOUBLE}, "(I)", {"d-1.000000"}},
        {{"99999999999999999999"}, {DOUBLE}, "(I20)", {"d2147483647.000000"}},
        {{"99999999999999999999"}, {FLOAT}, "(I20)", {"f2147483648.000000"}},
    };
    for (const s_read_case& c : cases) {
        // The rows have no names, so the first line and the format identify a failing one.
        const std::string label = c.lines[0] + " / " + c.format;
        EXPECT_EQ(reads(c.lines, c.types, c.format), c.expected) << label;
    }
}

TEST_F(ReadRoutines, StructuresAreReadTagByTag) {
    install_struct_desc_hooks();
    c_string_list names{};
    names.init();
    c_struct_desc* d = c_struct_desc::create();
    // A single cell serves as the model for each tag in turn: its type and shape at the time of
    // add_named_tag() describe the tag.
    c_data tag;
    tag.set_long(0);
    d->add_named_tag(names.push_cstr("A"), tag);
    tag.make_vector(DOUBLE, 2, false);
    d->add_named_tag(names.push_cstr("B"), tag);
    tag.set_empty_string();
    d->add_named_tag(names.push_cstr("C"), tag);
    tag.release();
    // Follows the last tag and precedes the use of the descriptor, whose tag offsets are read
    // below.
    d->finish();
    {
        // The inner block ends the call, and with it the structure variable, before the list
        // holding the tag names is released.
        c_call call(1);
        call.arg_string("1 2.5 3 rest of it");
        c_data& s = call.arg();
        s.set_struct(d);
        sp_reads(call.frame());
        // Tags are read straight from the instance bytes at the offsets given by the descriptor.
        // The pointer types in the casts must therefore match the tag types set above.
        const auto* inst = static_cast<const uint8_t*>(s.address());
        EXPECT_EQ(*reinterpret_cast<const int32_t*>(inst + d->tag_view(0).offset), 1);
        // The two-element tag takes two fields, 2.5 and 3, before the string tag gets the rest of
        // the line with its leading blank.
        const auto* b = reinterpret_cast<const double*>(inst + d->tag_view(1).offset);
        EXPECT_EQ(b[0], 2.5);
        EXPECT_EQ(b[1], 3.0);
        const auto* c = reinterpret_cast<const c_string<32>*>(inst + d->tag_view(2).offset);
        EXPECT_EQ(std::string(c->text()), " rest of it");
    }
    names.release();
}

// The INT is first turned into its printed form, 8 characters wide, and the string variable then
// takes that whole line including the six blanks.
TEST_F(ReadRoutines, NumbersAsInputAreReadAsTheirText) {
    c_call call(1);
    call.constant().set_int(42);
    c_data& s = call.arg();
    s.set_empty_string();
    sp_reads(call.frame());
    EXPECT_EQ(text_of(s), "      42");
}

struct s_read_error_case {
    std::vector<std::string> lines;
    std::vector<int32_t> types;
    std::string format;
    int32_t code;
    // An empty text means that only the code is compared.
    std::string text;
};

// The message quotes the line from the failing field to its end, so "1 x2 3" reports "x2 3" and
// not just "x2". Input that runs out, or a T position far behind the end of the line, is a read
// error instead. The I20 row fails for a LONG, while the same digits are accepted for a DOUBLE in
// the table of successful reads.
TEST_F(ReadRoutines, ReportsUnreadableFieldsAndShortInput) {
    const std::vector<s_read_error_case> cases = {
        {{"abc"}, {INT}, "", IO_INVCONV, "STRING => num, abc"},
        {{"1 x2 3"}, {INT, INT}, "", IO_INVCONV, "STRING => num, x2 3"},
        {{"1.5 zz"}, {FLOAT, DOUBLE}, "", IO_INVCONV, "STRING => num, zz"},
        {{"(1, q)"}, {COMPLEX}, "", IO_INVCONV, "STRING => num, (1, q)"},
        {{"1"}, {INT, INT}, "", IO_READ, ""},
        {{"123"}, {INT}, "(T50, I2)", IO_READ, ""},
        {{"1"}, {INT}, "(\"x\")", E_INFFMT, ""},
        {{"1"}, {COMPLEX}, "(F5)", E_INTERN, ""},
        {{"99999999999999999999"}, {LONG}, "(I20)", IO_INVCONV, "'99999999999999999999' => LONG"},
    };
    for (const s_read_error_case& c : cases) {
        s_raised r;
        // Passing &r keeps reads() from treating the expected error as a failure.
        reads(c.lines, c.types, c.format, &r);
        EXPECT_EQ(r.code, c.code) << c.lines[0];
        if (!c.text.empty()) {
            EXPECT_EQ(r.text, c.text) << c.lines[0];
        }
    }
}

// Values are stored one by one: 7 is in a when "abc" fails, and b keeps the 9 it had before. The
// start values differ from the input so that a store can be told from no store.
TEST_F(ReadRoutines, ValuesReadBeforeAnErrorAreKept) {
    c_call call(1);
    call.arg_string("7 abc");
    c_data& a = call.arg();
    c_data& b = call.arg();
    a.set_long(0);
    b.set_long(9);
    EXPECT_EQ(raised([&] { sp_reads(call.frame()); }).code, IO_INVCONV);
    EXPECT_EQ(a.value.i4, 7);
    EXPECT_EQ(b.value.i4, 9);
}

// An undefined source is refused even though a variable follows it, and a source without any
// variable is an error of too few arguments.
TEST_F(ReadRoutines, ReadsNeedInputAndVariables) {
    c_call undefined(1);
    undefined.arg();
    undefined.arg();
    EXPECT_EQ(raised([&] { sp_reads(undefined.frame()); }).code, E_UNDEF);
    c_call alone(1);
    alone.arg_string("1");
    EXPECT_EQ(raised([&] { sp_reads(alone.frame()); }).code, E_ARGFEW);
}

// The text holds the line ends CR LF, CR and LF, and a last line with none. If CR LF counted as
// two ends, an empty line would lie between 1 and 2.
TEST_F(ReadRoutines, ReadFromFilesAcceptsEveryLineEnd) {
    write_file(path("ends.txt"), "1\r\n2\r3\n4");
    file_unit& u = unit(5);
    unit_open(u, path("ends.txt").c_str(), UK_FILE_READ, 0);
    c_call call(3);
    call.arg_long(5);
    std::vector<c_data*> v;
    for (int i = 0; i < 4; ++i) v.push_back(&call.arg());
    c_data& count = call.keyword(2);
    sp_readf(call.frame());
    // The variables were undefined, so they become FLOAT and the value is found in f4.
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(v[size_t(i)]->value.f4, float(i + 1));
    EXPECT_EQ(count.type(), LONG64);
    EXPECT_EQ(count.value.i8, 4);
}

TEST_F(ReadRoutines, ReadFromGzipTakesLinesOfAnyLength) {
    // Line ends right at and around the reader's 4096-byte pieces, and a very long line.
    for (size_t length : {4095u, 4096u, 4097u, 100000u}) {
        const std::string long_line(length, 'x');
        // With 4095 characters the CR is byte 4096 and the LF byte 4097, so the pair lies across
        // the boundary and must still count as one line end. The last line ends in a lone CR at
        // the end of the data, which must not become part of "tail".
        write_gzip(path("long.gz"), long_line + "\r\n" + "tail\r");
        file_unit& u = unit(6);
        unit_open(u, path("long.gz").c_str(), UK_GZIP_READ, 0);
        c_call call(3);
        call.arg_long(6);
        c_data& first = call.arg();
        c_data& second = call.arg();
        first.set_empty_string();
        second.set_empty_string();
        sp_readf(call.frame());
        EXPECT_EQ(text_of(first), long_line) << length;
        EXPECT_EQ(text_of(second), "tail") << length;
        // Closed in each round, because the next one writes the same file again and opens it on
        // the same unit.
        unit_close(u);
    }
}

// The file has two numbers for three variables. The count must be 2 although the call raises, so a
// caller can tell which variables were filled.
TEST_F(ReadRoutines, TransferCountIsStoredWhenTheReadFails) {
    write_file(path("short.txt"), "1 2\n");
    unit_open(unit(7), path("short.txt").c_str(), UK_FILE_READ, 0);
    c_call call(3);
    call.arg_long(7);
    call.arg();
    call.arg();
    call.arg();
    c_data& count = call.keyword(2);
    const s_raised r = raised([&] { sp_readf(call.frame()); });
    EXPECT_EQ(r.code, IO_READ);
    EXPECT_EQ(r.number, 7);
    EXPECT_EQ(count.value.i8, 2);
}

// The empty first line is taken as the record for the I3 field and is not skipped in favour of the
// 5 on the next line.
TEST_F(ReadRoutines, FormattedNumberFromAnEmptyLineIsAReadError) {
    write_file(path("empty.txt"), "\n5\n");
    unit_open(unit(8), path("empty.txt").c_str(), UK_FILE_READ, 0);
    c_call call(3);
    call.arg_long(8);
    call.arg().set_int(0);
    call.keyword_string(0, "(I3)");
    const s_raised r = raised([&] { sp_readf(call.frame()); });
    EXPECT_EQ(r.code, IO_READ);
    EXPECT_EQ(r.number, 8);
}

// Unit 9 is open for writing and unit 10 is open for XDR data, so both refuse the operation. Unit
// 11 was not opened at all and gives the other code. The error carries the unit number in each
// case.
TEST_F(ReadRoutines, UnitsThatCannotBeReadAreRefused) {
    unit_open(unit(9), path("out.dat").c_str(), UK_FILE_WRITE, 0);
    unit_open(unit(10), path("x.dat").c_str(), UK_FILE_UPDATE, UNIT_OPEN_XDR);
    for (int32_t lun : {9, 10, 11}) {
        c_call call(3);
        call.arg_long(lun);
        call.arg();
        const s_raised r = raised([&] { sp_readf(call.frame()); });
        EXPECT_EQ(r.code, lun == 11 ? IO_NOTOPEN : IO_INVOP) << lun;
        EXPECT_EQ(r.number, lun);
    }
}

TEST_F(ReadRoutines, ReadTakesAPromptConstantAndDropsTheLineAfterwards) {
    static const char* typed = "3.5 rest\n";
    // LUN 0 reads from a string here instead of the console.
    file_unit& in = unit(0);
    unit_open_string(in, nullptr, UK_STRING_READ);
    c_string<32> source{};
    source.assign_cstr(typed);
    // The unit reads directly from the characters of source, so source has to live until the unit
    // is closed; hence the order of the last two steps.
    in.stream = const_cast<char*>(source.text());
    c_call call(3);
    // A string constant in the first place is the prompt and not a variable, so the count below is
    // 1.
    call.arg_string("Value? ");
    c_data& x = call.arg();
    c_data& count = call.keyword(2);
    sp_read(call.frame());
    EXPECT_EQ(x.type(), FLOAT);
    EXPECT_FLOAT_EQ(x.value.f4, 3.5f);
    EXPECT_EQ(count.value.i8, 1);
    // -1 means that no line is held any more: " rest" is dropped and the next read would start
    // with fresh input.
    EXPECT_EQ(in.chars_left, -1);
    EXPECT_TRUE(in.prompt.empty());
    unit_close(in);
    source.release();

    // The prompt does not count as a variable, so a call with nothing else has too few arguments.
    c_call none(3);
    none.arg_string("Value? ");
    EXPECT_EQ(raised([&] { sp_read(none.frame()); }).code, E_ARGFEW);
}

}  // namespace
}  // namespace tl::test
