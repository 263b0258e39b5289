// Engine call services beyond the plain pooled calls: the widget pools, CLEANUP and FOREACH
// calls, bracket overloads with their ISRANGE and range arrays, forwarded calls.
#include "compiled_main_test.h"

#include "convert/cell_access.h"
#include "exec/call_api.h"
#include "exec/machine_run.h"

#include <string>
#include <vector>

namespace tl::test {
namespace {

// Routines are compiled from source and called directly through the engine's services, without a
// command around them. Each test ends by checking that nothing of a call remains active.
struct CallServices : CompiledMainTest {
    void TearDown() override {
        machine->reset_to_main();
        machine.reset();  // its pooled units go before the routines they call
        CompiledMainTest::TearDown();
    }
    // Compiles the source and registers the routine; the services take the returned number, not
    // the module. The name must be given in upper case as it is stored.
    int32_t routine(const char* source, const char* upper, int32_t kind) {
        EXPECT_NE(code->routine(source, upper, kind), nullptr) << source;
        return compile_standin::add_user(upper, kind);
    }
    // A position of -1 means that no unit of the pool is in use. Failed calls have to bring the
    // pools back to this state too.
    void expect_pools_idle() {
        for (int64_t depth : machine->pool_positions) EXPECT_EQ(depth, -1);
        EXPECT_EQ(machine->callback_depth, 0);
        EXPECT_EQ(machine->frame, machine->frames);
    }
};

// The routines do arithmetic with the id and hand it back, so the LONG type of the outcome shows
// how the id was passed: 41 + 1 = 42 through the second parameter, 7 * 10 = 70 as a function
// result.
TEST_F(CallServices, WidgetCallsPassTheIdAsLong) {
    const int32_t kill = routine("pro kill, id\n  x = id\nend\n", "KILL", routine_kind_procedure);
    const int32_t setv = routine("pro setv, id, v\n  v = id + 1\nend\n", "SETV", routine_kind_procedure);
    const int32_t getv = routine("function getv, id\n  return, id * 10\nend\n", "GETV", routine_kind_function);
    c_data value, result;
    call_procedure_long_value(*machine, setv, 41, value);
    EXPECT_EQ(value.type(), LONG);
    EXPECT_EQ(value.value.i4, 42);
    call_function_long(*machine, getv, 7, result);
    EXPECT_EQ(result.type(), LONG);
    EXPECT_EQ(result.value.i4, 70);
    // The same routine again reuses its unit; another routine rebuilds it.
    call_function_long(*machine, getv, 8, result);
    EXPECT_EQ(result.value.i4, 80);
    // Callback pools are numbered after the ordinary unit pools, so that count is subtracted to
    // get the array index. The size is still 1 after two calls.
    EXPECT_EQ(machine->callback_pools[uint32_t(POOL_GET_VALUE) - uint32_t(POOL_UNIT_COUNT)].size, 1u);
    call_procedure_long(*machine, kill, 3);
    expect_pools_idle();
    value.undef();
    result.undef();
}

// The error is written as a line and the service returns normally; no exception reaches the
// caller.
TEST_F(CallServices, FailingWidgetCallReturnsToItsCaller) {
    const int32_t bad = routine("function bad, id\n  return, nothing_here\nend\n", "BAD", routine_kind_function);
    c_data result;
    call_function_long(*machine, bad, 1, result);
    ASSERT_EQ(captured_lines().size(), 1u);
    EXPECT_EQ(captured_lines()[0], "% Error: undefined variable: NOTHING_HERE");
    expect_pools_idle();
    result.undef();
}

// step advances the key itself: 0 becomes 1 with value 2, then 2 with value 4, and at 3 it returns
// false. The value 6 of that last step is therefore not collected. The key needs a value before
// the first call because step adds to it.
TEST_F(CallServices, ForeachAndCleanupCalls) {
    const int32_t next = routine("function step, self, v, k\n  k = k + 1\n  v = k * 2\n  return, k lt 3\nend\n", "STEP",
                                 routine_kind_function);
    const int32_t cleanup = routine("pro done, self\n  self = 99\nend\n", "DONE", routine_kind_procedure);
    c_data object, value, key;
    key.set_long(0);
    std::vector<int32_t> seen;
    while (call_overload_foreach(*machine, next, object, value, key)) seen.push_back(value.value.i4);
    EXPECT_EQ(seen, (std::vector<int32_t>{2, 4}));
    call_cleanup(*machine, cleanup, object);
    // The cleanup routine assigns to its self parameter, and the change is visible here because
    // the cell is passed by reference. A plain 99 is an INT, hence i2.
    EXPECT_EQ(object.value.i2, 99);
    expect_pools_idle();
    object.undef();
    value.undef();
    key.undef();
}

// Flattens a cell to integers for comparison: an undefined cell gives an empty list and a scalar
// gives one element.
std::vector<int64_t> elements(c_data& cell) {
    std::vector<int64_t> out;
    if (!cell.is_defined()) return out;
    const int64_t n = cell.n_elements();
    for (int64_t k = 0; k < n; ++k) {
        c_data e;
        if (cell.is_array())
            get_element(cell, k, e);
        else
            e.assign(cell);
        out.push_back(to_i8(e));
        e.undef();
    }
    return out;
}

// The returned array is the ISRANGE flags followed by each subscript, with -7 as separator. For
// "a[2:*]" that is 1, then 2, -1, 1: a missing end becomes -1 and a missing stride 1. A missing
// start becomes 0, and a plain subscript arrives unchanged with flag 0.
TEST_F(CallServices, BracketSubscriptsBecomeRangeArrays) {
    const int32_t right = routine("function rs, self, isrange, a\n  return, [isrange, -7, a]\nend\n", "RS",
                                  routine_kind_function);
    const int32_t right2 = routine("function rs2, self, isrange, a, b\n  return, [isrange, -7, a, -7, b]\nend\n",
                                   "RS2", routine_kind_function);
    c_data object, i, j, result;
    i.set_long(2);
    j.set_long(5);
    struct s_case {
        const char* text;
        std::vector<s_bracket_subscript> subs;
        std::vector<int64_t> expected;
    };
    const std::vector<s_case> cases = {
        {"a[2:*]", {{2, &i, nullptr, nullptr}}, {1, -7, 2, -1, 1}},
        {"a[*]", {{0, nullptr, nullptr, nullptr}}, {1, -7, 0, -1, 1}},
        {"a[2:5]", {{3, &i, &j, nullptr}}, {1, -7, 2, 5, 1}},
        {"a[2:*:5]", {{4, &i, nullptr, &j}}, {1, -7, 2, -1, 5}},
        {"a[2, 5]", {{1, &i, nullptr, nullptr}, {1, &j, nullptr, nullptr}}, {0, 0, -7, 2, -7, 5}},
    };
    for (const s_case& c : cases) {
        call_overload_brackets(*machine, c.subs.size() == 1 ? right : right2, true, object, uint32_t(c.subs.size()),
                               c.subs.data(), result);
        EXPECT_EQ(elements(result), c.expected) << c.text;
    }
    EXPECT_TRUE(captured_lines().empty()) << (captured_lines().empty() ? "" : captured_lines()[0]);
    std::vector<s_bracket_subscript> nine(9, s_bracket_subscript{1, &i, nullptr, nullptr});
    // Nine subscripts are refused with an exception, unlike errors inside a called routine, and
    // the pools must be idle after that as well.
    EXPECT_THROW(call_overload_brackets(*machine, right, true, object, 9, nine.data(), result), c_error);
    expect_pools_idle();
    object.undef();
    i.undef();
    j.undef();
    result.undef();
}

// The routine reports through its value parameter: ISRANGE is 0 for a plain subscript, so 0 * 10 +
// 4 gives 4.
TEST_F(CallServices, BracketStoreGetsTheValueAndAViewOfSelf) {
    const int32_t plain = routine("pro ls2, self, view, value, isrange, a\n  value = isrange[0] * 10 + a\nend\n", "LS2",
                                  routine_kind_procedure);
    c_data object, i, value;
    object.value.handle = {0, 0};
    // The reference is put together by hand with the DTOR bit left out, and the test drops it with
    // forget() instead of undef().
    object.flags = c_data::FLAGS_OBJREF & ~c_data::DTOR;
    i.set_long(4);
    const s_bracket_subscript sub{1, &i, nullptr, nullptr};
    call_overload_brackets(*machine, plain, false, object, 1, &sub, value);
    EXPECT_EQ(elements(value), std::vector<int64_t>{4});
    // The view is gone and the object cell untouched.
    EXPECT_EQ(object.type(), OBJREF);
    expect_pools_idle();
    object.forget();
    i.undef();
    value.undef();
}

// The digits show the order of the parameters: 1 * 100 + 2 * 10 + 3 = 123. For a method the name
// comes between the object and the positional arguments, so "FOO" + 'X' gives "FOOX".
TEST_F(CallServices, ForwardedCallsPassTheObjectFirst) {
    const int32_t over = routine("function over, self, a, b\n  return, self * 100 + a * 10 + b\nend\n", "OVER",
                                 routine_kind_function);
    const int32_t method = routine("function meth, self, name, a, b\n  return, name + 'X'\nend\n", "METH",
                                   routine_kind_function);
    c_data object, a, b, result;
    object.set_long(1);
    a.set_long(2);
    b.set_long(3);
    // Only pointers go into the argument record, so this array and the cells a, b and result must
    // outlive both calls.
    c_data* positional[] = {&a, &b};
    s_forwarded_args args;
    args.positional = positional;
    args.npos = 2;
    args.result = &result;
    call_overload_function(*machine, over, object, args);
    EXPECT_EQ(elements(result), std::vector<int64_t>{123});
    call_overload_method(*machine, method, object, "FOO", args);
    ASSERT_EQ(result.type(), STRING);
    EXPECT_STREQ(result.string_object()->text(), "FOOX");
    expect_pools_idle();
    object.undef();
    a.undef();
    b.undef();
    result.undef();
}

}  // namespace
}  // namespace tl::test
