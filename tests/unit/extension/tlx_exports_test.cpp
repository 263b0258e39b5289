// The extension exports on a complete session: cells made and read through the opaque interface,
// the errors each export adds, structures, operators, the argument frame and routine calls.
#include "session/started_session_test.h"

#include "convert/default_formats.h"
#include "core/char_tables.h"
#include "core/options.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "extension/tlx_exports.h"
#include "host/host_detect.h"
#include "toplevel/engine_entry.h"
#include "toplevel/session_lifecycle.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace tl::test {
namespace {

// A cell as an extension holds it: opaque storage, constructed and released through the exports.
struct c_ext_cell {
    // The constructor export builds a cell in these bytes and data() reads them as a c_data, so
    // both the exported size and the exported alignment must be met.
    alignas(tlx_cell_alignment) unsigned char bytes[tlx_cell_size];
    c_ext_cell() { tlx_data_ctor(bytes); }
    ~c_ext_cell() { tlx_data_undef(bytes); }
    // A copied byte image would leave two objects holding the same value words, and both
    // destructors would undefine them. Copies go through the assign export instead.
    c_ext_cell(const c_ext_cell&) = delete;
    c_ext_cell& operator=(const c_ext_cell&) = delete;
    // Lets a cell be passed directly wherever an export takes an opaque pointer, including inside
    // argument lists in braces.
    operator void*() { return bytes; }
    // Looks past the opaque interface, so tests can check flags and storage kind as the engine
    // sees them.
    c_data& data() { return *reinterpret_cast<c_data*>(bytes); }
};

// Runs f and returns the c_error it raised, by value, so code, text and cell can be checked after
// the handler has ended. If nothing is thrown, a default error comes back, and the tables below
// expect its code to be 0. Exceptions of other types pass through.
c_error error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const c_error& e) {
        return e;
    }
    return c_error();
}

class TlxExports : public StartedSessionTest {
protected:
    // Puts the scratch directory on the search path, which is how routines saved by write_routine
    // are found by name.
    void set_environment() override { env_.set("TL_PATH", scratch_.path()); }
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before a test calls the routine.
    void write_routine(const std::string& file, const std::string& text) { std::ofstream(scratch_.at(file)) << text; }
};

TEST_F(TlxExports, ConstructedCellIsUndefinedOfTheExtensionKind) {
    c_ext_cell c;
    // MoveAndAssign expects the same flag word in a cell that has been moved from, so both must
    // leave a cell in the same state.
    EXPECT_EQ(c.data().flags, 0xD00110u);
    EXPECT_EQ(c.data().aux, 0u);
    EXPECT_EQ(c.data().pointer_word, nullptr);
    // OR-ing the two words lets a single comparison prove that both are zero.
    EXPECT_EQ(c.data().value.words[0] | c.data().value.words[1], 0u);
    EXPECT_EQ(tlx_data_get_type(c), int32_t(UNDEFINED));
}

// Every setter makes a scalar of its type, keeps the storage kind, and its getter reads it back.
TEST_F(TlxExports, ScalarSettersAndGettersRoundTrip) {
// The input is filled with a nonzero byte pattern while the output starts zeroed, so a getter that
// writes nothing is noticed. Comparing bytes lets one body serve every type in the list, complex
// or integer alike.
#define TLX_ROUND_TRIP(suffix, ctype, code)                                  \
    {                                                                        \
        c_ext_cell c;                                                        \
        ctype in{};                                                          \
        std::memset(static_cast<void*>(&in), 0x5a, sizeof in);               \
        tlx_data_set_##suffix(c, &in);                                       \
        EXPECT_EQ(tlx_data_get_type(c), code) << #suffix;                    \
        EXPECT_TRUE(tlx_data_is_scalar(c)) << #suffix;                       \
        EXPECT_EQ(c.data().storage_kind(), uint32_t(STORAGE_EXTENSION));     \
        ctype out{};                                                         \
        tlx_data_get_##suffix(c, &out);                                      \
        EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0) << #suffix;         \
    }
    TLX_SCALAR_TYPES(TLX_ROUND_TRIP)
#undef TLX_ROUND_TRIP
    c_ext_cell s;
    // Strings are tested apart from the list because their setter takes the text and their getter
    // returns it, with no pointer to a value.
    tlx_data_set_string(s, "abc");
    EXPECT_EQ(tlx_data_get_string(s), "abc");
}

TEST_F(TlxExports, GettersRequireAScalarOfTheirType) {
    c_ext_cell long64, undefined, array, text;
    const int64_t big = 7;
    // The value 7 would fit into 32 bits, but the getter compares types and does not convert, so
    // the 64-bit cell is refused.
    tlx_data_set_i8(long64, &big);
    const int64_t extents[] = {3};
    // This array has the element type the getter wants, so the error it causes is about being an
    // array, not about its type.
    tlx_data_create_array(array, LONG, 1, extents);
    tlx_data_set_string(text, "x");
    int32_t out = 0;
    struct {
        void* cell;
        int32_t code;
    } cases[] = {{long64, E_INVTYPE}, {undefined, E_UNDEF}, {array, E_SCALAR}, {text, E_INVTYPE}};
    for (const auto& c : cases) {
        const c_error e = error_of([&] { tlx_data_get_i4(c.cell, &out); });
        EXPECT_EQ(e.code, c.code);
        // The error must also identify the offending cell, since the caller knows it only by this
        // pointer.
        EXPECT_TRUE(e.has(ERROR_ARG_CELL));
        EXPECT_EQ(e.cell, c.cell);
    }
    EXPECT_EQ(error_of([&] { tlx_data_get_string(long64); }).code, E_INVTYPE);
}

TEST_F(TlxExports, ChecksRaiseTheirErrors) {
    c_ext_cell cube, undefined, text, number;
    // Three different extents make a mixed-up index visible: dimension 1 is 3, dimension 2 is 4,
    // and the size is 2 * 3 * 4 = 24.
    const int64_t extents[] = {2, 3, 4};
    tlx_data_create_array(cube, FLOAT, 3, extents);
    tlx_data_set_string(text, "x");
    const int32_t one = 1;
    tlx_data_set_i4(number, &one);
    // A code of 0 marks a check that must pass. An undefined cell gives E_UNDEF even where a
    // scalar, an array or a number was asked for, so that test comes first. For the
    // three-dimensional cube, asking for 2 dimensions gives E_DIMMANY and asking for 4 gives
    // E_DIMFEW.
    struct {
        const char* what;
        std::function<void()> check;
        int32_t code;
    } cases[] = {
        {"ndim 2 of 3", [&] { tlx_data_check_array_ndim(cube, 2); }, E_DIMMANY},
        {"ndim 4 of 3", [&] { tlx_data_check_array_ndim(cube, 4); }, E_DIMFEW},
        {"ndim 3 of 3", [&] { tlx_data_check_array_ndim(cube, 3); }, 0},
        {"ndim -1 reads as huge", [&] { tlx_data_check_array_ndim(cube, -1); }, E_DIMFEW},
        {"dim 1 is 3", [&] { tlx_data_check_array_dim(cube, 1, 3); }, 0},
        {"dim 1 is 4", [&] { tlx_data_check_array_dim(cube, 1, 4); }, E_INVDIM},
        {"type", [&] { tlx_data_check_type(cube, DOUBLE); }, E_INVTYPE},
        {"defined", [&] { tlx_data_check_defined(undefined); }, E_UNDEF},
        {"scalar of array", [&] { tlx_data_check_scalar(cube); }, E_SCALAR},
        {"scalar of undefined", [&] { tlx_data_check_scalar(undefined); }, E_UNDEF},
        {"array of scalar", [&] { tlx_data_check_array(number); }, E_ARRAY},
        {"array of undefined", [&] { tlx_data_check_array(undefined); }, E_UNDEF},
        {"num of string", [&] { tlx_data_check_num(text); }, E_NUM},
        {"num of undefined", [&] { tlx_data_check_num(undefined); }, E_UNDEF},
        {"var of an extension cell", [&] { tlx_data_check_var(number); }, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.check).code, c.code) << c.what;

    EXPECT_EQ(tlx_data_get_array_ndim(cube), 3);
    EXPECT_EQ(tlx_data_get_array_size(cube), 24);
    EXPECT_EQ(tlx_data_get_array_dim(cube, 2), 4);
    EXPECT_EQ(tlx_data_get_array_dims(cube)[1], 3);
    // A scalar counts as one element.
    EXPECT_EQ(tlx_data_get_size(number), 1);
}

TEST_F(TlxExports, TruthAndKeywordTests) {
    c_ext_cell two, three, one_zero, two_zeros;
    const int32_t v2 = 2, v3 = 3;
    tlx_data_set_i4(two, &v2);
    tlx_data_set_i4(three, &v3);
    // Both arrays are left as created and hold zeros, so they differ only in their number of
    // elements.
    const int64_t one[] = {1}, pair[] = {2};
    tlx_data_create_array(one_zero, LONG, 1, one);
    tlx_data_create_array(two_zeros, LONG, 1, pair);
    EXPECT_FALSE(tlx_data_is_true(two));  // integers are true when odd
    EXPECT_TRUE(tlx_data_is_true(three));
    // A one-element array is judged by its value, here zero, while two elements count as set even
    // though both are zero.
    EXPECT_FALSE(tlx_data_key_set(one_zero));
    EXPECT_TRUE(tlx_data_key_set(two_zeros));
    // The keyword test asks for a nonzero value, not an odd one, so 2 counts as set although it
    // was not true above.
    EXPECT_TRUE(tlx_data_key_set(two));
    EXPECT_TRUE(tlx_data_is_zero(one_zero));
    // A cell of the extension kind is treated as a variable, not as a temporary.
    EXPECT_FALSE(tlx_data_is_tmp(two));
    EXPECT_TRUE(tlx_data_is_var(two));
}

TEST_F(TlxExports, MoveAndAssign) {
    c_ext_cell source, target, copy;
    const int64_t extents[] = {4};
    tlx_data_create_array(source, DOUBLE, 1, extents);
    // Marking the last element shows that the whole array arrives, not just its beginning.
    static_cast<double*>(tlx_data_get_array_address(source))[3] = 2.5;
    // The argument orders differ: assign takes the source first, move takes the target first. The
    // copy has to be made before the move, which leaves the source undefined.
    tlx_data_assign(static_cast<const void*>(source), static_cast<void*>(copy));
    target.data().set_storage_kind(STORAGE_LOCAL);
    tlx_data_move(target, source);
    EXPECT_EQ(source.data().flags, 0xD00110u);
    // The move transfers the value but not the storage kind, so the target stays LOCAL.
    EXPECT_EQ(target.data().storage_kind(), uint32_t(STORAGE_LOCAL));
    EXPECT_EQ(static_cast<double*>(tlx_data_get_array_address(target))[3], 2.5);
    EXPECT_EQ(static_cast<double*>(tlx_data_get_array_address(copy))[3], 2.5);
    // The assigned copy has array memory of its own, so changing one array does not touch the
    // other.
    EXPECT_NE(tlx_data_get_array_address(copy), tlx_data_get_array_address(target));
}

TEST_F(TlxExports, Conversions) {
    c_ext_cell undefined, target, numbers;
    // An undefined source is refused with its own message instead of the usual undefined-variable
    // error.
    const c_error assoc = error_of([&] { tlx_data_convert(undefined, LONG, target); });
    EXPECT_EQ(assoc.code, E_TLX);
    EXPECT_STREQ(assoc.text, "ASSOC not allowed here");

    const int64_t extents[] = {3};
    tlx_data_create_array(numbers, LONG, 1, extents);
    static_cast<int32_t*>(tlx_data_get_array_address(numbers))[2] = 7;
    tlx_data_convert(numbers, DOUBLE, target);
    EXPECT_EQ(tlx_data_get_type(target), int32_t(DOUBLE));
    EXPECT_EQ(static_cast<double*>(tlx_data_get_array_address(target))[2], 7.0);
    // In place: the source is read before the target is replaced.
    tlx_data_convert(target, STRING, target);
    EXPECT_EQ(tlx_data_get_type(target), int32_t(STRING));
    // Replacing the value in place has not changed the storage kind.
    EXPECT_EQ(target.data().storage_kind(), uint32_t(STORAGE_EXTENSION));

    const int32_t value = 42;
    c_string<32> text;
    // This form works on raw values, with a count and two addresses, and needs no cells. A LONG
    // becomes text in its default 12-column format, hence the ten blanks before 42.
    tlx_convert(1, LONG, &value, STRING, &text);
    EXPECT_EQ(std::string(text.text(), text.length()), "          42");
    int32_t out = 0;
    const uint64_t handle = 0;
    // Heap references cannot be converted this way, and the all-zero handle does not make it a
    // number.
    const c_error refused = error_of([&] { tlx_convert(1, POINTER, &handle, LONG, &out); });
    EXPECT_EQ(refused.code, E_TLX);
    EXPECT_STREQ(refused.text, "number or string required");
    text.release();
}

TEST_F(TlxExports, OperatorsGiveTheLanguageResults) {
    c_ext_cell a, b, r;
    const int32_t x = 7, y = 2;
    tlx_data_set_i4(a, &x);
    tlx_data_set_i4(b, &y);
    struct {
        // Each operator takes left operand, right operand and result cell. With 7 and 2 the
        // integer division gives 3, the remainder 1, the power 49, and the exclusive or 5.
        void (*op)(void*, void*, void*);
        int32_t expected;
    } cases[] = {{tlx_bin_minor_add, 9}, {tlx_bin_minor_sub, 5}, {tlx_bin_minor_mul, 14}, {tlx_bin_minor_div, 3},
                 {tlx_bin_minor_mod, 1}, {tlx_bin_minor_pow, 49}, {tlx_bin_minor_min, 2}, {tlx_bin_minor_max, 7},
                 {tlx_bin_minor_bit_and, 2}, {tlx_bin_minor_bit_or, 7}, {tlx_bin_minor_bit_xor, 5}};
    for (const auto& c : cases) {
        c.op(a, b, r);
        int32_t out = 0;
        // The getter accepts only a LONG scalar, so reading the result also proves its type. The
        // result cell is reused, so each operator must replace what the one before left there.
        tlx_data_get_i4(r, &out);
        EXPECT_EQ(out, c.expected);
    }
    tlx_bin_minor_gt(a, b, r);
    uint8_t truth = 0;
    // A comparison yields a BYTE, so it is read with the one-byte getter; the LONG getter would
    // raise a type error.
    tlx_data_get_u1(r, &truth);
    EXPECT_EQ(truth, 1);
    tlx_una_minor_neg(a, r);
    int32_t negated = 0;
    tlx_data_get_i4(r, &negated);
    EXPECT_EQ(negated, -7);
}

TEST_F(TlxExports, Structures) {
    c_ext_cell x, y, point, anonymous, points, more;
    const int32_t vx = 1;
    const double vy = 2.5;
    tlx_data_set_i4(x, &vx);
    tlx_data_set_f8(y, &vy);
    // Values and tag names run in parallel: the cell at position i gives the type and value of tag
    // i.
    void* values[] = {x, y};
    const std::vector<std::string> tags{"X", "Y"};
    EXPECT_FALSE(tlx_has_struct("TLX_POINT", 9, nullptr));
    tlx_data_create_struct(point, "TLX_POINT", 2, tags, values);
    EXPECT_EQ(tlx_data_get_struct_name(point), "TLX_POINT");
    EXPECT_EQ(tlx_data_get_struct_ntag(point), 2);
    // The old entry shows that the export replaces the contents of the list and does not append to
    // them.
    std::vector<std::string> names{"old"};
    tlx_data_get_struct_tags(point, names);
    EXPECT_EQ(names, tags);
    int32_t index = 0;
    // The name is found regardless of case, and its length, 9, is passed separately.
    EXPECT_TRUE(tlx_has_struct("tlx_point", 9, &index));
    EXPECT_GT(index, 0);

    // Tags come back in the order they were given, so Y stays before X.
    const std::vector<std::string> reversed{"Y", "X"};
    void* reversed_values[] = {y, x};
    tlx_data_create_struct(anonymous, "", 2, reversed, reversed_values);
    EXPECT_EQ(tlx_data_get_struct_name(anonymous), "");
    tlx_data_get_struct_tags(anonymous, names);
    EXPECT_EQ(names, reversed);

    const int64_t extents[] = {3};
    // This form needs an existing definition. The longer form further down takes tags and values
    // and builds the structure along with the array.
    tlx_data_create_struct_array(points, "TLX_POINT", 1, extents);
    EXPECT_EQ(tlx_data_get_array_size(points), 3);
    EXPECT_EQ(tlx_data_get_struct_name(points), "TLX_POINT");
    tlx_data_create_struct_array(more, "", 2, reversed, reversed_values, 1, extents);
    EXPECT_EQ(tlx_data_get_array_size(more), 3);
    EXPECT_EQ(tlx_data_get_struct_ntag(more), 2);

    const c_error missing = error_of([&] { tlx_data_create_struct_array(points, "no_such", 1, extents); });
    EXPECT_EQ(missing.code, E_NOSTRUC);
    EXPECT_STREQ(missing.text, "no_such");
    // Asking a LONG cell for a structure name is a type error.
    EXPECT_EQ(error_of([&] { tlx_data_get_struct_name(x); }).code, E_INVTYPE);

    // By name: a zeroed scalar of the definition, the cell's kind kept; an unknown name as given.
    c_ext_cell named;
    tlx_data_create_struct(named, "tlx_Point");
    EXPECT_TRUE(tlx_data_is_scalar(named));
    EXPECT_EQ(tlx_data_get_struct_name(named), "TLX_POINT");
    EXPECT_EQ(named.data().storage_kind(), uint32_t(STORAGE_EXTENSION));
    // Starting from -1 shows that the 0 really comes from the structure, whose first tag, X, is a
    // LONG at the start of the instance.
    int32_t first_tag = -1;
    std::memcpy(&first_tag, tlx_data_get_address(named), sizeof first_tag);
    EXPECT_EQ(first_tag, 0);
    const c_error unknown = error_of([&] { tlx_data_create_struct(named, "No_Such"); });
    EXPECT_EQ(unknown.code, E_NOSTRUC);
    EXPECT_STREQ(unknown.text, "No_Such");
    // The failed call has left the earlier structure in the cell.
    EXPECT_EQ(tlx_data_get_struct_name(named), "TLX_POINT");
}

TEST_F(TlxExports, HeapVariables) {
    c_ext_cell pointer, null_pointer, number;
    // The flag decides whether a heap variable is allocated: 1 makes one, 0 makes a null pointer.
    tlx_data_create_pointer(pointer, 1);
    tlx_data_create_pointer(null_pointer, 0);
    const int32_t v = 1;
    tlx_data_set_i4(number, &v);
    // The export returns the heap cell itself. A new one holds !NULL and is of the pointer heap
    // kind.
    auto* held = static_cast<c_data*>(tlx_data_get_heap_var(pointer));
    EXPECT_TRUE(held->is_null());
    EXPECT_EQ(held->storage_kind(), uint32_t(STORAGE_PTR_HEAP));
    const c_error null_error = error_of([&] { tlx_data_get_heap_var(null_pointer); });
    EXPECT_EQ(null_error.code, E_NULLPTR);
    // The null pointer error refers to the argument by position, unlike the getters, which report
    // the cell.
    EXPECT_EQ(null_error.arg_index, 1);
    const c_error other = error_of([&] { tlx_data_get_heap_var(number); });
    EXPECT_EQ(other.code, E_TLX);
    EXPECT_STREQ(other.text, "pointer or object required");
    EXPECT_EQ(tlx_data_convert_to_im(number), 1);
}

TEST_F(TlxExports, NamesAreValidatedAndUpperCased) {
    EXPECT_EQ(tlx_routine_call_ctor("my_routine"), "MY_ROUTINE");
    EXPECT_EQ(tlx_struct_def_inherits("Parent"), "PARENT");
    c_ext_cell value;
    // A dollar sign and digits are accepted after the first character and survive the
    // upper-casing.
    EXPECT_EQ(tlx_struct_def_add_field("tag$1", value), "TAG$1");
    // The rejected names begin with a digit, contain a hyphen, or are a reserved word of the
    // language. A valid keyword name with a null value pointer passes the name check and fails
    // with E_NULLPTR.
    struct {
        std::function<void()> call;
        int32_t code;
    } cases[] = {
        {[] { tlx_routine_call_ctor("1x"); }, E_INVNAME},
        {[] { tlx_struct_def_ctor("a-b"); }, E_INVNAME},
        {[] { tlx_struct_def_ctor("if"); }, E_INVNAME},
        {[] { tlx_struct_def_ctor(""); }, E_EMPTY},
        {[] { tlx_routine_call_add_key("key", nullptr); }, E_NULLPTR},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.call).code, c.code);
    // The error text repeats the rejected name.
    EXPECT_STREQ(error_of([] { tlx_routine_call_ctor("1x"); }).text, "1x");
}

TEST_F(TlxExports, ErrorsAndOutput) {
    // The message is the template for the code, with its placeholder still unfilled.
    EXPECT_EQ(tlx_get_error_msg(c_error(E_UNDEF)), "undefined variable: %d");
    // The text of an error is limited to 255 characters, and a longer message is cut without a
    // further error.
    const c_error thrown = error_of([] { tlx_throw_error(std::string(300, 'a')); });
    EXPECT_EQ(thrown.code, E_TLX);
    EXPECT_EQ(std::string(thrown.text), std::string(255, 'a'));
    // The first call adds no newline, so the two outputs join into one line.
    tlx_print("ab");
    tlx_print_nl("c");
    EXPECT_EQ(output(), "abc\n");
}

TEST_F(TlxExports, ArgumentFrame) {
    c_ext_cell a, b, key;
    c_data* positional[] = {&a.data(), &b.data()};
    // Keyword cells and names run in parallel. The null at position 0 means that FIRST is known to
    // the routine but was not passed.
    c_data* keywords[] = {nullptr, &key.data()};
    const char* names[] = {global_symbols->intern_cstr("FIRST"), global_symbols->intern_cstr("SECOND")};
    c_arg frame;
    frame.init();
    frame.n_args = 2;
    frame.args = positional;
    // Right after init the frame has no keywords, and a lookup in it returns null without needing
    // the name table.
    EXPECT_EQ(tlx_arg_get_nkey(&frame), 0);
    EXPECT_EQ(tlx_arg_get_key(&frame, "second"), nullptr);
    frame.n_keywords = 2;
    frame.keywords = keywords;
    frame.keyword_names = names;
    EXPECT_EQ(tlx_arg_get_npos(&frame), 2);
    EXPECT_EQ(tlx_arg_get_pos(&frame, 1), static_cast<void*>(b));
    // Positions past the end or below zero give null instead of an error, so an extension can
    // probe for optional arguments.
    EXPECT_EQ(tlx_arg_get_pos(&frame, 2), nullptr);
    EXPECT_EQ(tlx_arg_get_pos(&frame, -1), nullptr);
    EXPECT_EQ(tlx_arg_get_return(&frame), nullptr);
    // Two keywords are declared but only one has a cell, and only that one is counted.
    EXPECT_EQ(tlx_arg_get_nkey(&frame), 1);
    EXPECT_EQ(tlx_arg_get_key(&frame, "second"), static_cast<void*>(key));
    // A keyword that was declared but not passed gives the same null as an unknown one.
    EXPECT_EQ(tlx_arg_get_key(&frame, "first"), nullptr);
    EXPECT_EQ(tlx_arg_get_key(&frame, "sec"), nullptr);  // exact names only
    EXPECT_EQ(error_of([&] { tlx_arg_get_key(&frame, ""); }).code, E_EMPTY);
}

TEST_F(TlxExports, CallsBuiltInRoutines) {
    c_ext_cell value, format, one;
    const int32_t v = 5, flag = 1;
    tlx_data_set_i4(value, &v);
    tlx_data_set_string(format, "(I3)");
    tlx_data_set_i4(one, &flag);
    // The first argument is 0 for a procedure and 1 for a function. Then come the name, the
    // positional cells, the keyword cells, their names and the result cell, which is null here.
    tlx_routine_call(0, "PRINT", {value}, {}, {}, nullptr);
    // The keyword may be abbreviated and in lower case: "form" reaches FORMAT, and (I3) prints 5
    // in three columns instead of the default twelve.
    tlx_routine_call(0, "PRINT", {value}, {format}, {"form"}, nullptr);
    EXPECT_EQ(output(), "           5\n  5\n");

    const c_error no_result = error_of([&] { tlx_routine_call(1, "NO_SUCH_FUNCTION", {}, {}, {}, nullptr); });
    EXPECT_EQ(no_result.code, E_TLX);
    EXPECT_STREQ(no_result.text, "return data not set");
    // The failed call must not leave an entry for the name in the function table.
    EXPECT_EQ(session_->functions.find(global_symbols->intern_cstr("NO_SUCH_FUNCTION")), -1);

    // The abbreviation fits more than one keyword of CLOSE, so it is refused, and the error shows
    // it in upper case.
    const c_error ambiguous = error_of([&] { tlx_routine_call(0, "CLOSE", {}, {one}, {"f"}, nullptr); });
    EXPECT_EQ(ambiguous.code, E_KEYAMB);
    EXPECT_STREQ(ambiguous.text, "F");
    EXPECT_EQ(error_of([&] { tlx_routine_call(0, "PRINT", {}, {one}, {"nokey"}, nullptr); }).code, E_KEYNO);
    const c_error extra = error_of([&] { tlx_routine_call(0, "PRINT", {}, {one}, {"_extra"}, nullptr); });
    EXPECT_EQ(extra.code, E_KEYNO);
    // The name is reported without its leading underscore.
    EXPECT_STREQ(extra.text, "EXTRA");
}

TEST_F(TlxExports, CallsCompiledRoutinesFromTheSearchPath) {
    // The files have lower-case names although the calls use upper case. The abbreviated keyword
    // "pl" must reach PLUS, so the function returns 2 * 20 + 2 = 42.
    write_routine("tlx_twice.pro", "function tlx_twice, x, plus=plus\n  return, 2 * x + plus\nend\n");
    write_routine("tlx_fill.pro", "pro tlx_fill, x\n  x = [1, 2, 3]\nend\n");
    write_routine("tlx_fails.pro", "pro tlx_fails, x\n  x = 1\n  x = undefined_thing\nend\n");
    c_ext_cell value, plus, result, filled;
    const int32_t v = 20, p = 2;
    tlx_data_set_i4(value, &v);
    tlx_data_set_i4(plus, &p);
    tlx_routine_call(1, "TLX_TWICE", {value}, {plus}, {"pl"}, result);
    int32_t out = 0;
    tlx_data_get_i4(result, &out);
    EXPECT_EQ(out, 42);

    tlx_routine_call(0, "TLX_FILL", {filled}, {}, {}, nullptr);
    // The procedure assigned to its parameter and the array arrived in the caller's cell, so
    // arguments are passed by reference.
    EXPECT_EQ(tlx_data_get_array_size(filled), 3);

    // A failure inside the routine is reported and ends at the call.
    tlx_routine_call(0, "TLX_FAILS", {filled}, {}, {}, nullptr);
    EXPECT_NE(output().find("% Error: undefined variable: UNDEFINED_THING"), std::string::npos) << output();
    // The routine sets x to 1 before it fails, and that assignment stays visible, replacing the
    // array from the previous call. A plain integer literal is a 16-bit INT, which is why the
    // two-byte getter is used.
    int16_t reached = 0;
    tlx_data_get_i2(filled, &reached);
    EXPECT_EQ(reached, 1);
    // The current frame is the bottom one again, so the failed routine has left no frame behind.
    EXPECT_EQ(session_->executor->frame, session_->executor->frames);
}

}  // namespace
}  // namespace tl::test
