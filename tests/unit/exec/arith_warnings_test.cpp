#include "exec/arith_warnings.h"

#include "compiler/code_unit.h"
#include "compiler/instr_desc.h"
#include "core/error.h"
#include "exec/machine_test_util.h"
#include "ops/int_div_zero_flag.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <limits>

namespace tl::test {
namespace {

TEST(IncrementElements, WrapsAndSteps) {
    struct s_case {
        char op;
        int32_t type;
        uint64_t before;  // the element's bytes
        uint64_t after;
    };
    auto bits = [](auto v) {
        uint64_t w = 0;
        std::memcpy(&w, &v, sizeof v);
        return w;
    };
    const s_case cases[] = {
        {'+', BYTE, 255, 0},
        {'-', BYTE, 0, 255},
        {'+', SBYTE, bits(int8_t(127)), bits(int8_t(-128))},
        {'-', INT, bits(int16_t(-32768)), bits(int16_t(32767))},
        {'+', UINT, 65535, 0},
        {'+', LONG, bits(int32_t(INT32_MAX)), bits(int32_t(INT32_MIN))},
        {'-', ULONG, 0, 0xffffffffu},
        {'+', LONG64, bits(int64_t(INT64_MAX)), bits(int64_t(INT64_MIN))},
        {'-', ULONG64, 0, ~uint64_t(0)},
        {'+', FLOAT, bits(2.5f), bits(3.5f)},
        {'x', DOUBLE, bits(-0.5), bits(-1.5)},  // any character but '+' subtracts
    };
    for (const auto& c : cases) {
        uint64_t a = c.before, b = c.before;
        void* at[2] = {&a, &b};
        increment_elements(c.op, c.type, 2, at);
        EXPECT_EQ(a, c.after) << c.type << c.op;
        EXPECT_EQ(b, c.after) << c.type << c.op;
    }
    // Complex values change in the real part only.
    float z[2] = {1.0f, 7.0f};
    double dz[2] = {-1.0, 2.0};
    void* zs[1] = {z};
    void* dzs[1] = {dz};
    increment_elements('+', COMPLEX, 1, zs);
    increment_elements('-', DCOMPLEX, 1, dzs);
    EXPECT_EQ(z[0], 2.0f);
    EXPECT_EQ(z[1], 7.0f);
    EXPECT_EQ(dz[0], -2.0);
    EXPECT_EQ(dz[1], 2.0);

    const struct { int32_t type; int32_t code; } refused[] = {
        {UNDEFINED, E_UNDEF}, {STRING, E_NUM}, {STRUCT, E_NUM}, {POINTER, E_NUM}, {OBJREF, E_NUM}};
    for (const auto& r : refused) {
        try {
            increment_elements('+', r.type, 1, zs);
            ADD_FAILURE() << r.type;
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, r.code);
            EXPECT_EQ(e.arg_flags, 0u);
        }
    }
    EXPECT_NO_THROW(increment_elements('+', 17, 1, zs));
    EXPECT_EQ(z[0], 2.0f);
}

struct ArithWarnings : MachineTest {
    void SetUp() override {
        MachineTest::SetUp();
        clear_math();
    }
    void TearDown() override {
        clear_math();
        MachineTest::TearDown();
    }
};

TEST_F(ArithWarnings, CheckMathReportsAndClears) {
    volatile double zero = 0.0, one = 1.0, big = 1e308;
    note_int_divide_by_zero();
    volatile double r = one / zero;
    r = big * big;
    r = zero / zero;
    (void)r;
    EXPECT_EQ(read_math_conditions(), 15u);
    // Keep: reported, nothing cleared.
    EXPECT_EQ(machine->check_math("t", 1, true, true), 1u);
    EXPECT_TRUE(captured_lines().empty());
    EXPECT_EQ(read_math_conditions(), 15u);
    EXPECT_EQ(machine->check_math("t", 15, false, false), 15u);
    const std::vector<std::string> expected = {
        "% Warning: integer division by zero ",
        "% Warning: floating point division by zero ",
        "% Warning: floating point overflow ",
        "% Warning: floating point invalid operation ",
    };
    EXPECT_EQ(captured_lines(), expected);
    EXPECT_EQ(read_math_conditions(), 0u);
    EXPECT_EQ(machine->check_math("t", 15, false, false), 0u);
    EXPECT_EQ(captured_lines().size(), 4u);

    // A MOD by zero counts as integer division; underflow is never reported.
    note_int_mod_by_zero();
    volatile double tiny = 1e-308;
    r = tiny * tiny;
    EXPECT_EQ(machine->check_math("t", 15, false, true), 1u);
    captured_lines().clear();
    machine->print_math_warnings(" in FOO at foo.pro:3", MATH_OVERFLOW | MATH_INT_DIVIDE);
    EXPECT_EQ(captured_lines(), (std::vector<std::string>{"% Warning: integer division by zero  in FOO at foo.pro:3",
                                                          "% Warning: floating point overflow  in FOO at foo.pro:3"}));
}

TEST_F(ArithWarnings, WarnNamesTheRunningBuiltin) {
    machine->warn("plain text");
    code_unit call[5];
    for (auto& u : call) u.clear();
    call[0].set_header(OP_SYSPRO, 4);
    static int routine_object = 0;
    machine_hooks.syscall_name = [](const c_syscall*) { return "SP_PRINT"; };
    call[call_layout::routine_unit].set_pointer(&routine_object);
    machine->ip = call;
    machine->warn("careful");
    call[0].set_header(OP_USERPRO, 4);
    machine->warn("user call");
    EXPECT_EQ(captured_lines(), (std::vector<std::string>{"% Warning: plain text", "% Warning: SP_PRINT: careful",
                                                          "% Warning: user call"}));
}

// Fake operator entries: record the order of the operands.
std::string last_operation;
c_data* fake_add(c_machine&, c_data& left, c_data& right, c_data& result, int32_t no_overload) {
    result.set_long(left.value.i4 + right.value.i4);
    last_operation = "add" + std::to_string(no_overload);
    return &result;
}
c_data* fake_matrix(c_machine&, c_data& a, c_data& b, c_data& result, int32_t) {
    const int32_t av = a.value.i4, bv = b.value.i4;
    result.set_long(av * 10 + bv);
    last_operation = "matrix";
    return &result;
}

TEST_F(ArithWarnings, CompoundAssignment) {
    machine_hooks.binary[0] = fake_add;
    machine_hooks.matrix_multiply = fake_matrix;
    c_data t, v;
    t.set_long(3);
    v.set_long(4);
    EXPECT_EQ(machine->compound_assign(0, t, v), &t);
    EXPECT_EQ(t.value.i4, 7);
    EXPECT_EQ(last_operation, "add0");
    // T #= V stores T # V, the product V ## T; T ##= V stores T ## V.
    t.set_long(1);
    v.set_long(2);
    machine->compound_assign(compound_matrix_left, t, v);
    EXPECT_EQ(t.value.i4, 21);
    t.set_long(1);
    machine->compound_assign(compound_matrix_right, t, v);
    EXPECT_EQ(t.value.i4, 12);
    // Codes outside the table give the right value and do nothing.
    t.set_long(5);
    EXPECT_EQ(machine->compound_assign(40, t, v), &v);
    EXPECT_EQ(t.value.i4, 5);
    // The other codes reach the operator entries themselves: T /= V.
    machine->compound_assign(3, t, v);
    EXPECT_EQ(t.type(), LONG);
    EXPECT_EQ(t.value.i4, 2);
}

TEST_F(ArithWarnings, SystemVariablesOfTheExecutor) {
    c_machine& m = *machine;
    c_data var, value;
    var.set_int(1);
    var.set_storage_kind(STORAGE_SYSVAR);
    var.flags |= c_data::FIXTYPE | c_data::FIXSIZE;
    const uint32_t top = var.flags & c_data::MISC_MASK;
    const struct { double in; int16_t stored; } excepts[] = {{5, 2}, {-1, 0}, {1, 1}, {2.9, 2}, {0, 0}};
    for (const auto& e : excepts) {
        value.set_double(e.in);
        m.assign_sysvar("!EXCEPT", value, var);
        EXPECT_EQ(var.type(), INT);
        EXPECT_EQ(var.value.i2, e.stored) << e.in;
        EXPECT_EQ(m.except_level, e.stored);
        EXPECT_EQ(var.flags & c_data::MISC_MASK, top);
        EXPECT_EQ(var.storage_kind(), uint32_t(STORAGE_SYSVAR));
    }
    value.set_string_cstr("1");
    m.assign_sysvar("!QUIET", value, var);
    EXPECT_EQ(var.type(), LONG);
    EXPECT_EQ(m.quiet, 1);

    const struct { int64_t in; int32_t type; } counters[] = {{12, LONG}, {-5, LONG}, {int64_t(1) << 40, LONG64}};
    for (const auto& c : counters) {
        value.set_long64(c.in);
        m.assign_sysvar("!C", value, var);
        EXPECT_EQ(var.type(), c.type);
        EXPECT_EQ(c.type == LONG ? int64_t(var.value.i4) : var.value.i8, c.in);
    }

    // !MAP warns and keeps its value; !NULL ignores the store.
    var.set_long(8);
    value.set_long(3);
    m.assign_sysvar("!MAP", value, var);
    EXPECT_EQ(var.value.i4, 8);
    EXPECT_EQ(captured_lines(), (std::vector<std::string>{"% Warning: !MAP: Mapping routines not implemented, ignorig."}));
    m.assign_sysvar("!NULL", value, var);
    EXPECT_EQ(var.value.i4, 8);
    var.undef();
    value.undef();
}

TEST_F(ArithWarnings, OtherSystemVariablesKeepTypeAndShape) {
    c_machine& m = *machine;
    c_data var, value;
    var.make_vector(FLOAT, 3, false);
    var.flags |= c_data::FIXSIZE;
    value.make_vector(LONG, 3, false);
    for (int i = 0; i < 3; ++i) static_cast<int32_t*>(value.address())[i] = 10 + i;
    m.assign_sysvar("!ORDER", value, var);
    ASSERT_EQ(var.type(), FLOAT);
    EXPECT_EQ(static_cast<float*>(var.address())[2], 12.0f);
    EXPECT_TRUE(var.flags & c_data::FIXSIZE);

    const struct { uint32_t extra_flags; int64_t n; int32_t code; } refused[] = {
        {0, 4, E_FIXSIZE}, {c_data::FIXVAL, 3, E_FIXVAL}};
    for (const auto& r : refused) {
        var.flags |= r.extra_flags;
        value.make_vector(LONG, r.n, false);
        try {
            m.assign_sysvar("!ORDER", value, var);
            ADD_FAILURE() << r.code;
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, r.code);
            EXPECT_EQ(e.cell, &var);
        }
    }
    // A scalar takes the value in its own type.
    c_data scalar;
    scalar.set_double(0.5);
    value.set_string_cstr("2.25");
    m.assign_sysvar("!DPI", value, scalar);
    EXPECT_EQ(scalar.type(), DOUBLE);
    EXPECT_EQ(scalar.value.f8, 2.25);
    value.undef();
    EXPECT_THROW(m.assign_sysvar("!DPI", value, scalar), c_error);
    var.undef();
    scalar.undef();
}

}  // namespace
}  // namespace tl::test
