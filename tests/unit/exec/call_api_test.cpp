// Calls from native code: pooled call units running compiled routines, failures that end at the
// call unit, nesting, recompilation, and the property calls' method search.
#include "compiled_main_test.h"

#include "core/struct_desc.h"
#include "exec/call_api.h"
#include "exec/machine_run.h"

#include <map>
#include <string>
#include <vector>

namespace tl::test {
namespace {

struct CallApi : CompiledMainTest {
    void TearDown() override {
        machine->reset_to_main();
        machine.reset();  // its pooled units go before the routines they call
        CompiledMainTest::TearDown();
    }
    int32_t routine(const char* source, const char* upper, int32_t kind) {
        EXPECT_NE(code->routine(source, upper, kind), nullptr) << source;
        return compile_standin::add_user(upper, kind);
    }
};

TEST_F(CallApi, PooledCallsRunTheRoutine) {
    const int32_t setit = routine("pro setit, x\n  x = 5\nend\n", "SETIT", routine_kind_procedure);
    const int32_t twice = routine("function twice, x\n  return, x * 2\nend\n", "TWICE", routine_kind_function);
    c_data cell, result;
    machine->call_procedure_1(setit, cell);
    EXPECT_EQ(cell.type(), INT);
    EXPECT_EQ(cell.value.i2, 5);
    cell.set_long(21);
    machine->call_function_1(twice, cell, result);
    EXPECT_EQ(result.type(), LONG);
    EXPECT_EQ(result.value.i4, 42);
    c_data* values[] = {&cell};
    machine->call_function(twice, 1, values, result);
    EXPECT_EQ(result.value.i4, 42);
    EXPECT_EQ(machine->frame, machine->frames);
    for (int64_t depth : machine->pool_positions) EXPECT_EQ(depth, -1);
    EXPECT_TRUE(captured_lines().empty());

    // Compiled again: the next call runs the new code.
    routine("function twice, x\n  return, x * 3\nend\n", "TWICE", routine_kind_function);
    machine->call_function_1(twice, cell, result);
    EXPECT_EQ(result.value.i4, 63);
    cell.undef();
    result.undef();
}

TEST_F(CallApi, FailingCalleeReportsWithoutTraceback) {
    const int32_t bad = routine("pro bad, x\n  x = 1\n  x = y\nend\n", "BAD", routine_kind_procedure);
    c_data cell;
    machine->call_procedure_1(bad, cell);
    EXPECT_EQ(captured_lines(), std::vector<std::string>{"% Error: undefined variable: Y"});
    EXPECT_EQ(machine->frame, machine->frames);
    EXPECT_EQ(machine->pool_positions[POOL_PROCEDURE_1], -1);
    // The callee ran up to the failure.
    EXPECT_EQ(cell.value.i2, 1);
    cell.undef();
}

// A built-in function that calls a routine again while its own call unit runs.
int32_t inner_index = 0;
void sf_again(c_arg& a) { a.machine->call_function_1(inner_index, *a.args[0], *a.result); }

TEST_F(CallApi, NestedCallsGetUnitsOfTheirOwn) {
    inner_index = routine("function twice, x\n  return, x * 2\nend\n", "TWICE", routine_kind_function);
    c_syscall again;
    again.name = name("AGAIN");
    again.implementation = sf_again;
    again.call_kind = routine_kind_function;
    again.min_args = 1;
    again.max_args = 1;
    const int32_t slot = compile_standin::add_builtin("AGAIN", routine_kind_function, 1, 1);
    compile_standin::set_system_routine(slot, routine_kind_function, &again);
    const int32_t outer = routine("function outer, x\n  return, again(x) + 1\nend\n", "OUTER", routine_kind_function);
    c_data cell, result;
    cell.set_long(4);
    machine->call_function_1(outer, cell, result);
    EXPECT_EQ(result.value.i4, 9);
    EXPECT_EQ(machine->call_caches[POOL_FUNCTION_1].size, 2u);
    EXPECT_EQ(machine->pool_positions[POOL_FUNCTION_1], -1);
    EXPECT_TRUE(captured_lines().empty()) << (captured_lines().empty() ? "" : captured_lines()[0]);
    cell.undef();
    result.undef();
}

// Built-ins called by their table index, as user routines are.
void sf_plus_one(c_arg& a) { a.result->set_long(a.args[0]->value.i4 + 1); }
int32_t last_procedure_value = 0;
void sp_keep(c_arg& a) { last_procedure_value = a.args[0]->value.i4 + a.args[1]->value.i4; }

TEST_F(CallApi, BuiltInsByTheirIndex) {
    c_syscall plus_one;
    plus_one.name = name("PLUS_ONE");
    plus_one.implementation = sf_plus_one;
    plus_one.call_kind = routine_kind_function;
    plus_one.min_args = plus_one.max_args = 1;
    const int32_t f = compile_standin::add_builtin("PLUS_ONE", routine_kind_function, 1, 1);
    compile_standin::set_system_routine(f, routine_kind_function, &plus_one);
    c_syscall keep;
    keep.name = name("KEEP");
    keep.implementation = sp_keep;
    keep.call_kind = routine_kind_procedure;
    keep.min_args = keep.max_args = 2;
    const int32_t p = compile_standin::add_builtin("KEEP", routine_kind_procedure, 2, 2);
    compile_standin::set_system_routine(p, routine_kind_procedure, &keep);

    c_data a, b, c, result;
    a.set_long(1);
    b.set_long(10);
    c.set_long(100);
    machine->call_function_1(f, a, result);
    EXPECT_EQ(result.value.i4, 2);
    // Every pooled form, twice: the unit made for the built-in is kept and used again.
    for (int round = 0; round < 2; ++round) {
        c_data* values[] = {&b};
        machine->call_function(f, 1, values, result);
        EXPECT_EQ(result.value.i4, 11);
        machine->call_function_1(f, c, result);
        EXPECT_EQ(result.value.i4, 101);
        c_data* pair[] = {&a, &b};
        machine->call_procedure(p, 2, pair);
        EXPECT_EQ(last_procedure_value, 11);
    }
    EXPECT_EQ(machine->frame, machine->frames);
    for (int64_t depth : machine->pool_positions) EXPECT_EQ(depth, -1);
    EXPECT_TRUE(captured_lines().empty()) << (captured_lines().empty() ? "" : captured_lines()[0]);
    result.undef();
}

TEST_F(CallApi, MethodProcedureOnAUnitOfItsOwn) {
    const int32_t both = routine("pro both, a, b\n  a = 1 & b = 2\nend\n", "BOTH", routine_kind_procedure);
    c_data self, other;
    c_data* values[] = {&other};
    machine->call_method_procedure(both, self, 1, values);
    EXPECT_EQ(self.value.i2, 1);
    EXPECT_EQ(other.value.i2, 2);
    EXPECT_EQ(machine->frame, machine->frames);
    self.undef();
    other.undef();
}

// ---- the property calls' method search -----------------------------------------------------------

c_struct_desc* plain_class = nullptr;
c_struct_desc* class_of(c_heap*, s_heap_handle h) { return h.slot == 3 ? plain_class : nullptr; }

struct PropertyCalls : MachineTest {
    c_struct_registry registry{};
    void SetUp() override {
        MachineTest::SetUp();
        registry.init();
        install_struct_registry(&registry);
        install_struct_desc_hooks();
        int64_t index = -1;
        c_struct_desc** slot = nullptr;
        plain_class = registry.struct_slot(name("PLAIN"), index, slot);
        c_data v;
        v.set_long(0);
        plain_class->add_named_tag(name("PLAIN_TAG"), v);
        v.release();
        plain_class->publish(slot);
        machine_hooks.object_class = class_of;
    }
    void TearDown() override {
        registry.destroy();
        install_struct_registry(nullptr);
        restore_cell_hooks();
        plain_class = nullptr;
        MachineTest::TearDown();
    }
};

TEST_F(PropertyCalls, MissingMethodNamesClassAndMethod) {
    c_data object, result;
    object.value.handle = {3, 1};
    object.flags = c_data::FLAGS_OBJREF & ~c_data::DTOR;
    std::string text;
    try {
        machine->get_property(object, "COLOR", result);
    } catch (const c_error& e) {
        text = error_message_text(e, "");
    }
    EXPECT_EQ(text, "can not resolve: PLAIN::GETPROPERTY");
    try {
        machine->set_property(object, "COLOR", result);
    } catch (const c_error& e) {
        text = error_message_text(e, "");
    }
    EXPECT_EQ(text, "can not resolve: PLAIN::SETPROPERTY");
    for (int64_t depth : machine->pool_positions) EXPECT_EQ(depth, -1);
}

}  // namespace
}  // namespace tl::test
