/*
 * Checks small runtime helpers against fixed expectations: number predicates, argument checks,
 * name sorting, switching of statement starts, math error flags, lookup and exchange of module
 * contents, and the socket receive buffer. Several tests walk a table whose rows pair an input
 * with its expected results. The sorting tests intern their texts in a symbol table that lives for
 * one test, while the math and module tests build on MachineTest. The math test also touches state
 * outside the machine, the floating-point flags and int_div_zero_flag, so it clears the former
 * before raising anything.
 */
#include "exec/runtime_helpers.h"

#include "compiler/code_unit.h"
#include "compiler/instr_desc.h"
#include "compiler/program_units.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/name_order.h"
#include "core/string_list.h"
#include "core/symbol_table.h"
#include "exec/machine_test_util.h"
#include "io/socket_port.h"
#include "ops/int_div_zero_flag.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tl::test {
namespace {

constexpr double dinf = std::numeric_limits<double>::infinity();
constexpr float finf = std::numeric_limits<float>::infinity();
// The tables below count this value as the positive NaN and its negation as the negative one; the
// two differ only in the sign bit.
const double dnan = std::numeric_limits<double>::quiet_NaN();
const float fnan = std::numeric_limits<float>::quiet_NaN();

TEST(NumberPredicates, RealNaNSigns) {
    // Infinities and -0.0 carry a sign too, but they are not NaN, so both predicates must reject
    // them.
    const struct { double x; bool negative, positive; } cases[] = {
        {-dnan, true, false}, {dnan, false, true}, {-dinf, false, false}, {dinf, false, false},
        {-0.0, false, false}, {1.5, false, false}, {std::numeric_limits<double>::signaling_NaN(), false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(double_is_negative_nan(c.x), c.negative) << c.x;
        EXPECT_EQ(double_is_positive_nan(c.x), c.positive) << c.x;
        // Narrowing keeps the sign of a NaN, so one row serves both widths. A signaling NaN may
        // turn quiet on the way, which the expected values do not depend on.
        const float f = float(c.x);
        EXPECT_EQ(float_is_negative_nan(f), c.negative) << c.x;
        EXPECT_EQ(float_is_positive_nan(f), c.positive) << c.x;
    }
}

TEST(NumberPredicates, ComplexParts) {
    // Finite needs both parts finite, while one part is enough for infinite or NaN. The row with a
    // NaN and an infinity is therefore infinite and NaN at once.
    const struct { double re, im; bool finite, infinite, nan, neg_nan, pos_nan; } cases[] = {
        {1, dinf, false, true, false, false, false},
        {dnan, -dinf, false, true, true, false, true},
        {0, dnan, false, false, true, false, true},
        {0, -dnan, false, false, true, true, false},
        {-dinf, 2, false, true, false, false, false},
        {3, -4, true, false, false, false, false},
    };
    for (const auto& c : cases) {
        // The helpers take a complex number as two adjacent reals, real part first.
        const double z[2] = {c.re, c.im};
        const float zf[2] = {float(c.re), float(c.im)};
        EXPECT_EQ(dcomplex_is_finite(z), c.finite);
        EXPECT_EQ(dcomplex_is_infinite(z), c.infinite);
        EXPECT_EQ(dcomplex_is_nan(z), c.nan);
        EXPECT_EQ(dcomplex_has_negative_nan(z), c.neg_nan);
        EXPECT_EQ(dcomplex_has_positive_nan(z), c.pos_nan);
        EXPECT_EQ(complex_is_finite(zf), c.finite);
        EXPECT_EQ(complex_is_infinite(zf), c.infinite);
        EXPECT_EQ(complex_is_nan(zf), c.nan);
        EXPECT_EQ(complex_has_negative_nan(zf), c.neg_nan);
        EXPECT_EQ(complex_has_positive_nan(zf), c.pos_nan);
    }
    const float inf_part[2] = {1.0f, finf};
    EXPECT_FALSE(complex_is_finite(inf_part));
    const float nan_part[2] = {fnan, 0.0f};
    EXPECT_TRUE(complex_has_positive_nan(nan_part));
}

TEST(RuntimeChecks, RequireNdimsNamesTheArgument) {
    c_dims d;
    d.set_2d(3, 4);
    EXPECT_NO_THROW(d.require_ndims(2, 1));
    EXPECT_NO_THROW(d.require_extent(1, 4, 1));
    // The dims are 3 by 4. Asking for 3 dimensions finds too few and asking for 1 finds too many;
    // the 99 is no dimension count and only labels the extent row.
    const struct { uint32_t n; int32_t code; } cases[] = {{3, E_DIMFEW}, {1, E_DIMMANY}, {99, E_INVDIM}};
    for (const auto& c : cases) {
        try {
            if (c.code == E_INVDIM)
                d.require_extent(0, 4, 2);  // extent 0 is 3
            else
                d.require_ndims(c.n, 2);
            // Reached only when the check returns normally, which is a failure for each row here.
            ADD_FAILURE() << c.n;
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, c.code);
            EXPECT_TRUE(e.has(ERROR_ARG_INDEX));
            EXPECT_EQ(e.arg_index, 2);
        }
    }
    int x = 0;
    EXPECT_EQ(require_object(&x), &x);
    try {
        require_object(static_cast<int*>(nullptr));
        ADD_FAILURE();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_NULLOBJ);
        // A null object raises an error that carries no argument position, unlike the dimension
        // checks above.
        EXPECT_EQ(e.arg_flags, 0u);
    }
}

// Gives each test its own symbol table. Interned pointers must not be used after TearDown, which
// destroys the table.
struct NameOrder : ::testing::Test {
    c_symbol_table symbols{};
    void SetUp() override { symbols.init(64); }
    void TearDown() override { symbols.destroy(); }
    std::vector<const char*> texts(std::initializer_list<const char*> list) {
        std::vector<const char*> v;
        for (const char* s : list) v.push_back(symbols.intern_cstr(s));
        return v;
    }
};

TEST_F(NameOrder, SmallAndLargeLists) {
    // order[k] is the input position of the name that sorts to place k. For AB, A, ABC, B, AA the
    // sorted names are A, AA, AB, ABC, B, which gives 1, 4, 0, 2, 3; a prefix sorts before the
    // longer name.
    const struct { std::vector<const char*> in; std::vector<int32_t> order; } cases[] = {
        {{"B", "A", "C"}, {1, 0, 2}},
        {{"A"}, {0}},
        {{"Z", "Y"}, {1, 0}},
        {{"Y", "Z"}, {0, 1}},
        {{"C", "B", "A"}, {2, 1, 0}},
        {{"A", "C", "B"}, {0, 2, 1}},
        {{"B", "C", "A"}, {2, 0, 1}},
        {{"C", "A", "B"}, {1, 2, 0}},
        {{"AB", "A", "ABC", "B", "AA"}, {1, 4, 0, 2, 3}},
        {{"\xe9", "z", "_X"}, {2, 1, 0}},  // unsigned byte order
    };
    for (const auto& c : cases) {
        std::vector<const char*> t;
        for (const char* s : c.in) t.push_back(symbols.intern_cstr(s));
        // Filled with -1, which is no valid position, so a slot the sort leaves unwritten shows up
        // in the comparison.
        std::vector<int32_t> out(t.size(), -1);
        name_sort_order(t.data(), out.data(), int32_t(t.size()));
        EXPECT_EQ(out, c.order) << c.in[0];
    }
}

TEST_F(NameOrder, StringListEntries) {
    c_string_list list;
    list.init();
    for (const char* s : {"SKIP", "DELTA", "ALPHA", "CHARLIE", "ALPHA", "BRAVO"}) list.push_cstr(s);
    std::vector<int32_t> out(5, -1);
    // Sorts five entries starting at entry 1, and the results count from that start, hence the 1 +
    // below. ALPHA occurs twice and this sort may return the pair in either order, so only first
    // letters are compared.
    string_list_sort_order(list, out.data(), 1, 5);
    EXPECT_EQ(list.at(1 + out[0])[0], 'A');
    EXPECT_EQ(list.at(1 + out[2])[0], 'B');
    EXPECT_EQ(list.at(1 + out[4])[0], 'D');
    string_list_sort_order_stable(list, out.data(), 1, 5);
    // The stable sort fixes the order of equal names: the two ALPHA entries sit at 1 and 3 from
    // the start and must stay in that order.
    EXPECT_EQ(out, (std::vector<int32_t>{1, 3, 4, 2, 0}));
    int32_t single = -1;
    string_list_sort_order_stable(list, &single, 3, 1);
    EXPECT_EQ(single, 0);
    list.release();

    struct slot { uint32_t id; };
    // Ids compare as unsigned; read as signed, 0x80000000 would be negative and sort first. Equal
    // ids must give false, as a sort needs a strict order.
    EXPECT_TRUE(heap_id_order(slot{3}, slot{0x80000000u}));
    EXPECT_FALSE(heap_id_order(slot{5}, slot{5}));
}

TEST(CheckedStarts, SwitchesEveryStatementStart) {
    std::vector<code_unit> code(12);
    for (auto& u : code) u.clear();
    // Each header holds the instruction's length in units, and the walk steps by it: 0 + 3 = 3, 3
    // + 5 = 8, 8 + 3 = 11, 11 + 1 = 12, the end of the code.
    code[0].set_header(OP_LINE, 3);
    code[3].set_header(OP_ADD, 5);
    code[8].set_header(OP_LINE, 3);
    code[11].set_header(OP_END, 1);
    int32_t mode = 0;
    set_checked_starts(code.data(), int64_t(code.size()), mode, true);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(code[0].opcode(), uint32_t(OP_LINE_CHECKED));
    EXPECT_EQ(code[8].opcode(), uint32_t(OP_LINE_CHECKED));
    EXPECT_EQ(code[3].opcode(), uint32_t(OP_ADD));
    // The same mode again changes nothing, even an instruction planted meanwhile.
    code[0].set_opcode(OP_LINE);
    set_checked_starts(code.data(), int64_t(code.size()), mode, true);
    EXPECT_EQ(code[0].opcode(), uint32_t(OP_LINE));
    // Unit 0 already holds the plain opcode and must stay as it is; only unit 8 has to be switched
    // back.
    set_checked_starts(code.data(), int64_t(code.size()), mode, false);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(code[0].opcode(), uint32_t(OP_LINE));
    EXPECT_EQ(code[8].opcode(), uint32_t(OP_LINE));
    // A zero length word ends the walk instead of looping.
    code[3].set_length(0);
    set_checked_starts(code.data(), int64_t(code.size()), mode, true);
    EXPECT_EQ(code[0].opcode(), uint32_t(OP_LINE_CHECKED));
    // The walk stopped at unit 3, so the statement start at unit 8 was not reached.
    EXPECT_EQ(code[8].opcode(), uint32_t(OP_LINE));
}

using MathErrors = MachineTest;

TEST_F(MathErrors, ClearingByMask) {
    // Volatile operands keep the compiler from folding the division, so it happens at run time and
    // raises the flag.
    volatile double zero = 0.0, one = 1.0;
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile double r = one / zero;
    (void)r;
    note_int_divide_by_zero();
    note_int_mod_by_zero();
    machine->math_errors = 0xf;
    // Mask 1 clears the integer flags and leaves the floating-point flags alone.
    clear_math_errors(1);
    EXPECT_EQ(int_div_zero_flag.divide.load(), 0);
    EXPECT_EQ(int_div_zero_flag.mod.load(), 0);
    EXPECT_TRUE(std::fetestexcept(FE_DIVBYZERO));
    // Only the bits of the mask leave the machine's copy: 0xf without 1 is 0xe.
    EXPECT_EQ(machine->math_errors, 0xeu);
    clear_math_errors(2);
    EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO));
    volatile double big = 1e308;
    // The product exceeds the range of a double, which raises overflow and inexact together; the
    // test below passes if either flag is set.
    r = big * big;
    EXPECT_TRUE(std::fetestexcept(FE_OVERFLOW | FE_INEXACT));
    clear_math_errors(15);
    EXPECT_FALSE(std::fetestexcept(FE_ALL_EXCEPT));
    EXPECT_EQ(machine->math_errors, 0u);
}

// ---- names kept by compiled units ----

using UnitNames = MachineTest;

TEST_F(UnitNames, VariablesByNameAndByOperandWord) {
    c_module m(name("SHAPE::AREA"), 2);
    bool added = false;
    const uint64_t x = m.add_variable(name("X"), added);
    const uint64_t y = m.add_variable(name("Y"), added);
    // This name is bound to an operand word made by the caller, in a common segment, instead of
    // getting a new variable. Lookup must work for both kinds, in both directions.
    const uint64_t shared = make_operand(SEG_COMMON_BASE + 2, 0);
    m.bind_variable(name("C"), shared, added);
    uint64_t slot = 99;
    EXPECT_TRUE(unit_find_variable(m, name("Y"), slot));
    EXPECT_EQ(slot, y);
    EXPECT_TRUE(unit_find_variable(m, name("C"), slot));
    EXPECT_EQ(slot, shared);
    // A miss must reset slot to 0; otherwise it would still hold the word of C from the lookup
    // before.
    EXPECT_FALSE(unit_find_variable(m, name("Z"), slot));
    EXPECT_EQ(slot, 0u);
    EXPECT_FALSE(unit_find_variable(m, nullptr, slot));
    EXPECT_STREQ(unit_variable_name(m, x), "X");
    EXPECT_STREQ(unit_variable_name(m, shared), "C");
    // An operand word that no variable owns gives an empty string, not a null pointer.
    EXPECT_STREQ(unit_variable_name(m, make_operand(SEG_VARIABLES, 7)), "");
    // Without a session or a file there is no source name.
    m.source_id = 3;
    EXPECT_STREQ(unit_source_file(nullptr, m), "");
}

// A routine compiled again into a scratch module replaces the code of the module everyone points
// at; the scratch module keeps the old contents.
TEST_F(UnitNames, TakeCodeExchangesCompilations) {
    c_module live(name("F"), 2), fresh(name("F"), 2);
    bool added = false;
    live.add_variable(name("OLD"), added);
    live.add_variable_cells(1);
    live.code.resize(2);
    live.compile_stamp = 4;
    live.call_flags = CALL_METHOD;
    live.keywords.push_back(name("OLDKW"));
    live.keyword_count = 1;
    fresh.add_variable(name("A"), added);
    fresh.add_variable(name("B"), added);
    fresh.add_variable_cells(2);
    fresh.variables()[1].set_long(7);
    fresh.code.resize(5);
    fresh.source_id = 9;
    fresh.first_line = 10;
    fresh.last_line = 20;
    fresh.statement_count = 6;
    fresh.option_flags = 0x40;
    fresh.call_flags = CALL_STATIC;
    fresh.max_args = 3;
    fresh.keyword_count = 0;

    // Others hold pointers to the module, so take_code must change what is inside the object and
    // leave its address alone.
    c_module* pointer_held = &live;
    live.take_code(fresh);
    EXPECT_EQ(pointer_held->code.size, 5u);
    EXPECT_EQ(live.variable_count, 2u);
    EXPECT_EQ(live.variables()[1].value.i4, 7);
    uint64_t slot = 0;
    EXPECT_TRUE(unit_find_variable(live, name("B"), slot));
    EXPECT_FALSE(unit_find_variable(live, name("OLD"), slot));
    EXPECT_EQ(live.source_id, 9u);
    EXPECT_EQ(live.first_line, 10u);
    EXPECT_EQ(live.last_line, 20u);
    EXPECT_EQ(live.statement_count, 6u);
    EXPECT_EQ(live.option_flags, 0x40u);
    // Call flags are merged, not replaced: the module keeps its own CALL_METHOD and gains
    // CALL_STATIC from the new code.
    EXPECT_EQ(live.call_flags, uint32_t(CALL_METHOD | CALL_STATIC));
    EXPECT_EQ(live.max_args, 3u);
    EXPECT_EQ(live.keyword_count, 0u);
    // The stamp goes one up from the module's own 4.
    EXPECT_EQ(live.compile_stamp, 5u);
    // The scratch module holds what was replaced.
    EXPECT_EQ(fresh.code.size, 2u);
    EXPECT_EQ(fresh.variable_count, 1u);
    EXPECT_TRUE(unit_find_variable(fresh, name("OLD"), slot));
    // Stops here if the list is empty, since the next line reads its first entry.
    ASSERT_EQ(fresh.keywords.size, 1u);
    EXPECT_EQ(fresh.keywords[0], name("OLDKW"));
}

TEST_F(UnitNames, MainKeepsItsVariablesAcrossCompilations) {
    c_module main_module(name("$MAIN$"), 1), fresh(name("$MAIN$"), 1);
    main_module.kind = UNIT_MAIN;
    bool added = false;
    main_module.add_variable(name("KEEP"), added);
    main_module.add_variable_cells(1);
    main_module.variables()[0].set_long(1);
    fresh.code.resize(3);
    // For a main unit take_code brings in the new code but leaves the variables where they are,
    // with their values and names.
    main_module.take_code(fresh);
    EXPECT_EQ(main_module.code.size, 3u);
    EXPECT_EQ(main_module.variable_count, 1u);
    EXPECT_EQ(main_module.variables()[0].value.i4, 1);
    EXPECT_STREQ(unit_variable_name(main_module, main_module.find_variable(name("KEEP"))), "KEEP");
    // The variables were not handed to the scratch module either.
    EXPECT_EQ(fresh.variable_count, 0u);
}

// ---- socket receive buffers ----

TEST(RecvBuffer, ConsumedBytesLeaveTheRestAtTheFront) {
    char bytes[16];
    std::memcpy(bytes, "xxabcdefgh", 10);
    s_socket_stream stream{};
    stream.receive_buffer = bytes;
    // With begin 2 and end 10 eight bytes are unread. Taking 3 leaves defgh at the front with end
    // 5; taking 0 still moves all eight to the front, and taking 100 just empties the buffer.
    const struct { uint32_t begin, end; uint64_t n; const char* left; } cases[] = {
        {2, 10, 3, "defgh"}, {2, 10, 0, "abcdefgh"}, {2, 10, 8, ""}, {2, 10, 100, ""}, {0, 0, 1, ""},
    };
    for (const auto& c : cases) {
        // Each call may move the bytes, so every row starts from a restored buffer.
        std::memcpy(bytes, "xxabcdefgh", 10);
        stream.receive_begin = c.begin;
        stream.receive_end = c.end;
        recv_buffer_consume(stream, c.n);
        EXPECT_EQ(stream.receive_begin, 0u) << c.n;
        // The buffer has no terminating zero, so receive_end gives the length.
        EXPECT_EQ(std::string(bytes, stream.receive_end), c.left) << c.n;
    }
}

}  // namespace
}  // namespace tl::test
