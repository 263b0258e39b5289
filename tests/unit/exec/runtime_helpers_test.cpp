#include "exec/runtime_helpers.h"

#include "core/dims.h"
#include "core/error.h"
#include "core/string_list.h"
#include "core/symbol_table.h"
#include "exec/code_unit.h"
#include "exec/instr_desc.h"
#include "exec/machine_test_util.h"
#include "ops/int_div_zero_flag.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <vector>

namespace tl::test {
namespace {

constexpr double dinf = std::numeric_limits<double>::infinity();
constexpr float finf = std::numeric_limits<float>::infinity();
const double dnan = std::numeric_limits<double>::quiet_NaN();
const float fnan = std::numeric_limits<float>::quiet_NaN();

TEST(NumberPredicates, RealNaNSigns) {
    const struct { double x; bool negative, positive; } cases[] = {
        {-dnan, true, false}, {dnan, false, true}, {-dinf, false, false}, {dinf, false, false},
        {-0.0, false, false}, {1.5, false, false}, {std::numeric_limits<double>::signaling_NaN(), false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(double_is_negative_nan(c.x), c.negative) << c.x;
        EXPECT_EQ(double_is_positive_nan(c.x), c.positive) << c.x;
        const float f = float(c.x);
        EXPECT_EQ(float_is_negative_nan(f), c.negative) << c.x;
        EXPECT_EQ(float_is_positive_nan(f), c.positive) << c.x;
    }
}

TEST(NumberPredicates, ComplexParts) {
    const struct { double re, im; bool finite, infinite, nan, neg_nan, pos_nan; } cases[] = {
        {1, dinf, false, true, false, false, false},
        {dnan, -dinf, false, true, true, false, true},
        {0, dnan, false, false, true, false, true},
        {0, -dnan, false, false, true, true, false},
        {-dinf, 2, false, true, false, false, false},
        {3, -4, true, false, false, false, false},
    };
    for (const auto& c : cases) {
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
    EXPECT_NO_THROW(require_ndims(d, 2, 1));
    const struct { uint32_t n; int32_t code; } cases[] = {{3, E_DIMFEW}, {1, E_DIMMANY}};
    for (const auto& c : cases) {
        try {
            require_ndims(d, c.n, 2);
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
        EXPECT_EQ(e.arg_flags, 0u);
    }
}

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
    string_list_sort_order(list, out.data(), 1, 5);
    EXPECT_EQ(list.at(1 + out[0])[0], 'A');
    EXPECT_EQ(list.at(1 + out[2])[0], 'B');
    EXPECT_EQ(list.at(1 + out[4])[0], 'D');
    string_list_sort_order_stable(list, out.data(), 1, 5);
    EXPECT_EQ(out, (std::vector<int32_t>{1, 3, 4, 2, 0}));
    int32_t single = -1;
    string_list_sort_order_stable(list, &single, 3, 1);
    EXPECT_EQ(single, 0);
    list.release();

    struct slot { uint32_t id; };
    EXPECT_TRUE(heap_id_order(slot{3}, slot{0x80000000u}));
    EXPECT_FALSE(heap_id_order(slot{5}, slot{5}));
}

TEST(CheckedStarts, SwitchesEveryStatementStart) {
    std::vector<code_unit> code(12);
    for (auto& u : code) u.clear();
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
    set_checked_starts(code.data(), int64_t(code.size()), mode, false);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(code[0].opcode(), uint32_t(OP_LINE));
    EXPECT_EQ(code[8].opcode(), uint32_t(OP_LINE));
    // A zero length word ends the walk instead of looping.
    code[3].set_length(0);
    set_checked_starts(code.data(), int64_t(code.size()), mode, true);
    EXPECT_EQ(code[0].opcode(), uint32_t(OP_LINE_CHECKED));
    EXPECT_EQ(code[8].opcode(), uint32_t(OP_LINE));
}

using MathErrors = MachineTest;

TEST_F(MathErrors, ClearingByMask) {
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
    EXPECT_EQ(machine->math_errors, 0xeu);
    clear_math_errors(2);
    EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO));
    volatile double big = 1e308;
    r = big * big;
    EXPECT_TRUE(std::fetestexcept(FE_OVERFLOW | FE_INEXACT));
    clear_math_errors(15);
    EXPECT_FALSE(std::fetestexcept(FE_ALL_EXCEPT));
    EXPECT_EQ(machine->math_errors, 0u);
}

}  // namespace
}  // namespace tl::test
