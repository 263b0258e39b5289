// Object creation and destruction and the structure constructors, run as hand-built code in
// both loops. Calls of INIT and CLEANUP methods need real routines; the language tests run them.
#include "link_test_util.h"

#include "compiler/instr_desc.h"
#include "convert/cell_access.h"
#include "convert/struct_tags.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/type_table.h"
#include "exec/object_instructions.h"
#include "exec/run_loop.h"
#include "objects/heap.h"

#include <functional>
#include <string>
#include <vector>

namespace tl::test {
namespace {

// Names the two instruction loops that run() can choose: LOOP_WITH_CELLS runs exec_loop_direct,
// LOOP_WITH_SEGMENTS runs exec_loop_segmented. Both must give the same cells and error codes, so
// the tests walk both_loops with one set of expectations.
enum e_loop { LOOP_WITH_CELLS, LOOP_WITH_SEGMENTS };
constexpr e_loop both_loops[] = {LOOP_WITH_CELLS, LOOP_WITH_SEGMENTS};

code_unit lit(uint32_t k) { return operand_unit(SEG_LITERALS, k); }
code_unit tmp(uint32_t k) { return operand_unit(SEG_TEMPS, k); }
code_unit var(uint32_t k) { return operand_unit(SEG_VARIABLES, k); }
// Segment 0 with index 0 stands for an absent operand: the value of an INHERITS item, or a
// creation without a class.
code_unit none() { return operand_unit(0, 0); }
// Packs a 32-bit word and an interned name into one unit. The word's meaning depends on the
// instruction: a structure item keeps the tag's sorted position there, OP_RAISE its error code.
code_unit name_unit(const char* interned, uint32_t word0 = 0) {
    code_unit u{};
    u.set_i32(0, int32_t(word0));
    u.set_name(interned);
    return u;
}

// One item of a structure constructor: kind, name (a sorted position for anonymous tags), value.
struct s_item {
    // Also used as a bit number in emit_struct, so it must stay below 32. The tests use 0 for a
    // value matched by position, 1 for INHERITS and 2 for a named tag.
    int32_t kind;
    const char* name;
    code_unit value;
    // Position of the tag when the names are sorted, counted from 0: for tags written B, A it is 1
    // for B and 0 for A. The order of the items themselves remains the tag order of the structure.
    uint32_t sorted = 0;
};

// A test fills literals, temporaries and variables, emits instructions into unit_, calls run() and
// then inspects the cells, the heap and the registry. Linking and running change both the code and
// the cells, so each pass through a loop starts from fresh() or reset_registry(). The first keeps
// definitions from the earlier pass, the second drops them.
class ObjectInstructions : public LinkTest {
public:
    c_struct_registry registry{};
    c_heap heap;
    std::unique_ptr<linked_unit> unit_;
    // Text of the error caught by the latest run(); empty when that run succeeded.
    std::string message_;

    // The base fixture goes first because it supplies the machine that the heap is attached to.
    // The unit is made last, once registry and heap are installed.
    void SetUp() override {
        LinkTest::SetUp();
        registry.init();
        install_struct_registry(&registry);
        install_struct_desc_hooks();
        install_heap(&heap);
        machine->heap = &heap;
        fresh();
    }
    // Order matters here. The unit's cells and the scratch cell may hold structures and object
    // references, so they are released while heap and registry still stand. The heap is emptied
    // next, since its objects are instances of registered classes, and only then are the
    // definitions destroyed.
    void TearDown() override {
        unit_.reset();
        machine->scratch2[2].undef();
        machine->heap = nullptr;
        heap.reset(0);
        install_heap(nullptr);
        registry.destroy();
        install_struct_registry(nullptr);
        LinkTest::TearDown();
    }

    // Replaces code and cells together but leaves registry and heap alone. That is why tests that
    // use it look a class up before defining it: on the second pass the definition is already
    // there. The sizes must cover temporary 5 and variable 3, the highest ones the tests name.
    void fresh() {
        unit_ = std::make_unique<linked_unit>(UNIT_MODULE, 4, 6, 1, 4);
        for (uint32_t i = 0; i < 4; ++i) unit_->cells[i].set_storage_kind(STORAGE_LITERAL);
    }
    // Values go before the definitions they use.
    void reset_registry() {
        unit_.reset();
        registry.destroy();
        registry.init();
        // The new unit meets an empty registry, so the first constructor that a test runs really
        // defines its structure instead of being checked against one from an earlier pass.
        fresh();
    }
    c_data& literal(uint32_t k) { return unit_->cells[k]; }
    c_data& temp(uint32_t k) { return *unit_->temp(k); }
    c_data& variable(uint32_t k) { return *unit_->var(k); }
    // Returns the position of the instruction in unit_->code, which lets a test look at its
    // operand units after a run.
    int64_t emit(uint32_t op, std::vector<code_unit> rest) { return unit_->emit(op, std::move(rest)); }

    // Operand order is name, mask of the item kinds, number of item units, three units per item,
    // result. For {INHERITS BASE, C: value} the kinds 1 and 2 give the mask 2 + 4 = 6 and the
    // count 3 * 2 = 6; three values without names give the mask 1 and the count 9.
    int64_t emit_struct(uint32_t op, const char* name, const std::vector<s_item>& items, code_unit result) {
        uint32_t kinds = 0;
        for (const s_item& i : items) kinds |= 1u << i.kind;
        // An anonymous structure has no name, and a zero unit keeps its place so that the later
        // operands do not shift.
        std::vector<code_unit> rest{name ? name_unit(name) : int_unit(0), int_unit(0, int32_t(kinds)),
                                    int_unit(int32_t(3 * items.size()))};
        for (const s_item& i : items) {
            rest.push_back(int_unit(i.kind));
            rest.push_back(name_unit(i.name, i.sorted));
            rest.push_back(i.value);
        }
        rest.push_back(result);
        return emit(op, rest);
    }
    // The call between a creation or destruction instruction and its finishing one: one
    // positional argument (w) and, for a function, the result.
    void emit_call(bool function, code_unit w, code_unit result) {
        std::vector<code_unit> rest{int_unit(0), int_unit(call_layout::count_word(1, 0)), int_unit(1, 0), w,
                                    int_unit(0)};
        // Only the function form has a result operand; for a procedure the result argument is
        // ignored, so callers pass an empty unit.
        if (function) rest.push_back(result);
        emit(function ? OP_USERFUNC : OP_USERPRO, rest);
    }
    // NEW_OBJECT_NAMED (or NEW_OBJECT on a name operand) and NEW_FINISH into variable 0.
    void emit_creation(code_unit class_operand, bool named, const char* class_name = nullptr) {
        // Temporary 0 carries the new object across the call to NEW_FINISH, temporary 1 is the
        // call's argument and temporary 2 its result. With named set the class comes from
        // class_name and class_operand is not used.
        emit(named ? OP_NEW_OBJECT_NAMED : OP_NEW_OBJECT,
             {named ? name_unit(class_name) : class_operand, tmp(0), tmp(1)});
        emit_call(true, tmp(1), tmp(2));
        emit(OP_NEW_FINISH, {tmp(0), tmp(2), var(0)});
    }
    void emit_destruction(code_unit object) {
        // Temporaries 3 and 4 play the parts that 0 and 1 have in a creation. There is no result
        // to pass on, so NEW_DISCARD takes just the held object.
        emit(OP_DESTROY, {object, tmp(3), tmp(4)});
        emit_call(false, tmp(4), {});
        emit(OP_NEW_DISCARD, {tmp(3)});
    }

    // Links and runs the unit's code (an END is appended); the error code, 0 when none.
    int32_t run(e_loop loop) {
        // An END is added on each call, so a test that runs the same unit twice removes the
        // earlier one first.
        emit(OP_END, {});
        link_code(*machine, unit_->as_exec(), LINK_RUN);
        machine->unit = unit_->as_exec();
        machine->ip = unit_->code.data();
        // No resume point is left over from an earlier run: execution begins at the first unit of
        // the code.
        machine->resume_ip = nullptr;
        machine->install_unit_segments(unit_->as_exec());
        message_.clear();
        try {
            const int rc = loop == LOOP_WITH_CELLS ? exec_loop_direct(machine.get(), 0)
                                                   : exec_loop_segmented(machine.get(), 0);
            EXPECT_EQ(rc, LOOP_STOP);
        } catch (const c_error& e) {
            // The operand's real name is not looked up: an error that points at an argument is
            // worded with X, which is why expected messages read "undefined variable: X" for
            // whichever cell was at fault.
            message_ = error_message_text(e, e.arg_index > 0 ? "X" : "");
            return e.code;
        }
        return 0;
    }

    // A registered structure with INT tags of these names.
    c_struct_desc* define(const char* struct_name, std::vector<const char*> tags) {
        // The name's slot is obtained first, the tags are added, and publish comes last, when the
        // definition is complete. The INT zero gives each tag its type. The returned pointer must
        // not be used after the registry is destroyed.
        int64_t index = 0;
        c_struct_desc** slot = nullptr;
        c_struct_desc* d = registry.struct_slot(name(struct_name), index, slot);
        c_data zero;
        zero.set_int(0);
        for (const char* t : tags) d->add_named_tag(name(t), zero);
        d->publish(slot);
        return d;
    }
    // Lists the tags in definition order, not in sorted order.
    static std::vector<std::string> tag_names(const c_struct_desc& d) {
        std::vector<std::string> out;
        for (uint32_t t = 0; t < d.n_tags; ++t) out.emplace_back(d.tag_name(t), text_length(d.tag_name(t)));
        return out;
    }
    static double tag_number(c_data& s, const char* tag_name) {
        c_data v;
        get_tag(s, uint32_t(s.desc()->tag_index(global_symbols->intern_cstr(tag_name))), v);
        // Any other type gives -999, a number no test expects, so a tag of the wrong type fails
        // the comparison instead of passing as 0.
        return v.type() == DOUBLE ? v.value.f8 : v.type() == INT ? v.value.i2 : v.type() == LONG ? v.value.i4 : -999;
    }
    s_heap_handle object_in(c_data& cell) { return cell.value.handle; }
};

// ---- structure constructors ----

TEST_F(ObjectInstructions, AnonymousStructuresTakeTheValuesTypesAndAreNewEachTime) {
    // The vector in temporary 0 is consumed by the second constructor, so cells and code must be
    // rebuilt for each loop.
    for (e_loop loop : both_loops) {
        fresh();
        literal(0).set_int(1);
        literal(1).set_double(2.5);
        temp(0).make_vector(LONG, 3, false);
        // Tags written B, A: the sorted positions say A comes first.
        emit_struct(OP_STRUCT_ANON, nullptr, {{2, name("B"), lit(0), 1}, {2, name("A"), lit(1), 0}}, var(0));
        emit_struct(OP_STRUCT_ANON, nullptr, {{2, name("C"), tmp(0), 0}}, var(1));
        // Repeats the tags and values of the first constructor, so a different descriptor can come
        // only from the separate execution, not from a different layout.
        emit_struct(OP_STRUCT_ANON, nullptr, {{2, name("B"), lit(0), 1}, {2, name("A"), lit(1), 0}}, var(2));
        ASSERT_EQ(run(loop), 0) << message_;
        c_data& s = variable(0);
        ASSERT_TRUE(s.is_scalar() && s.type() == STRUCT);
        EXPECT_EQ(tag_names(*s.desc()), (std::vector<std::string>{"B", "A"}));
        EXPECT_EQ(s.desc()->tag_view(0).type, INT);
        EXPECT_EQ(tag_number(s, "A"), 2.5);
        EXPECT_EQ(tag_number(s, "B"), 1);
        EXPECT_TRUE(s.desc()->is_anonymous());
        EXPECT_NE(s.desc(), variable(2).desc()) << "every execution defines anew";
        // The three-element LONG vector becomes one tag of three elements, not three tags.
        EXPECT_EQ(variable(1).desc()->tag_view(0).count, 3);
        EXPECT_FALSE(temp(0).is_defined()) << "a temporary value is consumed";
        EXPECT_TRUE(literal(0).is_defined());
    }
}

TEST_F(ObjectInstructions, ResultThatIsAlsoAValueIsBuiltAside) {
    for (e_loop loop : both_loops) {
        fresh();
        // Variable 0 is both the value of V and the result. Clearing it before the value is read
        // would lose the 7; the structure is built in scratch2[2], which must be empty again
        // afterwards.
        variable(0).set_long(7);
        emit_struct(OP_STRUCT_ANON, nullptr, {{2, name("V"), var(0)}}, var(0));
        ASSERT_EQ(run(loop), 0) << message_;
        ASSERT_EQ(variable(0).type(), STRUCT);
        EXPECT_EQ(tag_number(variable(0), "V"), 7);
        EXPECT_FALSE(machine->scratch2[2].is_defined());
    }
}

TEST_F(ObjectInstructions, NamedStructureIsDefinedOnceAndThenChecked) {
    struct s_case {
        const char* what;
        std::vector<const char*> tags;
        int32_t code;
    } cases[] = {
        {"same tags", {"X", "Y"}, 0},
        {"other name", {"X", "Z"}, E_INVTAG},
        {"fewer tags", {"X"}, E_INVTAGNUM},
    };
    for (uint32_t op : {uint32_t(OP_STRUCT_DEFINE), uint32_t(OP_STRUCT_NAMED_INIT)}) {
        for (const s_case& c : cases) {
            for (e_loop loop : both_loops) {
                // PT has to be unknown at this point: the first constructor defines it with INT
                // tags, and the second one is then checked against that definition.
                reset_registry();
                literal(0).set_int(3);
                literal(1).set_double(4.5);
                emit_struct(op, name("PT"), {{2, name("X"), lit(0)}, {2, name("Y"), lit(0)}}, var(0));
                std::vector<s_item> items;
                // The second constructor supplies the double 4.5 where the definition has INT, so
                // a success also shows the conversion: X becomes 4.
                for (size_t k = 0; k < c.tags.size(); ++k) items.push_back({2, name(c.tags[k]), lit(1)});
                emit_struct(op, name("PT"), items, var(1));
                EXPECT_EQ(run(loop), c.code) << c.what << " " << op;
                // Checked for refused cases too: the error comes from the second constructor, so
                // the structure made by the first must be intact, with its tags X and Y.
                ASSERT_EQ(variable(0).type(), STRUCT);
                EXPECT_EQ(tag_names(*variable(0).desc()), (std::vector<std::string>{"X", "Y"}));
                if (c.code == E_INVTAG) {
                    EXPECT_EQ(message_, "invalid tag name: Z");
                }
                // After an error variable 1 was never given a structure, so there is no descriptor
                // to compare.
                if (c.code != 0) continue;
                EXPECT_EQ(variable(1).desc(), variable(0).desc());
                EXPECT_EQ(variable(1).desc()->tag_view(0).type, INT) << "the definition keeps its types";
                EXPECT_EQ(tag_number(variable(1), "X"), 4) << "values are converted to the tag's type";
            }
        }
    }
}

TEST_F(ObjectInstructions, NamedStructureReusesAnInstanceOfItsOwnDefinition) {
    for (e_loop loop : both_loops) {
        reset_registry();
        literal(0).set_long(5);
        const int64_t at = emit_struct(OP_STRUCT_NAMED_INIT, name("Q"), {{2, name("K"), lit(0)}}, var(0));
        ASSERT_EQ(run(loop), 0) << message_;
        const void* instance = variable(0).address();
        // Once more over the same code (its END taken off): the cache holds, the instance is refilled.
        literal(0).set_long(6);
        // END takes two units. Removing them leaves the constructor at the same position with
        // whatever the first run stored in it, and run() appends a new END.
        unit_->code.resize(unit_->code.size() - 2);
        ASSERT_EQ(run(loop), 0) << message_;
        EXPECT_EQ(variable(0).address(), instance);
        EXPECT_EQ(tag_number(variable(0), "K"), 6);
        // The unit three places after the start of the instruction holds the descriptor found by
        // the first run; it must be the one that the variable's instance uses.
        EXPECT_EQ(unit_->code[size_t(at) + 3].pointer<c_struct_desc>(), variable(0).desc());
    }
}

TEST_F(ObjectInstructions, InheritedStructuresAndValuesWithoutNames) {
    for (e_loop loop : both_loops) {
        reset_registry();
        c_struct_desc* parent = define("BASE", {"A", "B"});
        literal(0).set_int(9);
        literal(1).set_int(8);
        // {DERIVED, INHERITS BASE, C: 9}, then {DERIVED, 1, 2, 8} by position.
        emit_struct(OP_STRUCT_DEFINE, name("DERIVED"), {{1, name("BASE"), none()}, {2, name("C"), lit(0)}}, var(0));
        emit_struct(OP_STRUCT_DEFINE, name("DERIVED"),
                    {{0, name(""), lit(1)}, {0, name(""), lit(1)}, {0, name(""), lit(0)}}, var(1));
        ASSERT_EQ(run(loop), 0) << message_;
        c_struct_desc& d = *variable(0).desc();
        // Inherited tags come first, in the parent's order, followed by the class's own.
        EXPECT_EQ(tag_names(d), (std::vector<std::string>{"A", "B", "C"}));
        ASSERT_EQ(d.superclasses.size, 1u);
        EXPECT_EQ(d.superclasses[0].index, parent->id);
        EXPECT_EQ(tag_number(variable(0), "A"), 0) << "inherited tags stay zero";
        EXPECT_EQ(tag_number(variable(0), "C"), 9);
        EXPECT_EQ(variable(1).desc(), &d);
        // Values without names fill the tags in order, inherited ones included: 8, 8 and 9 land in
        // A, B and C.
        EXPECT_EQ(tag_number(variable(1), "B"), 8);
        EXPECT_EQ(tag_number(variable(1), "C"), 9);
    }
}

TEST_F(ObjectInstructions, StructureErrors) {
    struct s_case {
        const char* what;
        // The fixture is passed in as a parameter, so the lambdas need no capture and act on the
        // unit that is current when the case runs.
        std::function<void(ObjectInstructions&)> build;
        int32_t code;
        const char* message;
    } cases[] = {
        {"unknown name", [](ObjectInstructions& t) { t.emit(OP_STRUCT_NAMED, {name_unit(t.name("NOPE")), int_unit(0), tmp(0)}); },
         E_NOSTRUC, "struct not defined: NOPE"},
        {"values for an unknown name",
         [](ObjectInstructions& t) { t.emit_struct(OP_STRUCT_DEFINE, t.name("NOPE"), {{0, t.name(""), lit(0)}}, tmp(0)); },
         E_NOSTRUC, "struct not defined: NOPE"},
        {"undefined value",
         [](ObjectInstructions& t) {
             // Variable 3 is never set, so B has no value although A does.
             t.emit_struct(OP_STRUCT_ANON, nullptr, {{2, t.name("A"), lit(0)}, {2, t.name("B"), var(3), 1}}, tmp(0));
         },
         E_UNDEF, "undefined variable: X"},
        {"repeated tag through inheritance",
         [](ObjectInstructions& t) {
             // P1 must be registered before the code runs: R then inherits A from it and names A
             // again itself.
             t.define("P1", {"A"});
             t.emit_struct(OP_STRUCT_DEFINE, t.name("R"), {{1, t.name("P1"), none()}, {2, t.name("A"), lit(0)}}, tmp(0));
         },
         E_DUPTAG, nullptr},
    };
    for (const s_case& c : cases) {
        for (e_loop loop : both_loops) {
            reset_registry();
            literal(0).set_int(1);
            c.build(*this);
            EXPECT_EQ(run(loop), c.code) << c.what;
            if (c.message) {
                EXPECT_EQ(message_, c.message) << c.what;
            }
        }
    }
    // Looks at the registry as the last run left it, and reset_registry() clears it before each
    // run. The check therefore means something only while the case that defines R is the last one
    // in the table.
    EXPECT_EQ(object_ops::find_structure(name("R")), nullptr) << "a refused definition is not registered";
}

TEST_F(ObjectInstructions, NamedInstanceIsZeroed) {
    for (e_loop loop : both_loops) {
        fresh();
        // fresh() keeps the registry, so PT is defined on the first pass only.
        if (!object_ops::find_structure(name("PT"))) define("PT", {"X", "Y"});
        temp(0).set_long(3);
        emit(OP_STRUCT_NAMED, {name_unit(name("PT")), int_unit(0), var(0)});
        ASSERT_EQ(run(loop), 0) << message_;
        ASSERT_EQ(variable(0).type(), STRUCT);
        EXPECT_EQ(tag_number(variable(0), "Y"), 0);
    }
}

// ---- objects ----

TEST_F(ObjectInstructions, ObjectOfAClassWithoutInit) {
    for (bool named : {false, true}) {
        for (e_loop loop : both_loops) {
            fresh();
            if (!object_ops::find_structure(name("THING"))) define("THING", {"V"});
            // The class name is given in lower case and must still find THING. In the named form
            // this literal is not read.
            literal(0).set_string_cstr("thing");
            emit_creation(lit(0), named, name("THING"));
            ASSERT_EQ(run(loop), 0) << message_;
            c_data& o = variable(0);
            ASSERT_TRUE(o.is_scalar() && o.type() == OBJREF);
            const s_heap_handle h = object_in(o);
            ASSERT_TRUE(heap.holds_object(h));
            // THING is the only definition in this test's registry, so it has index 0.
            EXPECT_EQ(heap.cell(h.slot).desc(), registry.at(0));
            EXPECT_EQ(heap.slot(h.slot).flags & HEAP_NEW_OBJECT, 0u) << "the new mark is gone";
            // Temporary 0 referred to the object during the call. A count of 2 here would mean
            // that NEW_FINISH had kept that reference as well as the variable's.
            EXPECT_EQ(heap.slot(h.slot).count, 1) << "only the variable refers to it";
            EXPECT_FALSE(temp(1).is_defined()) << "the call's arguments are released";
            EXPECT_FALSE(temp(2).is_defined()) << "the result standing for INIT's is consumed";
            EXPECT_NE(registry.at(0)->flags & STRUCT_USED, 0u);
        }
    }
}

TEST_F(ObjectInstructions, ObjectWithoutClassIsNullAndCallsNothing) {
    for (e_loop loop : both_loops) {
        fresh();
        // A value set beforehand shows that NEW_FINISH really writes the null reference rather
        // than leaving the variable untouched.
        variable(0).set_long(1);
        emit(OP_NEW_OBJECT, {none(), tmp(0), tmp(1)});
        emit(OP_RAISE, {name_unit(name("X"), E_INTERN), tmp(5)});  // stands for the call: never reached
        emit(OP_NEW_FINISH, {tmp(0), tmp(2), var(0)});
        ASSERT_EQ(run(loop), 0) << message_;
        EXPECT_EQ(variable(0).type(), OBJREF);
        EXPECT_EQ(variable(0).value.handle.id, 0u);
        EXPECT_EQ(heap.count_objects(), 0u);
    }
}

TEST_F(ObjectInstructions, FalseInitResultFreesTheObject) {
    for (e_loop loop : both_loops) {
        fresh();
        if (!object_ops::find_structure(name("THING"))) define("THING", {"V"});
        // Builds by hand the state just after an INIT that returned 0: a marked new object with
        // one reference, held in temporary 0, and the false result in temporary 2. No call is
        // needed to reach NEW_FINISH this way.
        s_heap_handle h{};
        heap.new_object(h, 1);
        heap.mark_new_object(h.slot);
        heap.cell(h.slot).set_struct(registry.at(0));
        temp(0).set_objref(h.slot, h.id);
        temp(2).set_long(0);
        // Temporary 0 is the held object and the result at once, so it must end as a null
        // reference after the object is freed.
        emit(OP_NEW_FINISH, {tmp(0), tmp(2), tmp(0)});
        ASSERT_EQ(run(loop), 0) << message_;
        EXPECT_FALSE(heap.is_valid_object(h));
        EXPECT_EQ(temp(0).type(), OBJREF);
        EXPECT_EQ(temp(0).value.handle.id, 0u);
        EXPECT_FALSE(temp(2).is_defined()) << "INIT's result is consumed";
    }
}

TEST_F(ObjectInstructions, ClassNameErrors) {
    struct s_case {
        const char* what;
        std::function<void(c_data&)> value;
        int32_t code;
    } cases[] = {
        {"not a string", [](c_data& c) { c.set_long(3); }, E_STRING},
        {"unknown class", [](c_data& c) { c.set_string_cstr("nothing"); }, E_NOSTRUC},
    };
    for (const s_case& c : cases) {
        for (e_loop loop : both_loops) {
            fresh();
            c.value(literal(0));
            emit_creation(lit(0), false);
            EXPECT_EQ(run(loop), c.code) << c.what;
            // A refused class name must not leave a half-made object behind in the heap.
            EXPECT_EQ(heap.count_objects(), 0u) << c.what;
        }
    }
}

TEST_F(ObjectInstructions, DestroyingAnObjectWithoutCleanupFreesIt) {
    for (e_loop loop : both_loops) {
        fresh();
        if (!object_ops::find_structure(name("THING"))) define("THING", {"V"});
        s_heap_handle h{};
        heap.new_object(h, 1);
        heap.cell(h.slot).set_struct(registry.at(0));
        variable(0).set_objref(h.slot, h.id);
        emit_destruction(var(0));
        emit_destruction(var(0));  // stale now: nothing happens
        ASSERT_EQ(run(loop), 0) << message_;
        EXPECT_FALSE(heap.is_valid_object(h));
        // Destruction frees the object without touching the references to it. The second DESTROY
        // therefore meets a handle that is no longer valid, and it must pass over it without an
        // error.
        EXPECT_EQ(variable(0).type(), OBJREF) << "the variable keeps its stale reference";
        EXPECT_FALSE(temp(3).is_defined());
    }
}

TEST_F(ObjectInstructions, ObjectBeingDestroyedIsSkipped) {
    for (e_loop loop : both_loops) {
        fresh();
        if (!object_ops::find_structure(name("THING"))) define("THING", {"V"});
        s_heap_handle h{};
        heap.new_object(h, 1);
        heap.cell(h.slot).set_struct(registry.at(0));
        // Setting the flag by hand imitates a destruction already in progress, as when a CLEANUP
        // method destroys its own object. DESTROY must then leave the object in place.
        heap.slot(h.slot).flags |= HEAP_CLEANED;
        variable(0).set_objref(h.slot, h.id);
        emit_destruction(var(0));
        ASSERT_EQ(run(loop), 0) << message_;
        EXPECT_TRUE(heap.is_valid_object(h)) << "its own destruction frees it";
    }
}

TEST_F(ObjectInstructions, DestroyErrors) {
    struct s_case {
        const char* what;
        std::function<void(c_data&)> value;
        int32_t code;
        const char* message;
    } cases[] = {
        {"undefined", [](c_data&) {}, E_UNDEF, "undefined variable: X"},
        {"number", [](c_data& c) { c.set_long(3); }, E_OBJ, "object required: X"},
        {"array of objects", [](c_data& c) { c.make_vector(OBJREF, 2, false); }, E_NOTIMP, nullptr},
    };
    for (const s_case& c : cases) {
        for (e_loop loop : both_loops) {
            fresh();
            c.value(variable(1));
            emit_destruction(var(1));
            EXPECT_EQ(run(loop), c.code) << c.what;
            // Cases with a null message compare the error code only.
            if (c.message) {
                EXPECT_EQ(message_, c.message) << c.what;
            }
        }
    }
}

}  // namespace
}  // namespace tl::test
