/*
 * Exercises the functions that read, check, convert and copy what c_data cells hold, and compares
 * results, error codes and the way an error points at its cause. Most tables pair a cell_maker,
 * which fills a new cell, with the outcome expected. run performs the call and turns a thrown
 * c_error into an s_outcome that can be compared field by field. The fixture replaces the pointer
 * hooks with counters in pointer_refs, so a test can see whether copied handles are counted. Tests
 * release the storage they own by hand, and strings placed in array elements are released before
 * the array that contains them.
 */
#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/string_list.h"
#include "core/struct_desc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tl {
namespace {

// How an error names what went wrong.
enum e_form { AT_POSITION, NAMING_CELL, PLAIN, NO_ERROR };

// The defaults describe a call that threw nothing. arg_index matters only for AT_POSITION and cell
// only for NAMING_CELL. cell is kept to compare addresses and is never read through.
struct s_outcome {
    int32_t code = 0;
    e_form form = NO_ERROR;
    int32_t arg_index = 0;
    const c_data* cell = nullptr;
};

// Calls f once and records how it ended. A variable that f assigns keeps its old value when the
// call throws, so callers look at the code before they trust the value. Exceptions other than
// c_error pass through and fail the test.
s_outcome run(const std::function<void()>& f) {
    s_outcome r;
    try {
        f();
    } catch (const c_error& e) {
        r.code = e.code;
        // A position is looked for first, so an error that carried both a position and a cell
        // would count as AT_POSITION.
        r.form = e.has(ERROR_ARG_INDEX) ? AT_POSITION : (e.has(ERROR_ARG_CELL) ? NAMING_CELL : PLAIN);
        r.arg_index = e.arg_index;
        r.cell = e.cell;
    }
    return r;
}

// Net count of references taken and released, indexed by the slot of the handle. Handles used in
// these tests therefore need slots from 0 to 7. A count may go below zero, because it starts at 0
// and not at the number of handles a test creates.
int pointer_refs[8];

class CellAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        install_struct_desc_hooks();
        // The counters are global and outlive a test, so each test has to start them from zero.
        std::memset(pointer_refs, 0, sizeof pointer_refs);
        // The counters being global, these hooks need no captures.
        cell_hooks.heap_add_ref_pointer = [](s_heap_handle h) { ++pointer_refs[h.slot]; };
        cell_hooks.heap_release_pointer = [](s_heap_handle h) { --pointer_refs[h.slot]; };
    }
    void TearDown() override {
        // cell_hooks is global too. Without this step the counting hooks would stay in place for
        // whatever test runs next in the same program.
        restore_cell_hooks();
    }
};

using cell_maker = std::function<void(c_data&)>;

// The maker holds its own copy of the values, so a table row can call it long after the argument
// list is gone. long_array({7}) makes an array of one element, not a scalar, and several tests
// depend on that difference.
cell_maker long_array(std::vector<int32_t> values) {
    return [values](c_data& c) {
        c.make_vector(LONG, int64_t(values.size()), false);
        // A LONG element takes 4 bytes, the size of the int32_t values copied in.
        std::memcpy(c.value.block.data, values.data(), values.size() * 4);
    };
}
cell_maker scalar_double(double v) {
    return [v](c_data& c) { c.set_double(v); };
}
cell_maker scalar_float(float v) {
    return [v](c_data& c) { c.set_float(v); };
}
// Only the pointer is captured, so the characters must outlive the maker. The literals passed in
// these tests do.
cell_maker text(const char* s) {
    return [s](c_data& c) { c.set_string_cstr(s); };
}

// ---- scalar readers ------------------------------------------------------------------------------

enum e_reader { U4, I4, I8, U8 };

// All four readers share one table, so the expected result is stored as 64 bits. An expected -2
// from the signed 4-byte reader is written as uint64_t(int64_t(-2)).
struct s_reader_case {
    const char* what;
    e_reader reader;
    cell_maker make;
    uint64_t expected;  // the result's bits, sign-extended for the signed readers
    int32_t code;       // 0: no error
    e_form form;
    int32_t arg_index;
};

// Powers of two are exact in FLOAT and DOUBLE, and so are 2^32 - 1 and 2^32 - 0.5 in DOUBLE. The
// rows can therefore stand exactly on a limit or just beside it.
constexpr double two32 = 4294967296.0;
constexpr double two63 = 9223372036854775808.0;

// A real is tested against the limits before its fraction is dropped: 2^32 - 0.5 and -0.5 are out
// of range for the unsigned reader, although cutting them would give 4294967295 and 0. Values in
// range are cut toward zero, 3.7 to 3 and -2.9 to -2. NaN and the infinities are range errors. An
// array of one element is read like a scalar, and three elements give E_SCALAR.
TEST_F(CellAccessTest, StrictReadersApplyTheirRangeRules) {
    // Not 0, so an error that ignored the position given and kept a zero would be noticed.
    const int32_t p = 3;
    // Text follows rules of its own and gives no range error in these rows. "-1" read as unsigned
    // 4 bytes wraps to 4294967295, "99999999999" read as signed 4 bytes stops at 2147483647,
    // reading ends at the first character that is no digit (123abc is 123), and a text without
    // digits is 0.
    const s_reader_case cases[] = {
        {"u4 FLOAT 2^32", U4, scalar_float(float(two32)), 0, E_RANGE, AT_POSITION, p},
        {"u4 DOUBLE 2^32-1", U4, scalar_double(two32 - 1), 4294967295u, 0, NO_ERROR, 0},
        {"u4 DOUBLE 2^32-0.5", U4, scalar_double(two32 - 0.5), 0, E_RANGE, AT_POSITION, p},
        {"u4 DOUBLE -0.5", U4, scalar_double(-0.5), 0, E_RANGE, AT_POSITION, p},
        {"u4 DOUBLE NaN", U4, scalar_double(std::nan("")), 0, E_RANGE, AT_POSITION, p},
        {"u4 DOUBLE +inf", U4, scalar_double(INFINITY), 0, E_RANGE, AT_POSITION, p},
        {"u4 FLOAT 3.7", U4, scalar_float(3.7f), 3, 0, NO_ERROR, 0},
        {"u4 one-element LONG [-1]", U4, long_array({-1}), 0, E_RANGE, AT_POSITION, p},
        {"u4 one-element LONG [7]", U4, long_array({7}), 7, 0, NO_ERROR, 0},
        {"u4 INT -1", U4, [](c_data& c) { c.set_int(-1); }, 0, E_RANGE, AT_POSITION, p},
        {"u4 ULONG64 2^32", U4, [](c_data& c) { c.set_ulong64(uint64_t(1) << 32); }, 0, E_RANGE, AT_POSITION, p},
        {"u4 LONG64 2^32", U4, [](c_data& c) { c.set_long64(int64_t(1) << 32); }, 0, E_RANGE, AT_POSITION, p},
        {"u4 ULONG inline", U4, [](c_data& c) { c.set_ulong(4000000000u); }, 4000000000u, 0, NO_ERROR, 0},
        {"u4 text -1 wraps", U4, text("-1"), 4294967295u, 0, NO_ERROR, 0},
        {"i4 ULONG 2^31", I4, [](c_data& c) { c.set_ulong(2147483648u); }, 0, E_RANGE, AT_POSITION, p},
        {"i4 LONG64 -2^31-1", I4, [](c_data& c) { c.set_long64(-2147483649LL); }, 0, E_RANGE, AT_POSITION, p},
        {"i4 DOUBLE -2^31", I4, scalar_double(-2147483648.0), uint64_t(int64_t(INT32_MIN)), 0, NO_ERROR, 0},
        {"i4 DOUBLE 2^31-1", I4, scalar_double(2147483647.0), 2147483647u, 0, NO_ERROR, 0},
        {"i4 DOUBLE 2^31-0.5", I4, scalar_double(2147483647.5), 0, E_RANGE, AT_POSITION, p},
        {"i4 FLOAT 2^31", I4, scalar_float(2147483648.0f), 0, E_RANGE, AT_POSITION, p},
        {"i4 DOUBLE -2.9", I4, scalar_double(-2.9), uint64_t(int64_t(-2)), 0, NO_ERROR, 0},
        {"i4 COMPLEX real part", I4, [](c_data& c) { c.set_complex(2.5f, 9.0f); }, 2, 0, NO_ERROR, 0},
        {"i4 text overflow holds", I4, text("99999999999"), 2147483647u, 0, NO_ERROR, 0},
        {"i4 three elements", I4, long_array({1, 2, 3}), 0, E_SCALAR, AT_POSITION, p},
        {"i4 undefined", I4, [](c_data&) {}, 0, E_UNDEF, AT_POSITION, p},
        {"i4 STRUCT", I4,
         [](c_data& c) {
             // A struct cell needs a description of its layout, so the row builds the smallest
             // one, with a single LONG tag.
             c_struct_desc* d = c_struct_desc::create();
             c_data v;
             v.set_long(0);
             d->add_named_tag(nullptr, v);
             c.set_struct(d);
         },
         0, E_INVTYPE, AT_POSITION, p},
        {"i4 POINTER", I4, [](c_data& c) { c.set_scalar_zero(POINTER); }, 0, E_INVTYPE, AT_POSITION, p},
        {"i8 DOUBLE 2^63", I8, scalar_double(two63), 0, E_RANGE, AT_POSITION, p},
        {"i8 DOUBLE -2^63", I8, scalar_double(-two63), uint64_t(INT64_MIN), 0, NO_ERROR, 0},
        {"i8 FLOAT NaN", I8, scalar_float(std::nanf("")), 0, E_RANGE, AT_POSITION, p},
        {"i8 ULONG64 2^63", I8, [](c_data& c) { c.set_ulong64(uint64_t(1) << 63); }, 0, E_RANGE, AT_POSITION, p},
        {"i8 digits then letters", I8, text("123abc"), 123, 0, NO_ERROR, 0},
        {"i8 no digits", I8, text("abc"), 0, 0, NO_ERROR, 0},
        {"i8 negative text", I8, text(" -5"), uint64_t(int64_t(-5)), 0, NO_ERROR, 0},
        {"u8 DOUBLE 2^63", U8, scalar_double(two63), uint64_t(1) << 63, 0, NO_ERROR, 0},
        {"u8 DOUBLE 1.5 x 2^63", U8, scalar_double(1.5 * two63), 13835058055282163712ull, 0, NO_ERROR, 0},
        {"u8 FLOAT 2^64", U8, scalar_float(18446744073709551616.0f), 0, E_RANGE, AT_POSITION, p},
        {"u8 DOUBLE -inf", U8, scalar_double(-INFINITY), 0, E_RANGE, AT_POSITION, p},
        {"u8 LONG -1", U8, [](c_data& c) { c.set_long(-1); }, 0, E_RANGE, AT_POSITION, p},
        {"u8 SBYTE -1", U8, [](c_data& c) { c.set_sbyte(-1); }, 0, E_RANGE, AT_POSITION, p},
        {"u8 UINT 65535", U8, [](c_data& c) { c.set_uint(65535); }, 65535, 0, NO_ERROR, 0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        c_data c;
        t.make(c);
        uint64_t got = 0;
        const s_outcome r = run([&] {
            switch (t.reader) {
                case U4: got = to_u4_strict(c, p); break;
                // Widening through int64_t keeps the sign, so the bits match the form in which the
                // table stores negative results.
                case I4: got = uint64_t(int64_t(to_i4_strict(c, p))); break;
                case I8: got = uint64_t(to_i8_strict(c, p)); break;
                case U8: got = to_u8_strict(c, p); break;
            }
        });
        EXPECT_EQ(r.code, t.code);
        // After an error, got still holds its starting 0, which says nothing about the reader. The
        // value is compared only where no error is expected.
        if (t.code) {
            EXPECT_EQ(r.form, t.form);
            if (t.form == AT_POSITION) {
                EXPECT_EQ(r.arg_index, t.arg_index);
            }
        } else {
            EXPECT_EQ(got, t.expected);
        }
        c.release();
    }
}

// Position 0 and a keyword's negative position are positions too: the error names them, while
// the element reader's range errors name nothing.
TEST_F(CellAccessTest, ReadingErrorsNameEveryPositionGiven) {
    // Keywords are numbered from 0 and passed as negative positions: keyword k has position -(k +
    // 1), so -1 is keyword 0 and -3 is keyword 2. That leaves 0 free for the first positional
    // argument.
    struct s_case {
        const char* what;
        int32_t p;
        cell_maker make;
        int32_t code;
    } cases[] = {
        {"range at 0", 0, scalar_double(1e30), E_RANGE},
        {"range at keyword 0", -1, scalar_double(1e30), E_RANGE},
        {"type at 0", 0, [](c_data& c) { c.set_scalar_zero(POINTER); }, E_INVTYPE},
        {"type at keyword 2", -3, [](c_data& c) { c.set_scalar_zero(OBJREF); }, E_INVTYPE},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        c_data c;
        t.make(c);
        const s_outcome r = run([&] { to_i8_strict_full(c, t.p); });
        EXPECT_EQ(r.code, t.code);
        EXPECT_EQ(r.form, AT_POSITION);
        EXPECT_EQ(r.arg_index, t.p);
        c.release();
    }
    const double big = 1e30;
    EXPECT_EQ(run([&] { element_to_i8_checked(DOUBLE, &big); }).form, PLAIN);
    // A wrong type is reported differently from a wrong range: the element reader then gives
    // position 0, although it was handed none.
    const s_heap_handle handle{};
    const s_outcome r = run([&] { element_to_i8_checked(POINTER, &handle); });
    EXPECT_EQ(r.code, E_INVTYPE);
    EXPECT_EQ(r.form, AT_POSITION);
    EXPECT_EQ(r.arg_index, 0);
}

// to_i8 is more lenient than the strict reader in one case: NaN gives INT64_MIN and no error. The
// limits are the same otherwise, with 2^63 refused and -2^63 accepted as the lowest value. A text
// beyond the unsigned 64-bit range reads as -1, that is with all bits set.
TEST_F(CellAccessTest, ToI8ReadsThroughItsTable) {
    struct s_case {
        const char* what;
        cell_maker make;
        int64_t expected;
        int32_t code;
        e_form form;
    } cases[] = {
        {"LONG64", [](c_data& c) { c.set_long64(-7000000000LL); }, -7000000000LL, 0, NO_ERROR},
        {"BYTE", [](c_data& c) { c.set_byte(200); }, 200, 0, NO_ERROR},
        {"ULONG64 2^63", [](c_data& c) { c.set_ulong64(uint64_t(1) << 63); }, 0, E_RANGE, NAMING_CELL},
        {"DOUBLE 7.9", scalar_double(7.9), 7, 0, NO_ERROR},
        {"DOUBLE NaN reads as -2^63", scalar_double(std::nan("")), INT64_MIN, 0, NO_ERROR},
        {"DOUBLE 2^63", scalar_double(9223372036854775808.0), 0, E_RANGE, NAMING_CELL},
        {"DOUBLE -2^63", scalar_double(-9223372036854775808.0), INT64_MIN, 0, NO_ERROR},
        {"FLOAT -2.9", [](c_data& c) { c.set_float(-2.9f); }, -2, 0, NO_ERROR},
        {"COMPLEX real part", [](c_data& c) { c.set_complex(3.7f, 5.0f); }, 3, 0, NO_ERROR},
        {"ULONG64 2^63 - 1", [](c_data& c) { c.set_ulong64(INT64_MAX); }, INT64_MAX, 0, NO_ERROR},
        // One-element arrays get the range tests of scalars. The reader knows no position: its
        // errors name the cell, which a call names by the argument holding it.
        {"one-element ULONG64 array", [](c_data& c) {
             // The array is filled through address(), which gives the place of its only element.
             // UINT64_MAX is above INT64_MAX, so reading it has to fail and not wrap to -1.
             c.make_vector(ULONG64, 1, false);
             *static_cast<uint64_t*>(c.address()) = UINT64_MAX;
         }, 0, E_RANGE, NAMING_CELL},
        {"one-element DOUBLE array 1e30", [](c_data& c) {
             c.make_vector(DOUBLE, 1, false);
             *static_cast<double*>(c.address()) = 1e30;
         }, 0, E_RANGE, NAMING_CELL},
        {"one-element DOUBLE array NaN", [](c_data& c) {
             c.make_vector(DOUBLE, 1, false);
             *static_cast<double*>(c.address()) = std::nan("");
         }, INT64_MIN, 0, NO_ERROR},
        {"text -5", text("-5"), -5, 0, NO_ERROR},
        {"text of letters", text("abc"), 0, 0, NO_ERROR},
        {"text past 2^64 - 1", text("99999999999999999999"), -1, 0, NO_ERROR},
        {"one-element array", long_array({-4}), -4, 0, NO_ERROR},
        {"three elements name the cell", long_array({1, 2, 3}), 0, E_SCALAR, NAMING_CELL},
        {"undefined", [](c_data&) {}, 0, E_UNDEF, NAMING_CELL},
        {"STRING", text("42"), 42, 0, NO_ERROR},
        {"DCOMPLEX real part", [](c_data& c) { c.set_dcomplex(-3.5, 1.0); }, -3, 0, NO_ERROR},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        c_data c;
        t.make(c);
        int64_t got = 0;
        const s_outcome r = run([&] { got = to_i8(c); });
        EXPECT_EQ(r.code, t.code);
        if (t.code) {
            EXPECT_EQ(r.form, t.form);
            if (t.form == NAMING_CELL) {
                // The error must point at the very cell that was passed. An equal copy would not
                // do, since a caller finds the argument by its address.
                EXPECT_EQ(r.cell, &c);
            }
            if (t.form == AT_POSITION) {
                EXPECT_EQ(r.arg_index, 0);
            }
        } else {
            EXPECT_EQ(got, t.expected);
        }
        c.release();
    }
}

// Once installed, the hooks must report the same range errors as the direct readers. 1e19 is just
// over the signed 64-bit limit of about 9.22e18. TearDown takes the hooks out again.
TEST_F(CellAccessTest, InstalledHooksServeDimensionArguments) {
    install_cell_access_hooks();
    c_data a;
    a.set_double(1e19);
    EXPECT_EQ(run([&] { cell_hooks.value_to_i8(a); }).code, E_RANGE);
    a.set_float(3.0f);
    EXPECT_EQ(cell_hooks.value_to_i8(a), 3);
    const double big = 1e300;
    EXPECT_EQ(run([&] { cell_hooks.element_to_i8(DOUBLE, &big); }).code, E_RANGE);
}

// Every expected value is exact in DOUBLE, so plain equality is enough. The ULONG64 row uses 2^63
// because reading its bits as signed would turn the result negative.
TEST_F(CellAccessTest, ToF8ConvertsNumbersAndText) {
    struct s_case {
        const char* what;
        cell_maker make;
        double expected;
    } cases[] = {
        {"DOUBLE inline", scalar_double(2.25), 2.25},
        {"LONG", [](c_data& c) { c.set_long(-3); }, -3.0},
        {"ULONG64", [](c_data& c) { c.set_ulong64(uint64_t(1) << 63); }, two63},
        {"STRING", text("2.5"), 2.5},
        {"one-element array", long_array({9}), 9.0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        c_data c;
        t.make(c);
        EXPECT_EQ(to_f8(c, 1), t.expected);
        c.release();
    }
    // Two elements are no scalar, and the error has to carry the position 4 passed in this call.
    c_data many;
    long_array({1, 2})(many);
    const s_outcome r = run([&] { to_f8(many, 4); });
    EXPECT_EQ(r.code, E_SCALAR);
    EXPECT_EQ(r.arg_index, 4);
    many.release();
}

// ---- argument checks -----------------------------------------------------------------------------

TEST_F(CellAccessTest, ChecksNameTheArgument) {
    // Checks that are passed a position must report this one; checks that receive only the cell
    // must name the cell. Undefined cells give E_UNDEF in these rows before any question of type
    // or size, except in check_type, which treats them as a wrong type.
    const int32_t p = 2;
    using check = std::function<void(c_data&)>;
    const cell_maker undefined = [](c_data&) {};
    const cell_maker scalar_long = [](c_data& c) { c.set_long(1); };
    // Some rows differ only in how they take an array of one element. check_scalar and string_arg
    // accept it, while check_true_scalar, check_scalar_cell and string_arg_strict want a real
    // scalar and give E_SCALAR.
    struct s_case {
        const char* what;
        check f;
        cell_maker make;
        int32_t code;
        e_form form;
    } cases[] = {
        {"n_elements 3 of a scalar", [&](c_data& c) { check_n_elements(c, 3, p); }, scalar_long, E_SIZE, AT_POSITION},
        {"n_elements of undefined", [&](c_data& c) { check_n_elements(c, 1, p); }, undefined, E_UNDEF, AT_POSITION},
        {"n_elements 3 of three", [&](c_data& c) { check_n_elements(c, 3, p); }, long_array({1, 2, 3}), 0, NO_ERROR},
        {"array of a scalar", [&](c_data& c) { check_array(c, p); }, scalar_long, E_ARRAY, AT_POSITION},
        {"array of undefined", [&](c_data& c) { check_array(c, p); }, undefined, E_UNDEF, AT_POSITION},
        {"array cell", [](c_data& c) { check_array_cell(c); }, scalar_long, E_ARRAY, NAMING_CELL},
        {"true scalar of [1]", [&](c_data& c) { check_true_scalar(c, p); }, long_array({1}), E_SCALAR, AT_POSITION},
        {"scalar cell of [1]", [](c_data& c) { check_scalar_cell(c); }, long_array({1}), E_SCALAR, NAMING_CELL},
        {"scalar of [1]", [&](c_data& c) { check_scalar(c, p); }, long_array({1}), 0, NO_ERROR},
        {"scalar of [1, 2]", [&](c_data& c) { check_scalar(c, p); }, long_array({1, 2}), E_SCALAR, AT_POSITION},
        {"scalar of undefined", [&](c_data& c) { check_scalar(c, p); }, undefined, E_UNDEF, AT_POSITION},
        {"scalar-or-one cell undefined", [](c_data& c) { check_scalar_or_one_cell(c); }, undefined, E_UNDEF,
         NAMING_CELL},
        {"defined cell", [](c_data& c) { check_defined_cell(c); }, undefined, E_UNDEF, NAMING_CELL},
        {"integer of FLOAT", [&](c_data& c) { check_integer(c, p); }, scalar_float(1), E_INT, AT_POSITION},
        {"integer of undefined", [&](c_data& c) { check_integer(c, p); }, undefined, E_UNDEF, AT_POSITION},
        {"numeric of STRING", [&](c_data& c) { check_numeric(c, p); }, text("x"), E_NUM, AT_POSITION},
        {"numeric cell of STRING", [](c_data& c) { check_numeric_cell(c); }, text("x"), E_NUM, NAMING_CELL},
        {"pod of COMPLEX", [&](c_data& c) { check_pod(c, p); }, [](c_data& c) { c.set_complex(1, 0); }, E_POD,
         AT_POSITION},
        {"pod of DOUBLE", [&](c_data& c) { check_pod(c, p); }, scalar_double(1), 0, NO_ERROR},
        {"num-or-string of POINTER", [&](c_data& c) { check_num_or_string(c, p); },
         [](c_data& c) { c.set_scalar_zero(POINTER); }, E_NUMSTR, AT_POSITION},
        {"num-or-string cell of undefined", [](c_data& c) { check_num_or_string_cell(c); }, undefined, E_UNDEF,
         NAMING_CELL},
        {"string of LONG", [&](c_data& c) { check_string(c, p); }, scalar_long, E_STRING, AT_POSITION},
        {"string cell of LONG", [](c_data& c) { check_string_cell(c); }, scalar_long, E_STRING, NAMING_CELL},
        {"struct cell of LONG", [](c_data& c) { check_struct_cell(c); }, scalar_long, E_STRUCT, NAMING_CELL},
        {"handle of LONG", [&](c_data& c) { check_handle(c, p); }, scalar_long, E_PTROBJ, AT_POSITION},
        {"handle of OBJREF", [&](c_data& c) { check_handle(c, p); }, [](c_data& c) { c.set_null_objref(); }, 0,
         NO_ERROR},
        {"type of undefined", [](c_data& c) { check_type(c, LONG); }, undefined, E_INVTYPE, NAMING_CELL},
        {"type LONG of LONG", [](c_data& c) { check_type(c, LONG); }, scalar_long, 0, NO_ERROR},
        {"string arg of [\"a\"]", [&](c_data& c) { EXPECT_NE(string_arg(c, p), nullptr); },
         [](c_data& c) { c.make_vector(STRING, 1, false); }, 0, NO_ERROR},
        {"strict string arg of [\"a\"]", [&](c_data& c) { string_arg_strict(c, p); },
         [](c_data& c) { c.make_vector(STRING, 1, false); }, E_SCALAR, AT_POSITION},
        {"string arg of undefined", [&](c_data& c) { string_arg(c, p); }, undefined, E_UNDEF, AT_POSITION},
        {"string arg of LONG", [&](c_data& c) { string_arg(c, p); }, scalar_long, E_STRING, AT_POSITION},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        c_data c;
        t.make(c);
        // Taken after the maker has run, so the later comparison sees only what the check itself
        // changed.
        const uint32_t flags_before = c.flags;
        const s_outcome r = run([&] { t.f(c); });
        EXPECT_EQ(r.code, t.code);
        // The form is compared for passing rows as well, where it has to be NO_ERROR.
        EXPECT_EQ(r.form, t.form);
        if (t.form == AT_POSITION) {
            EXPECT_EQ(r.arg_index, p);
        }
        if (t.form == NAMING_CELL) {
            EXPECT_EQ(r.cell, &c);
        }
        EXPECT_EQ(c.flags, flags_before);  // a failed check leaves the cell unchanged
        c.release();
    }
}

// The pointer returned is the cell's own string object and not a copy, so it may be used only as
// long as the cell keeps its string.
TEST_F(CellAccessTest, StringArgReturnsTheFirstStringObject) {
    c_data s;
    s.set_string_cstr("abc");
    EXPECT_EQ(string_arg_strict(s, 0), s.string_object());
    EXPECT_STREQ(string_arg(s, 0)->text(), "abc");
    s.release();
}

// ---- indices and addresses -----------------------------------------------------------------------

TEST_F(CellAccessTest, IndexHelpers) {
    // The helpers treat a negative index differently. resolve_index counts from the end, so with 5
    // elements -1 is 4 and -3 is 2, and -6 is out of range. clamp_index does not count back: it
    // moves any index to the nearest end, so -3 becomes 0 and 9 becomes 4.
    struct s_case {
        int64_t i, n, resolved, clamped;
        bool range_error;
    } cases[] = {
        {-1, 5, 4, 0, false}, {-6, 5, 0, 0, true}, {-3, 5, 2, 0, false},
        {9, 5, 0, 4, true},   {4, 5, 4, 4, false}, {0, 5, 0, 0, false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.i);
        EXPECT_EQ(clamp_index(t.i, t.n), t.clamped);
        // No row expects -100, so a result that was never assigned cannot pass by chance.
        int64_t got = -100;
        const s_outcome r = run([&] { got = resolve_index(t.i, t.n); });
        if (t.range_error) {
            EXPECT_EQ(r.code, E_RANGE);
            EXPECT_EQ(r.form, AT_POSITION);
            EXPECT_EQ(r.arg_index, 0);
        } else {
            EXPECT_EQ(got, t.resolved);
        }
    }
}

// The first index varies fastest. In the 3 by 4 matrix, element (1, 2) is number 1 + 2 * 3 = 7,
// and at 4 bytes each it lies 28 bytes from the start. Every way of asking for that element must
// give the same address.
TEST_F(CellAccessTest, ElementAddressing) {
    c_data a;
    a.make_matrix(LONG, 3, 4, false);
    uint8_t* data = static_cast<uint8_t*>(a.value.block.data);
    int64_t count = 0;
    EXPECT_EQ(count_data(a, count), data);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(element_size(a), 4);
    EXPECT_EQ(element_address(a, 5), data + 20);
    EXPECT_EQ(element_address_2d_of_type(a, 1, 2), data + 4 * (1 + 2 * 3));
    const int64_t two[] = {1, 2};
    EXPECT_EQ(element_at_indices(a, 2, two), data + 4 * 7);
    // A single index into a matrix counts the elements in storage order, whatever the number of
    // dimensions.
    const int64_t one[] = {7};
    EXPECT_EQ(element_at(a, 1, one, 4), data + 28);
    // There may be more indices than dimensions as long as the extra ones are 0. A further index
    // of 1 points outside the array, and that error names neither a position nor a cell.
    const int64_t three_zero[] = {1, 2, 0};
    EXPECT_EQ(element_at_indices(a, 3, three_zero), data + 28);
    const int64_t three_bad[] = {1, 2, 1};
    const s_outcome r = run([&] { element_at_indices(a, 3, three_bad); });
    EXPECT_EQ(r.code, E_RANGE);
    EXPECT_EQ(r.form, PLAIN);
    a.release();

    c_data s;
    s.set_long(5);
    EXPECT_EQ(count_data(s, count), s.value.block.data);
    EXPECT_EQ(count, 1);
}

TEST_F(CellAccessTest, BlockSwapExchangesAreas) {
    char a[] = "abcdefgh", b[] = "12345678";
    // The size given here is the number of bytes each swap exchanges. With 8, the terminating
    // nulls at index 8 stay where they are.
    c_block_swap swapper(8);
    swapper.swap(a, b);
    EXPECT_EQ(std::string(a, 8), "12345678");
    EXPECT_EQ(std::string(b, 8), "abcdefgh");
}

// ---- single elements, conversion and copies ------------------------------------------------------

TEST_F(CellAccessTest, TakeSingleElement) {
    c_data two, r;
    long_array({1, 2})(two);
    const s_outcome e = run([&] { take_single_element(two, r); });
    EXPECT_EQ(e.code, E_SCALAR);
    EXPECT_EQ(e.form, PLAIN);
    // A refused source must leave the result cell as it was, here still undefined.
    EXPECT_TRUE(r.is_undef());

    c_data one;
    long_array({-9})(one);
    take_single_element(one, r);
    EXPECT_EQ(r.flags & 0x3ff, 0x205u);
    EXPECT_EQ(r.value.i4, -9);

    c_data strs;
    strs.make_vector(STRING, 1, false);
    static_cast<c_string<32>*>(strs.value.block.data)->assign_cstr("only");
    // r still holds the number from the call before, so this also shows that a result cell in use
    // can be overwritten.
    take_single_element(strs, r);
    ASSERT_TRUE(r.is_scalar());
    ASSERT_EQ(r.type(), STRING);
    EXPECT_STREQ(r.string_object()->text(), "only");
    // The two texts lie at different addresses. The copy owns its characters, so r and the array
    // can be released independently.
    EXPECT_NE(r.string_object()->text(), static_cast<c_string<32>*>(strs.value.block.data)->text());
    for (c_data* c : {&two, &r, &one}) c->release();
    // The string object lies inside the array's block, so it has to be released while that block
    // still exists.
    static_cast<c_string<32>*>(strs.value.block.data)->release();
    strs.release();
}

// The address returned is that of the converted data inside r: the block of an array, or the value
// field itself for a scalar. It is good only until r is changed or released.
TEST_F(CellAccessTest, ConvertValueInto) {
    c_data a, r;
    long_array({1, -2, 3})(a);
    double* d = static_cast<double*>(convert_value_into(LONG, a, DOUBLE, r));
    ASSERT_TRUE(r.is_array());
    EXPECT_EQ(r.type(), DOUBLE);
    EXPECT_EQ(r.dims->count, 3);
    EXPECT_EQ(d[0], 1.0);
    EXPECT_EQ(d[1], -2.0);
    EXPECT_EQ(d[2], 3.0);

    c_data s;
    s.set_float(2.5f);
    // r goes from an array to a scalar here. A real becomes a complex number with an imaginary
    // part of 0.
    const void* at = convert_value_into(FLOAT, s, DCOMPLEX, r);
    EXPECT_TRUE(r.is_scalar());
    EXPECT_EQ(r.type(), DCOMPLEX);
    EXPECT_EQ(at, &r.value);
    EXPECT_EQ(r.value.c8[0], 2.5);
    EXPECT_EQ(r.value.c8[1], 0.0);

    convert_value_into(FLOAT, s, FLOAT, r);  // same type: a copy
    EXPECT_EQ(r.type(), FLOAT);
    EXPECT_EQ(r.value.f4, 2.5f);
    for (c_data* c : {&a, &r, &s}) c->release();
}

TEST_F(CellAccessTest, DataAsType) {
    c_data a;
    long_array({4, 5})(a);
    c_byte_buffer scratch;
    // When the type already matches, the array's own data comes back without a copy. The pointer
    // may thus belong either to the cell or to scratch, and the caller has to keep both alive
    // while it uses the result.
    EXPECT_EQ(data_as_type(a, LONG, scratch, 0), a.value.block.data);
    const auto* f = static_cast<const float*>(data_as_type(a, FLOAT, scratch, 0));
    EXPECT_EQ(static_cast<const void*>(f), scratch.data);
    EXPECT_EQ(f[0], 4.0f);
    EXPECT_EQ(f[1], 5.0f);
    // scratch is passed on for a second conversion, so f is not read beyond this point.
    const auto* u = static_cast<const uint8_t*>(data_as_type_from(LONG, a, BYTE, 1, scratch));
    EXPECT_EQ(u[1], 5);
    scratch.release();
    a.release();
}

TEST_F(CellAccessTest, GetAndSetElements) {
    c_data a, r;
    long_array({10, 20, 30})(a);
    get_element(a, 1, r);
    EXPECT_EQ(r.flags & 0x3ff, 0x205u);
    EXPECT_EQ(r.value.i4, 20);

    c_data s;
    s.set_double(-7.8);
    // The element type of the array wins over that of the source. -7.8 is cut toward zero and
    // stored as -7, not rounded to -8.
    set_element(a, 2, s);  // converted to LONG
    EXPECT_EQ(static_cast<int32_t*>(a.value.block.data)[2], -7);

    // A boolean BYTE array stores converted values as 0/1; a BYTE is stored as it is.
    c_data b;
    b.make_vector_typed(BYTE, 3, nullptr, 2, false);
    ASSERT_TRUE(b.is_boolean());
    s.set_long(5);
    set_element(b, 0, s);
    s.set_byte(7);
    set_element(b, 1, s);
    EXPECT_EQ(static_cast<uint8_t*>(b.value.block.data)[0], 1);
    EXPECT_EQ(static_cast<uint8_t*>(b.value.block.data)[1], 7);

    // Sources that cannot be stored: one with two elements and, further down, an undefined one.
    // Both calls fail with the code for their own cause.
    c_data not_scalar;
    long_array({1, 2})(not_scalar);
    s_outcome e = run([&] { set_element(a, 0, not_scalar); });
    EXPECT_EQ(e.code, E_SCALAR);
    EXPECT_EQ(e.arg_index, 0);
    c_data undefined;
    e = run([&] { set_element(a, 0, undefined); });
    EXPECT_EQ(e.code, E_UNDEF);
    // s is a scalar at this point, and get_element reads from arrays only.
    e = run([&] { get_element(s, 0, r); });
    EXPECT_EQ(e.code, E_ARRAY);
    EXPECT_EQ(e.form, AT_POSITION);
    for (c_data* c : {&a, &r, &s, &b, &not_scalar}) c->release();
}

// Strings must be copied as text. If two cells came to share one buffer, releasing the first would
// leave the second with a dangling pointer, so the test compares addresses as well as characters.
TEST_F(CellAccessTest, StringElementsAreCopiedByText) {
    c_data a, r, s;
    a.make_vector(STRING, 3, false);
    // e points into the array's block, so it shows what set_element does to the array without
    // reading the element back through a cell.
    auto* e = static_cast<c_string<32>*>(a.value.block.data);
    e[0].assign_cstr("zero");
    e[1].assign_cstr("one");
    e[2].assign_cstr("two");
    get_element(a, 2, r);
    EXPECT_STREQ(r.string_object()->text(), "two");
    s.set_string_cstr("new");
    set_element(a, 0, s);
    EXPECT_STREQ(e[0].text(), "new");
    EXPECT_NE(e[0].text(), s.string_object()->text());

    c_string<32> buffer[2] = {};
    // The elements come out in the order of the indices: first number 2, then number 0, which
    // set_element has changed to "new" by now.
    const int64_t idx[] = {2, 0};
    gather_elements(a, 2, idx, buffer);
    EXPECT_STREQ(buffer[0].text(), "two");
    EXPECT_STREQ(buffer[1].text(), "new");
    // An index may occur twice, and each place in the buffer gets the text. This call writes over
    // the strings that the first one left in the buffer.
    const int32_t idx32[] = {1, 1};
    gather_elements_i32(a, 2, idx32, buffer);
    EXPECT_STREQ(buffer[0].text(), "one");
    EXPECT_STREQ(buffer[1].text(), "one");

    c_data copy;
    copy.make_vector(STRING, 3, false);
    // The target comes first here, while copy_elements takes its source before its target.
    copy_elements_from(copy, a);
    auto* ce = static_cast<c_string<32>*>(copy.value.block.data);
    EXPECT_STREQ(ce[2].text(), "two");
    EXPECT_NE(ce[2].text(), e[2].text());

    // The strings go first, those in the buffer and those in the arrays. Releasing the cells
    // before them would take away the blocks in which the array strings lie.
    for (auto& b : buffer) b.release();
    for (c_data* c : {&a, &copy})
        for (int i = 0; i < 3; ++i) static_cast<c_string<32>*>(c->value.block.data)[i].release();
    for (c_data* c : {&a, &r, &s, &copy}) c->release();
}

TEST_F(CellAccessTest, HandlesAreCopiedWithCounting) {
    // Each pair is a slot and an id. The slots pick the counters, and the ids show which handle
    // has arrived in a target.
    s_heap_handle source[2] = {{1, 11}, {2, 12}};
    s_heap_handle target[2] = {{3, 13}, {0, 0}};
    // Copying a handle takes a reference to the new one and gives back the one it replaces. The
    // second target holds a null handle, so nothing has to be given back for it.
    copy_elements(POINTER, nullptr, 2, 8, source, target);
    EXPECT_EQ(pointer_refs[1], 1);
    EXPECT_EQ(pointer_refs[2], 1);
    EXPECT_EQ(pointer_refs[3], -1);  // the target's old handle was released
    EXPECT_EQ(target[0].id, 11u);
    EXPECT_EQ(target[1].slot, 2u);

    c_data a, r;
    a.make_vector(POINTER, 2, false);
    // Plain memcpy goes around the hooks, so the array holds two handles that were never counted
    // for it.
    std::memcpy(a.value.block.data, source, sizeof source);
    get_element(a, 1, r);
    EXPECT_EQ(r.type(), POINTER);
    EXPECT_EQ(r.value.handle.id, 12u);
    // One reference is from copy_elements and one from get_element. Releasing r gives back only
    // its own, which brings the count to 1 again.
    EXPECT_EQ(pointer_refs[2], 2);
    r.release();
    EXPECT_EQ(pointer_refs[2], 1);
    std::memset(a.value.block.data, 0, 16);  // the test owns the references, not the array
    a.release();
}

// Types that own nothing are copied by value, with the element size passed by the caller, 2 for
// INT and 8 for DOUBLE. UNDEFINED has no elements to copy and ends in an internal error that names
// no argument.
TEST_F(CellAccessTest, CopyElementsByType) {
    const int16_t s2[] = {1, -2, 3};
    int16_t t2[3] = {};
    copy_elements(INT, nullptr, 3, 2, s2, t2);
    EXPECT_EQ(t2[1], -2);
    const double s8[] = {1.5, -2.5};
    double t8[2] = {};
    copy_elements(DOUBLE, nullptr, 2, 8, s8, t8);
    EXPECT_EQ(t8[1], -2.5);
    const s_outcome e = run([&] { copy_elements(UNDEFINED, nullptr, 1, 8, s8, t8); });
    EXPECT_EQ(e.code, E_INTERN);
    EXPECT_EQ(e.form, PLAIN);

    c_data a, b;
    long_array({1})(a);
    long_array({2})(b);
    // copy_elements_from copies the STRING arrays of an earlier test but refuses LONG arrays, even
    // two of the same size.
    const s_outcome never = run([&] { copy_elements_from(b, a); });
    EXPECT_EQ(never.code, E_NEVER);
    a.release();
    b.release();
}

// The result is an array of one element with the type of the scalar. A logical value is stored as
// a BYTE, and its subkind has to survive the change.
TEST_F(CellAccessTest, SetArrayFromScalar) {
    c_data c, s;
    s.put_logical(1);
    set_array_from_scalar(c, s);
    ASSERT_TRUE(c.is_array());
    EXPECT_EQ(c.type(), BYTE);
    EXPECT_EQ(c.subkind(), 1u);
    EXPECT_EQ(c.dims->count, 1);
    EXPECT_EQ(*static_cast<uint8_t*>(c.value.block.data), 1);

    s.set_string_cstr("text");
    // c already holds the array from the step before, so the call has to replace both its type and
    // its storage.
    set_array_from_scalar(c, s);
    ASSERT_EQ(c.type(), STRING);
    auto* e = static_cast<c_string<32>*>(c.value.block.data);
    EXPECT_STREQ(e->text(), "text");
    EXPECT_NE(e->text(), s.string_object()->text());
    e->release();

    // Source and target are one cell. The text must be copied out before the scalar is
    // overwritten, or there would be nothing left to put into the array.
    set_array_from_scalar(s, s);  // its own source
    ASSERT_TRUE(s.is_array());
    EXPECT_STREQ(static_cast<c_string<32>*>(s.value.block.data)->text(), "text");
    static_cast<c_string<32>*>(s.value.block.data)->release();
    c.release();
    s.release();
}

// A struct instance is a run of bytes laid out by its description, with a LONG and a STRING in
// this test. Copying it must duplicate the string as well, because copying the bytes alone would
// leave two instances with one text buffer.
TEST_F(CellAccessTest, StructElementsAreCopiedDeeply) {
    c_struct_desc* d1 = c_struct_desc::create();
    c_data v;
    v.set_long(0);
    d1->add_named_tag(nullptr, v);
    v.set_string_cstr("");
    d1->add_named_tag(nullptr, v);
    v.release();
    // The offsets are asked of the description and not added up from sizes, since alignment can
    // leave gaps between tags.
    const int64_t a_at = d1->tag_view(0).offset, s_at = d1->tag_view(1).offset;

    c_data arr, one, r;
    arr.set_struct_array(d1, 2);
    one.set_struct(d1);
    auto* inst = static_cast<uint8_t*>(one.address());
    const int32_t five = 5;
    std::memcpy(inst + a_at, &five, 4);
    reinterpret_cast<c_string<32>*>(inst + s_at)->assign_cstr("x");

    // Writes an instance into the array and reads it back, so any sharing of text in either
    // direction shows up in the checks below.
    set_element(arr, 1, one);
    get_element(arr, 1, r);
    ASSERT_EQ(r.type(), STRUCT);
    // The layout is shared and not cloned: the copy refers to the same description object.
    EXPECT_EQ(r.desc(), d1);
    auto* got = static_cast<uint8_t*>(r.address());
    int32_t a = 0;
    std::memcpy(&a, got + a_at, 4);
    EXPECT_EQ(a, 5);
    const auto* text_copy = reinterpret_cast<c_string<32>*>(got + s_at);
    EXPECT_STREQ(text_copy->text(), "x");
    EXPECT_NE(text_copy->text(), reinterpret_cast<c_string<32>*>(inst + s_at)->text());

    // Goes the other way round as well: the scalar becomes an array of one struct, and taking its
    // single element must give back the same contents. r is reused and loses the instance it held.
    c_data single;
    set_array_from_scalar(single, one);
    ASSERT_TRUE(single.is_array());
    EXPECT_EQ(single.desc(), d1);
    take_single_element(single, r);
    EXPECT_TRUE(r.is_scalar());
    std::memcpy(&a, static_cast<uint8_t*>(r.address()) + a_at, 4);
    EXPECT_EQ(a, 5);

    // Another layout cannot be stored into these elements.
    c_struct_desc* d2 = c_struct_desc::create();
    v.set_int(0);
    d2->add_named_tag(nullptr, v);
    c_data other;
    other.set_struct(d2);
    // The two layouts differ in the number and the types of their tags. The store is refused,
    // because bytes of one layout would be misread under the other.
    EXPECT_EQ(run([&] { set_element(arr, 0, other); }).code, E_DIFFST);
    for (c_data* c : {&arr, &one, &r, &single, &other}) c->release();
}

// ---- masks ---------------------------------------------------------------------------------------

TEST_F(CellAccessTest, CompressByMask) {
    // Selected elements are packed at the front of the target and their number is returned. Any
    // nonzero mask byte selects, so 1, 0, 1, 0, 9 picks 1, 3 and 5 and gives 3.
    c_data src, dst;
    long_array({1, 2, 3, 4, 5})(src);
    long_array({0, 0, 0, 0, 0})(dst);
    const uint8_t mask[] = {1, 0, 1, 0, 9};
    EXPECT_EQ(compress_by_mask(dst, src, 5, mask), 3);
    const int32_t* d = static_cast<int32_t*>(dst.value.block.data);
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[1], 3);
    EXPECT_EQ(d[2], 5);

    // The mask length has to match the source: 4 mask bytes for 5 elements is a size error at
    // position 0.
    s_outcome e = run([&] { compress_by_mask(dst, src, 4, mask); });
    EXPECT_EQ(e.code, E_SIZE);
    EXPECT_EQ(e.arg_index, 0);
    c_data floats;
    floats.make_vector(FLOAT, 5, false);
    // The elements are moved without conversion, so source and target must have the same type.
    // FLOAT into LONG is refused although both take 4 bytes.
    e = run([&] { compress_by_mask(dst, floats, 5, mask); });
    EXPECT_EQ(e.code, E_INVTYPE);
    c_data undefined;
    e = run([&] { compress_by_mask(dst, undefined, 5, mask); });
    EXPECT_EQ(e.code, E_UNDEF);
    c_data small;
    long_array({0})(small);
    e = run([&] { compress_by_mask(small, src, 5, mask); });  // three selected, room for one
    EXPECT_EQ(e.code, E_SIZE);
    for (c_data* c : {&src, &dst, &floats, &small}) c->release();
}

}  // namespace
}  // namespace tl
