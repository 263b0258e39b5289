/*
 * Checks how operators, truth tests, PRINT and HELP on objects are handed to overload methods. The
 * fixture replaces routine lookup and method calls with fakes: a name such as MYC::_OVERLOADMINUS
 * maps to a slot number, and a call is recorded and given a fixed result instead of being run. A
 * hook answers 0 when it has set the result and 1 when the plain operation is to go on. The fakes
 * find the running test through the global pointer of, so it must be set before a hook runs.
 */
#include "objects/overload_hooks.h"

#include "core/cell_hooks.h"
#include "exec/machine_test_util.h"
#include "io/free_format.h"
#include "objects/heap_test_util.h"
#include "ops/op_context.h"
#include "ops/op_ids.h"
#include "session/predefined_structs.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tl::test {
namespace {

// What the replaced hooks read and write during one test. Tests edit functions and generation to
// steer a lookup, then read calls, native and looked_up to see what was asked for.
struct overload_fakes {
    std::map<std::string, int32_t> functions, procedures;
    std::vector<std::string> looked_up;  // names tried on the search path, in order
    // New names get slots from 100 up, which keeps them apart from 0, the answer for a name that
    // is not found, and from the slots of 500 and above that the tests assign by hand.
    int32_t next_slot = 100;
    // Raising this makes the cached method slots stale.
    int64_t generation = 0;
    struct s_call {
        int32_t method;
        // These are the addresses of the operands as passed, so a test can tell that the method
        // got the operands themselves and not copies. right is null for a unary call.
        c_data *self, *left, *right;
    };
    std::vector<s_call> calls;
    std::vector<int32_t> native;  // slots the containers' native answers were asked for
};
// The replaced hooks are lambdas without captures, so this pointer is their only way to the
// fixture's data.
overload_fakes* of = nullptr;

std::map<std::string, int32_t>& table(int32_t kind) { return kind == 2 ? of->functions : of->procedures; }

struct OverloadHooks : MachineTest {
    overload_fakes fake;
    c_struct_registry registry{};
    std::unique_ptr<c_heap> heap;
    int64_t myc = -1, other = -1;

    void SetUp() override {
        MachineTest::SetUp();
        of = &fake;
        registry.init();
        install_struct_registry(&registry);
        install_struct_desc_hooks();
        // The built-in classes must be registered before define_class below asks for VUV_OBJECT as
        // a parent.
        define_builtin_classes(registry);
        machine_hooks.find_routine = [](c_session*, const char* n, int32_t kind) {
            auto it = table(kind).find(n);
            return it == table(kind).end() ? 0 : it->second;
        };
        machine_hooks.resolve_routine = [](c_session*, const char* n, int32_t, bool) {
            // Answering 0 for each name makes the search go on to its end, so looked_up receives
            // the full path.
            of->looked_up.push_back(n);
            return 0;
        };
        machine_hooks.routine_slot = [](c_session*, const char* n, int32_t kind) {
            // emplace leaves an existing name alone, so a name keeps its slot however often it is
            // asked for, and the counter moves only for a new one.
            auto [it, added] = table(kind).emplace(n, of->next_slot);
            if (added) ++of->next_slot;
            return it->second;
        };
        machine_hooks.routine_slot_checked = machine_hooks.routine_slot;
        machine_hooks.overload_generation = [](c_compiler*) { return of->generation; };
        heap = std::make_unique<c_heap>();
        install_heap(heap.get());
        machine->heap = heap.get();
        machine->init_overload_names();
        // The restore has to come before the two fakes below, or it would overwrite them with the
        // defaults.
        restore_heap_services();
        heap_services.call_function_3 = [](c_machine&, int32_t m, c_data& self, c_data& l, c_data& r, c_data& result) {
            of->calls.push_back({m, &self, &l, &r});
            // 42 marks a result from a binary method, -7 one from a unary method.
            result.set_long(42);
        };
        heap_services.call_function_1 = [](c_machine&, int32_t m, c_data& operand, c_data& result) {
            of->calls.push_back({m, &operand, &operand, nullptr});
            result.set_long(-7);
        };
        myc = define_class("MYC", class_index_by_name("VUV_OBJECT"));
        other = define_class("OTHER", class_index_by_name("VUV_OBJECT"));
        // Both classes overload minus, with different slots, so a test sees whose method ran. Only
        // MYC has the unary form.
        fake.functions["MYC::_OVERLOADMINUS"] = 500;
        fake.functions["OTHER::_OVERLOADMINUS"] = 600;
        fake.functions["MYC::_OVERLOADMINUSUNARY"] = 501;
    }
    void TearDown() override {
        // The cells were built from descriptors in the registry, so the heap goes first and the
        // registry after it.
        heap.reset();
        install_heap(nullptr);
        restore_heap_services();
        restore_op_hooks();
        restore_container_overloads();
        restore_print_hooks();
        registry.destroy();
        install_struct_registry(nullptr);
        restore_cell_hooks();
        of = nullptr;
        MachineTest::TearDown();
    }

    // Registers a class with its own LONG field V under a parent that must already exist, and
    // returns its index. The parent's first tag is copied ahead of V, then the parent is recorded
    // as inherited at position 0. publish comes last, when the descriptor is complete.
    int64_t define_class(const char* n, int64_t parent) {
        int64_t index = -1;
        c_struct_desc** slot = nullptr;
        c_struct_desc* d = registry.struct_slot(global_symbols->intern_cstr(n, true), index, slot);
        const c_struct_desc* p = registry.at(parent);
        d->add_named_tag(p->tag_name(0), p->tag_template(0));
        d->add_inherited(int32_t(parent), 0);
        c_data v;
        v.set_long(0);
        d->add_named_tag(global_symbols->intern_cstr("V", true), v);
        d->publish(slot);
        return index;
    }
    // Builds an object by hand: a new heap cell takes the class's struct, and value becomes a
    // reference to it. The tests undef such values before they end, while the heap still exists.
    void object(c_data& value, int64_t cls) {
        s_heap_handle h{};
        heap->new_object(h, 1);
        heap->cell(h.slot).set_struct(registry.at(cls));
        value.set_objref(h.slot, h.id);
    }
};

// The left operand is tried first; if it is no object, the right one supplies the method and
// becomes self. left and right keep their written order even then, so a method can tell 5 - o from
// o - 5.
TEST_F(OverloadHooks, BinaryOperands) {
    c_data o, o2, one, five, result;
    object(o, myc);
    object(o2, other);
    one.set_long(1);
    five.set_long(5);
    struct s_case {
        c_data *left, *right;
        int expected;
        int32_t method;
        c_data* self;
    };
    const s_case cases[] = {
        {&o, &one, 0, 500, &o},    // o - 1
        {&five, &o, 0, 500, &o},   // 5 - o: self is the right operand
        {&o, &o2, 0, 500, &o},     // both overload: the left one's method
        {&o2, &o, 0, 600, &o2},
        {&one, &five, 1, 0, nullptr},
    };
    for (const s_case& k : cases) {
        fake.calls.clear();
        result.undef();
        EXPECT_EQ(overload_hook_minus(*machine, *k.left, *k.right, result), k.expected);
        if (k.expected == 0) {
            ASSERT_EQ(fake.calls.size(), 1u);
            EXPECT_EQ(fake.calls[0].method, k.method);
            EXPECT_EQ(fake.calls[0].self, k.self);
            EXPECT_EQ(fake.calls[0].left, k.left);
            EXPECT_EQ(fake.calls[0].right, k.right);
            EXPECT_EQ(result.value.i4, 42);
        } else {
            EXPECT_TRUE(fake.calls.empty());
        }
    }
    // * finds only the root class's own method: the plain operator applies.
    fake.calls.clear();
    EXPECT_EQ(overload_hook_asterisk(*machine, o, one, result), 1);
    EXPECT_TRUE(fake.calls.empty());
    // Through the operator drivers' services, by operator id.
    install_overload_hooks();
    EXPECT_EQ(op_hooks.binary_overload(machine.get(), OPID_SUB, five, o, result), 0);
    EXPECT_EQ(op_hooks.binary_overload(machine.get(), OPID_MUL, o, one, result), 1);
    EXPECT_EQ(op_hooks.binary_overload(machine.get(), OPID_ADD, o, one, result), 1);  // no _OVERLOADPLUS
    // A null machine counts as no overload, so the plain operator applies even though MYC has a
    // minus method.
    EXPECT_EQ(op_hooks.binary_overload(nullptr, OPID_SUB, o, one, result), 1);
    EXPECT_EQ(op_hooks.unary_overload(machine.get(), OPID_NEG, o, result), 0);
    EXPECT_EQ(result.value.i4, -7);
    EXPECT_EQ(op_hooks.unary_overload(machine.get(), OPID_BIT_NOT, o, result), 1);
    o.undef();
    o2.undef();
    result.undef();
}

// The second numbers are indices into overload_name_table, so an entry added in its middle would
// shift those after it. SUB and NEG have separate slots, 18 and 20, because binary and unary minus
// are different methods. -1 means that there is no overload, as for ABS or the ids -1 and 99.
TEST_F(OverloadHooks, SlotsOfOperators) {
    const std::pair<int32_t, int32_t> cases[] = {
        {OPID_SUB, 18}, {OPID_MUL, 1}, {OPID_DIV, 32}, {OPID_MOD, 21}, {OPID_POW, 4}, {OPID_MIN, 15}, {OPID_MAX, 9},
        {OPID_GE, 8},   {OPID_GT, 10}, {OPID_LE, 14},  {OPID_LT, 16},  {OPID_BIT_AND, 0}, {OPID_BIT_OR, 24},
        {OPID_BIT_XOR, 34}, {OPID_NEG, 20}, {OPID_BIT_NOT, 23}, {OPID_ADD, 25}, {OPID_EQ, 7}, {OPID_NE, 22},
        {OPID_LOG_NOT, 33}, {OPID_ABS, -1}, {-1, -1}, {99, -1},
    };
    for (auto [op, slot] : cases) {
        EXPECT_EQ(overload_slot_of_operator(op), slot) << op;
        // -1 is no index into the table, so only real slots are looked up. Operator methods must
        // be of kind 2, functions, since they return a result.
        if (slot >= 0) {
            EXPECT_EQ(overload_name_table[slot].kind, 2);
        }
    }
}

// +, EQ, NE, ~, truth and PRINT: a class's own method is called, the root class's default leaves
// the plain operation (PRINT: the object itself), LIST's and HASH's built-ins go to the native
// answers.
TEST_F(OverloadHooks, OperatorsTheContainersAlsoAnswer) {
    // The slots follow the order of these names: PLUS gets 510, EQ 511 and so on to IMPLIEDPRINT
    // with 516. The method numbers in the cases below depend on it.
    const char* names[] = {"PLUS", "EQ", "NE", "TILDE", "ISTRUE", "PRINT", "IMPLIEDPRINT"};
    int32_t next = 510;
    for (const char* n : names) fake.functions[std::string("MYC::_OVERLOAD") + n] = next++;
    install_overload_hooks();
    container_overloads.binary = [](c_machine&, int32_t slot, c_data&, c_data&, c_data& result) {
        of->native.push_back(slot);
        // 99 and 98 differ from the methods' 42 and -7, so the value alone tells who gave the
        // answer.
        result.set_long(99);
        return 0;
    };
    container_overloads.unary = [](c_machine&, int32_t slot, c_data&, c_data& result) {
        of->native.push_back(slot);
        result.set_long(98);
        return 0;
    };
    container_overloads.implied_print = [](c_machine&, c_data&, c_data&, c_data&, int32_t) {
        of->native.push_back(OVERLOAD_IMPLIED_PRINT);
        // The hook has to pass this 1 on, although the native side was asked; the last case below
        // checks both.
        return 1;  // not of its kind
    };
    c_data o, o2, items, table, one, name, result;
    object(o, myc);
    object(o2, other);
    object(items, class_index_by_name("LIST"));
    // This local hides the helper table() for the rest of the test.
    object(table, class_index_by_name("ORDEREDHASH"));
    one.set_long(1);
    using run_fn = std::function<int(c_data&)>;
    c_machine* m = machine.get();
    auto binary = [m](int32_t op, c_data& l, c_data& r) {
        // The inner lambda runs after this call has returned. It refers to the operands
        // themselves, which are locals of the test and outlive the cases, and copies the machine
        // pointer and the operator id.
        return run_fn([m, op, &l, &r](c_data& out) { return op_hooks.binary_overload(m, op, l, r, out); });
    };
    auto tilde = [m](c_data& x) {
        return run_fn([m, &x](c_data& out) { return op_hooks.unary_overload(m, OPID_LOG_NOT, x, out); });
    };
    auto truth = [](c_data& x) { return run_fn([&x](c_data& out) { return cell_hooks.overload_istrue(x, out); }); };
    auto print = [](c_data& x) { return run_fn([&x](c_data& out) { return print_hooks.print(x, out); }); };
    auto implied = [&name](c_data& x) {
        return run_fn([&x, &name](c_data& out) { return print_hooks.implied_print(x, name, out, 0); });
    };
    struct s_case {
        const char* what;
        run_fn run;
        int expected;
        int32_t method;  // the method called, 0 for none
        c_data* self;
        int32_t native;  // the native slot asked, -1 for none
        int32_t value;   // the result's LONG value when a method or native answer gave it
    };
    // In 1 + o the right operand decides because 1 is no object; in o2 + o the left one is an
    // object, and its default settles the matter without a look at o. In list + o the native
    // answer, slot 25, comes before MYC's own method. list - 1 has neither, so the plain operator
    // goes on.
    const s_case cases[] = {
        {"o + 1", binary(OPID_ADD, o, one), 0, 510, &o, -1, 42},
        {"1 + o", binary(OPID_ADD, one, o), 0, 510, &o, -1, 42},
        {"o2 + o", binary(OPID_ADD, o2, o), 1, 0, nullptr, -1, 0},  // the left operand has the default
        {"o eq 1", binary(OPID_EQ, o, one), 0, 511, &o, -1, 42},
        {"o2 eq 1", binary(OPID_EQ, o2, one), 1, 0, nullptr, -1, 0},
        {"1 ne o", binary(OPID_NE, one, o), 0, 512, &o, -1, 42},
        {"list + o", binary(OPID_ADD, items, o), 0, 0, nullptr, 25, 99},
        {"table eq 1", binary(OPID_EQ, table, one), 0, 0, nullptr, 7, 99},
        {"list - 1", binary(OPID_SUB, items, one), 1, 0, nullptr, -1, 0},
        {"~o", tilde(o), 0, 513, &o, -1, -7},
        {"~o2", tilde(o2), 1, 0, nullptr, -1, 0},
        {"~list", tilde(items), 0, 0, nullptr, 33, 98},
        {"truth o", truth(o), 0, 514, &o, -1, -7},
        {"truth o2", truth(o2), 1, 0, nullptr, -1, 0},
        {"truth table", truth(table), 0, 0, nullptr, 13, 98},
        {"print o", print(o), 0, 515, &o, -1, -7},
        {"print list", print(items), 0, 0, nullptr, 30, 98},
        {"print 1", print(one), 1, 0, nullptr, -1, 0},
        {"implied o2", implied(o2), 1, 0, nullptr, -1, 0},
        {"implied list", implied(items), 1, 0, nullptr, 12, 0},
    };
    for (const s_case& k : cases) {
        SCOPED_TRACE(k.what);
        fake.calls.clear();
        fake.native.clear();
        result.undef();
        EXPECT_EQ(k.run(result), k.expected);
        if (k.method) {
            ASSERT_EQ(fake.calls.size(), 1u);
            EXPECT_EQ(fake.calls[0].method, k.method);
            EXPECT_EQ(fake.calls[0].self, k.self);
        } else {
            EXPECT_TRUE(fake.calls.empty());
        }
        // The native side must have been asked exactly once, with this slot, or not at all.
        EXPECT_EQ(fake.native, k.native < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{k.native});
        // After a 1 the plain operation would supply the value, so result is not examined.
        if (k.expected == 0) {
            EXPECT_EQ(result.type(), LONG);
            EXPECT_EQ(result.value.i4, k.value);
        }
    }
    // PRINT through the root class's default answers with the object itself.
    fake.calls.clear();
    result.undef();
    // Unlike the plain LONG in the cases, which gives 1, an object has an answer of its own here:
    // a reference to itself.
    EXPECT_EQ(print_hooks.print(o2, result), 0);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(result.type(), OBJREF);
    EXPECT_EQ(result.value.handle.id, o2.value.handle.id);
    // Only live objects are offered to the writers' hooks.
    EXPECT_TRUE(print_hooks.live_object(o.value.handle));
    // The id has to match as well as the slot, so a handle left over from an earlier user of the
    // slot does not pass for a live object.
    EXPECT_FALSE(print_hooks.live_object(s_heap_handle{o.value.handle.slot, o.value.handle.id + 1}));
    // The truth test takes the method's answer under the nonzero rule.
    heap_services.call_function_1 = [](c_machine&, int32_t, c_data&, c_data& r) { r.set_long(2); };
    EXPECT_FALSE(o.is_false(c_data::TRUTH_OVERLOAD));
    heap_services.call_function_1 = [](c_machine&, int32_t, c_data&, c_data& r) { r.set_long(0); };
    EXPECT_TRUE(o.is_false(c_data::TRUTH_OVERLOAD));
    // The fake still returns 0, so a true object here proves that the method was not asked. o2
    // stays true even with overloading on, because its class has only the default.
    EXPECT_FALSE(o.is_false(0));  // without overloading: a live object is true
    EXPECT_FALSE(o2.is_false(c_data::TRUTH_OVERLOAD));
    for (c_data* c : {&o, &o2, &items, &table, &result}) c->undef();
}

// HELP: LIST's and HASH's built-in method goes to the native description, the root class's default
// leaves the plain text.
TEST_F(OverloadHooks, HelpDescriptions) {
    install_overload_hooks();
    container_overloads.help = [](c_machine&, c_data&, c_data&, c_data& result) {
        of->native.push_back(OVERLOAD_HELP);
        result.set_long(97);
        return 0;
    };
    c_data o2, items, table, name, result;
    object(o2, other);
    object(items, class_index_by_name("LIST"));
    object(table, class_index_by_name("DICTIONARY"));
    name.set_string_cstr("X");
    // OTHER has no help method of its own, so the hook answers 1 without asking the native side.
    EXPECT_EQ(overload_hook_help(*machine, o2, name, result), 1);
    EXPECT_TRUE(fake.native.empty());
    for (c_data* c : {&items, &table}) {
        fake.native.clear();
        result.undef();
        EXPECT_EQ(overload_hook_help(*machine, *c, name, result), 0);
        EXPECT_EQ(fake.native, std::vector<int32_t>{OVERLOAD_HELP});
        EXPECT_EQ(result.value.i4, 97);
    }
    EXPECT_TRUE(fake.calls.empty());
    for (c_data* c : {&o2, &items, &table, &name, &result}) c->undef();
}

// The slot found by the first call is cached, so changing the table alone has no effect and the
// second call still runs 500. Raising generation drops the cached slot, and the third call finds
// 700.
TEST_F(OverloadHooks, RecompiledMethodTakesEffect) {
    c_data o, one, result;
    object(o, myc);
    one.set_long(1);
    EXPECT_EQ(overload_hook_minus(*machine, o, one, result), 0);
    fake.functions["MYC::_OVERLOADMINUS"] = 700;
    EXPECT_EQ(overload_hook_minus(*machine, o, one, result), 0);
    EXPECT_EQ(fake.calls.back().method, 500);  // cached until an overload method is compiled
    ++fake.generation;
    EXPECT_EQ(overload_hook_minus(*machine, o, one, result), 0);
    EXPECT_EQ(fake.calls.back().method, 700);
    o.undef();
    result.undef();
}

TEST_F(OverloadHooks, MethodSearchOrder) {
    auto define = [&](const char* n, std::vector<int64_t> parents) {
        int64_t index = -1;
        c_struct_desc** slot = nullptr;
        c_struct_desc* d = registry.struct_slot(global_symbols->intern_cstr(n, true), index, slot);
        c_data v;
        v.set_long(0);
        // The tag is named after the class, such as C_F or A_F, so classes that are inherited
        // together do not share a tag name.
        d->add_named_tag(global_symbols->intern_cstr((std::string(n) + "_F").c_str(), true), v);
        for (int64_t p : parents) d->add_inherited(int32_t(p), 0);
        d->publish(slot);
        return index;
    };
    // Parents are given by index, so they must exist first. The declarators are initialised from
    // left to right, which makes c ready for A, and a and b ready for D.
    const int64_t c = define("C", {}), a = define("A", {c}), b = define("B", {}), d = define("D", {a, b});
    fake.looked_up.clear();
    int32_t inherited = 0;
    EXPECT_EQ(machine->find_method(int32_t(d), global_symbols->intern_cstr("PING", true), 1, inherited, true), 0);
    // The search goes depth first: D, its first parent A, A's parent C, and only then D's second
    // parent B. A search level by level would try B before C.
    EXPECT_EQ(fake.looked_up, (std::vector<std::string>{"D::PING", "A::PING", "C::PING", "B::PING"}));
}

}  // namespace
}  // namespace tl::test
