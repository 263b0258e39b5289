#include "exec/method_lookup.h"

#include "compiler/program_units.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "exec/link_pass.h"
#include "exec/machine_test_util.h"
#include "exec/runtime_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <tuple>
#include <string>
#include <vector>

namespace tl::test {
namespace {

// The session's routine tables as the hooks see them: names to slots, per kind.
struct fake_tables {
    std::map<std::string, int32_t> functions, procedures;
    std::map<std::string, int32_t> on_path;  // found by resolving, kind 2 names
    std::vector<std::string> resolved;
    int32_t next_slot = 100;
    int64_t generation = 0;
    std::map<uint32_t, c_struct_desc*> objects;  // heap slot -> class
    std::vector<std::tuple<int32_t, int32_t, int32_t>> aliases;
    std::map<int32_t, c_exec*> user_units;     // slot -> compiled unit (both kinds)
    std::map<int32_t, c_syscall*> system_units;  // slot -> built-in routine

    std::map<std::string, int32_t>& table(int32_t kind) { return kind == 2 ? functions : procedures; }
};
fake_tables* tables = nullptr;

int32_t find_routine(c_session*, const char* name, int32_t kind) {
    auto& t = tables->table(kind);
    auto it = t.find(name);
    return it == t.end() ? 0 : it->second;
}
int32_t resolve_routine(c_session*, const char* name, int32_t kind, bool quiet) {
    tables->resolved.push_back(name);
    auto it = tables->on_path.find(name);
    if (it != tables->on_path.end()) return tables->table(kind)[name] = it->second;
    if (!quiet) raise_error_text(E_RESOLVE, name);
    return 0;
}
int32_t routine_slot(c_session*, const char* name, int32_t kind) {
    auto& t = tables->table(kind);
    auto [it, added] = t.emplace(name, tables->next_slot);
    if (added) ++tables->next_slot;
    return it->second;
}
// As the session's: a slot that a built-in holds is not handed out for compiling.
int32_t routine_slot_checked(c_session* s, const char* name, int32_t kind) {
    const int32_t index = routine_slot(s, name, kind);
    return tables->system_units.count(index) ? 0 : index;
}
void make_alias(c_session*, int32_t kind, int32_t slot, int32_t target) { tables->aliases.emplace_back(kind, slot, target); }
int64_t generation(c_compiler*) { return tables->generation; }
c_struct_desc* object_class(c_heap*, s_heap_handle h) {
    auto it = tables->objects.find(h.slot);
    return it == tables->objects.end() ? nullptr : it->second;
}

c_exec* user_routine(c_session*, int32_t index, int32_t) {
    auto it = tables->user_units.find(index);
    return it == tables->user_units.end() ? nullptr : static_cast<c_module*>(it->second)->current();
}
void* system_routine(c_session*, int32_t index, int32_t) {
    auto it = tables->system_units.find(index);
    return it == tables->system_units.end() ? nullptr : it->second;
}

struct MethodLookup : MachineTest {
    fake_tables fake;
    c_struct_registry registry{};
    int64_t root = 0, base = 0, derived = 0, plain = 0, list = 0;

    void SetUp() override {
        MachineTest::SetUp();
        tables = &fake;
        registry.init();
        install_struct_registry(&registry);
        install_struct_desc_hooks();
        machine_hooks.find_routine = find_routine;
        machine_hooks.resolve_routine = resolve_routine;
        machine_hooks.routine_slot = routine_slot;
        machine_hooks.routine_slot_checked = routine_slot_checked;
        machine_hooks.make_alias = make_alias;
        machine_hooks.overload_generation = generation;
        machine_hooks.object_class = object_class;
        link_hooks.user_routine = user_routine;
        link_hooks.system_routine = system_routine;
        root = define("VUV_OBJECT", {});
        registry.object_class_index = root;
        base = define("BASE", {root});
        derived = define("DERIVED", {base});
        plain = define("PLAIN", {});
        list = define("LIST", {root});
        // The built-in methods of the root class and of LIST.
        fake.functions["VUV_OBJECT::_OVERLOADPLUS"] = 10;
        fake.procedures["VUV_OBJECT::_OVERLOADPLUSPLUS"] = 11;
        fake.functions["LIST::_OVERLOADBRACKETSRIGHTSIDE"] = 12;
        machine->init_overload_names();
    }
    void TearDown() override {
        restore_link_hooks();
        registry.destroy();
        install_struct_registry(nullptr);
        restore_cell_hooks();
        tables = nullptr;
        MachineTest::TearDown();
    }

    int64_t define(const char* n, std::vector<int64_t> parents) {
        int64_t index = -1;
        c_struct_desc** slot = nullptr;
        c_struct_desc* d = registry.struct_slot(name(n), index, slot);
        c_data v;
        v.set_long(0);
        d->add_named_tag(name((std::string(n) + "_TAG").c_str()), v);
        v.release();
        for (int64_t p : parents) d->add_inherited(int32_t(p), 0);
        d->publish(slot);
        return index;
    }
    // An object of a class, living in heap slot `slot`.
    void object(c_data& cell, uint32_t slot, int64_t cls) {
        fake.objects[slot] = registry.at(cls);
        cell.value.handle = {slot, 1};
        cell.flags = c_data::FLAGS_OBJREF & ~c_data::DTOR;
    }
};

TEST_F(MethodLookup, OverloadNameTable) {
    ASSERT_EQ(overload_name_count, 35u);
    EXPECT_STREQ(overload_name_table[5].method, "_OVERLOADFOREACH");
    EXPECT_STREQ(overload_name_table[6].method, "_OVERLOADFUNCTION");
    EXPECT_STREQ(overload_name_table[7].method, "_OVERLOADEQ");
    EXPECT_STREQ(overload_name_table[34].method, "_OVERLOADXOR");
    for (uint32_t id = 0; id < overload_name_count; ++id) {
        const bool procedure = id == 2 || id == 19 || id == 26;
        EXPECT_EQ(overload_name_table[id].kind, procedure ? 1 : 2) << id;
        EXPECT_EQ(machine->overload_symbols[id], name(overload_name_table[id].method));
        EXPECT_STREQ(machine->overload_names.at(id), overload_name_table[id].method);
    }
    // Default entries: the root class's methods, FOREACH left out; twelve ids for LIST and HASH.
    EXPECT_EQ(machine->object_entries[25], 10);
    EXPECT_EQ(machine->object_entries[26], 11);
    EXPECT_EQ(machine->object_entries[5], 0);
    EXPECT_NE(machine->object_entries[0], 0);
    EXPECT_EQ(machine->list_entries[3], 12);
    EXPECT_NE(machine->hash_entries[2], 0);
    EXPECT_EQ(machine->list_entries[0], 0);
    EXPECT_TRUE(fake.procedures.count("HASH::_OVERLOADBRACKETSLEFTSIDE"));
    int n = 0;
    for (int32_t e : machine->list_entries) n += e != 0;
    EXPECT_EQ(n, 12);
}

TEST_F(MethodLookup, FindMethodWalksTheSuperclasses) {
    fake.functions["BASE::AREA"] = 40;
    fake.procedures["DERIVED::DRAW"] = 41;
    const struct { int64_t cls; const char* method; int32_t kind; int32_t index, inherited; } cases[] = {
        {derived, "AREA", 2, 40, 1}, {base, "AREA", 2, 40, 0}, {derived, "DRAW", 1, 41, 0},
        {derived, "DRAW", 2, 0, 0},  {plain, "AREA", 2, 0, 0},
    };
    for (const auto& c : cases) {
        int32_t inherited = -1;
        EXPECT_EQ(machine->find_method(int32_t(c.cls), name(c.method), c.kind, inherited, true), c.index) << c.method;
        EXPECT_EQ(inherited, c.inherited) << c.method;
    }
    // The search marks the class and its superclasses as used.
    EXPECT_TRUE(registry.at(derived)->flags & STRUCT_USED);
    EXPECT_TRUE(registry.at(root)->flags & STRUCT_USED);
    EXPECT_FALSE(registry.at(list)->flags & STRUCT_USED);
    // Found on the search path, in the order of the superclass list.
    fake.resolved.clear();
    fake.on_path["VUV_OBJECT::SHOW"] = 42;
    int32_t inherited = 0;
    EXPECT_EQ(machine->find_method(int32_t(derived), name("SHOW"), 2, inherited, true), 42);
    EXPECT_EQ(inherited, 1);
    EXPECT_EQ(fake.resolved, (std::vector<std::string>{"DERIVED::SHOW", "BASE::SHOW", "VUV_OBJECT::SHOW"}));
    try {
        machine->find_method(int32_t(derived), name("MISSING"), 2, inherited, false);
        ADD_FAILURE();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_RESOLVE);
        EXPECT_STREQ(e.text, "DERIVED::MISSING");
    }
}

TEST_F(MethodLookup, OverloadCacheAndDefaults) {
    c_data obj, number;
    object(obj, 3, derived);
    number.set_long(1);
    // Without its own method the root class's default applies: the built-in behaviour.
    EXPECT_EQ(machine->find_overload_method(obj, OVERLOAD_PLUS), 10);
    int32_t is_object = -1;
    EXPECT_EQ(machine->overload_for_operator(obj, OVERLOAD_PLUS, is_object), 0);
    EXPECT_EQ(is_object, 1);
    EXPECT_EQ(machine->overload_for_operator(obj, OVERLOAD_PLUSPLUS, is_object), 0);
    EXPECT_EQ(machine->overload_for_operator(number, OVERLOAD_PLUS, is_object), 0);
    // A method defined later is not seen until the compiler's generation moves on.
    fake.functions["DERIVED::_OVERLOADPLUS"] = 50;
    EXPECT_EQ(machine->find_overload_method(obj, OVERLOAD_PLUS), 10);
    fake.generation = 1;
    EXPECT_EQ(machine->find_overload_method(obj, OVERLOAD_PLUS), 50);
    EXPECT_EQ(machine->overload_for_operator(obj, OVERLOAD_PLUS, is_object), 50);
    EXPECT_EQ(registry.at(derived)->overload_cache[OVERLOAD_PLUS], 50u);
    // Misses are cached too (the root class has no FOREACH entry).
    EXPECT_EQ(machine->find_overload_method(obj, OVERLOAD_FOREACH), 0);
    EXPECT_EQ(registry.at(derived)->overload_cache[OVERLOAD_FOREACH], 0u);
    EXPECT_EQ(machine->find_overload_method(obj, OVERLOAD_POSTINCREMENT_COPY),
              machine->object_entries[OVERLOAD_POSTINCREMENT_COPY]);
    EXPECT_EQ(machine->overload_for_operator(obj, OVERLOAD_POSTINCREMENT_COPY, is_object), 0);
    // A class without the overload flag, a stale object and a bad id give nothing.
    c_data other, stale;
    object(other, 4, plain);
    EXPECT_EQ(machine->find_overload_method(other, OVERLOAD_PLUS), 0);
    stale.value.handle = {99, 1};
    stale.flags = c_data::FLAGS_OBJREF & ~c_data::DTOR;
    EXPECT_EQ(machine->find_overload_method(stale, OVERLOAD_PLUS), 0);
    EXPECT_EQ(machine->find_overload_method(obj, 35), 0);

    // LIST subscripts are answered natively.
    c_data items;
    object(items, 5, list);
    EXPECT_EQ(machine->overload_for_operator(items, OVERLOAD_BRACKETS_RIGHT, is_object), 0);
    EXPECT_EQ(is_object, 0);

    // CLEANUP is looked up once per class.
    fake.procedures["BASE::CLEANUP"] = 60;
    EXPECT_EQ(machine->find_cleanup_method(registry.at(derived)), 60);
    fake.procedures["DERIVED::CLEANUP"] = 61;
    EXPECT_EQ(machine->find_cleanup_method(registry.at(derived)), 60);
}

TEST_F(MethodLookup, PrivateFieldAccessNeedsTheClassPart) {
    fake_unit method(UNIT_MODULE, 0, 0, 0, 0);
    fake_unit cmd(UNIT_COMMAND, 0, 0, 0, 0);
    cmd.scope = &method;
    machine->push_frame(cmd.as_exec());
    const struct { const char* routine; int64_t cls; bool allowed; } cases[] = {
        {"BASE::GETX", base, true},      {"BASE::GETX", derived, true},  {"DERIVED::INIT", derived, true},
        {"DERIVED::INIT", base, false},  {"MYBASE::GETX", base, false},  {"HELPER_BASE::X", base, false},
        {"X_DERIVED::BASE::Y", base, false}, {"BASE", base, false},      {"VUV_OBJECT::INIT", derived, true},
    };
    for (const auto& c : cases) {
        method.name = name(c.routine);
        EXPECT_EQ(machine->is_method_of_class(int32_t(c.cls)), c.allowed) << c.routine;
    }
    machine->pop_frame();
}

// A method found in a superclass gets an entry under the subclass's own name.
TEST_F(MethodLookup, InheritedMethodsAreEnteredUnderTheClassName) {
    c_module area(name("BASE::AREA"), 2);
    area.code.resize(4);
    area.source_id = 3;
    area.compile_stamp = 2;
    fake.functions["BASE::AREA"] = 40;
    fake.user_units[40] = &area;
    c_module entry(name("DERIVED::AREA"), 2);
    fake.functions["DERIVED::AREA"] = 45;
    fake.user_units[45] = &entry;

    EXPECT_EQ(enter_inherited_method(*machine, int32_t(derived), name("AREA"), 40, 2), 45);
    EXPECT_EQ(entry.current(), &area);
    EXPECT_EQ(entry.source_id, 3u);
    EXPECT_EQ(entry.compile_stamp, 2u);
    // Entering it again finds the entry already standing for the method.
    EXPECT_EQ(enter_inherited_method(*machine, int32_t(derived), name("AREA"), 40, 2), 45);

    // A built-in method: the new slot becomes an alias of it.
    c_syscall builtin;
    fake.functions["VUV_OBJECT::GETPROPERTY"] = 20;
    fake.system_units[20] = &builtin;
    c_module empty(name("BASE::GETPROPERTY"), 2);
    fake.user_units[fake.next_slot] = &empty;  // the empty module a new slot holds
    const int32_t slot = enter_inherited_method(*machine, int32_t(base), name("GETPROPERTY"), 20, 2);
    EXPECT_EQ(fake.functions["BASE::GETPROPERTY"], slot);
    ASSERT_EQ(fake.aliases.size(), 1u);
    EXPECT_EQ(fake.aliases[0], std::make_tuple(2, slot, 20));

    // An entry with code of its own, a built-in of another routine, a used empty slot: the caller
    // keeps the superclass's routine.
    c_module own(name("DERIVED::DRAW"), 1);
    own.code.resize(2);
    fake.procedures["DERIVED::DRAW"] = 46;
    fake.user_units[46] = &own;
    c_module draw(name("BASE::DRAW"), 1);
    draw.code.resize(2);
    fake.user_units[41] = &draw;
    EXPECT_EQ(enter_inherited_method(*machine, int32_t(derived), name("DRAW"), 41, 1), 41);
    EXPECT_EQ(own.replacement, nullptr);
    c_syscall other;
    fake.functions["DERIVED::GETPROPERTY"] = 47;
    fake.system_units[47] = &other;
    EXPECT_EQ(enter_inherited_method(*machine, int32_t(derived), name("GETPROPERTY"), 20, 2), 20);
    c_module called(name("DERIVED::HIDE"), 2);
    called.reference_count = 1;
    fake.functions["DERIVED::HIDE"] = 48;
    fake.user_units[48] = &called;
    fake.system_units[21] = &builtin;
    EXPECT_EQ(enter_inherited_method(*machine, int32_t(derived), name("HIDE"), 21, 2), 21);
    EXPECT_EQ(fake.aliases.size(), 1u);
    // Nothing found, no class.
    EXPECT_EQ(enter_inherited_method(*machine, int32_t(derived), name("AREA"), 0, 2), 0);
    EXPECT_EQ(enter_inherited_method(*machine, 999, name("AREA"), 40, 2), 40);
}

// DERIVED's entry follows VUV_OBJECT::SIZE until BASE gets a SIZE of its own: entering the nearer
// method re-points the entry through the alias service (which also moves the linked calls).
TEST_F(MethodLookup, AnEntryFollowingAFartherMethodIsRepointedAtTheNearerOne) {
    c_module far(name("VUV_OBJECT::SIZE"), 2);
    far.code.resize(2);
    far.compile_stamp = 1;
    fake.functions["VUV_OBJECT::SIZE"] = 50;
    fake.user_units[50] = &far;
    c_module near(name("BASE::SIZE"), 2);
    near.code.resize(2);
    near.compile_stamp = 1;
    fake.functions["BASE::SIZE"] = 51;
    fake.user_units[51] = &near;
    c_module entry(name("DERIVED::SIZE"), 2);
    fake.functions["DERIVED::SIZE"] = 52;
    fake.user_units[52] = &entry;

    EXPECT_EQ(enter_inherited_method(*machine, int32_t(derived), name("SIZE"), 50, 2), 52);
    EXPECT_EQ(entry.current(), &far);
    EXPECT_TRUE(fake.aliases.empty());
    EXPECT_EQ(enter_inherited_method(*machine, int32_t(derived), name("SIZE"), 51, 2), 52);
    ASSERT_EQ(fake.aliases.size(), 1u);
    EXPECT_EQ(fake.aliases[0], std::make_tuple(2, 52, 51));
}

TEST_F(MethodLookup, RoutineAliases) {
    fake.functions["TARGET_F"] = 70;
    machine->alias_routine("my_alias", 8, "target_f", 8, false, true);
    ASSERT_EQ(fake.aliases.size(), 1u);
    EXPECT_EQ(std::get<0>(fake.aliases[0]), 2);
    EXPECT_EQ(std::get<1>(fake.aliases[0]), fake.functions["MY_ALIAS"]);
    EXPECT_EQ(std::get<2>(fake.aliases[0]), 70);
    // Procedures found only on the search path are compiled first.
    fake.on_path["LATER"] = 71;
    machine->alias_routine("short", 5, "later", 5, false, false);
    EXPECT_EQ(std::get<2>(fake.aliases.back()), 71);

    // A compiled target goes to the session's alias service too, which makes the name's module
    // forward to it; a name that already stands for the target is left alone.
    c_module target(name("COMPILED_F"), 2), alias(name("SHORT_F"), 2);
    target.code.resize(3);
    fake.functions["COMPILED_F"] = 72;
    fake.functions["SHORT_F"] = 73;
    fake.user_units[72] = &target;
    fake.user_units[73] = &alias;
    machine->alias_routine("short_f", 7, "compiled_f", 10, false, true);
    ASSERT_EQ(fake.aliases.size(), 3u);
    EXPECT_EQ(fake.aliases.back(), std::make_tuple(2, 73, 72));
    machine->alias_routine("compiled_f", 10, "compiled_f", 10, false, true);
    EXPECT_EQ(fake.aliases.size(), 3u);
    // An alias of a built-in keeps its slot when it is pointed again; a built-in's own name is
    // not taken over.
    c_syscall original, copy;
    copy.aliased = &original;
    fake.procedures["SHOW"] = 74;
    fake.system_units[74] = &copy;
    machine->alias_routine("show", 4, "later", 5, false, false);
    EXPECT_EQ(fake.aliases.back(), std::make_tuple(1, 74, 71));
    fake.procedures["PLOT"] = 75;
    fake.system_units[75] = &original;
    machine->alias_routine("plot", 4, "later", 5, false, false);
    EXPECT_EQ(fake.aliases.size(), 4u);

    const struct { const char* name; const char* target; bool system; int32_t code; const char* text; } refused[] = {
        {"1bad", "target_f", false, E_INVNAME, "1BAD"},
        {"ok", "no good", false, E_INVNAME, "NO GOOD"},
        {"ok", "target_f", true, E_NOTIMP, "SYSTEM"},
        {"ok", "absent", false, E_RESOLVE, "ABSENT"},
    };
    for (const auto& r : refused) {
        try {
            machine->alias_routine(r.name, uint32_t(strlen(r.name)), r.target, uint32_t(strlen(r.target)), r.system, false);
            ADD_FAILURE() << r.name;
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, r.code) << r.name;
            EXPECT_STREQ(e.text, r.text);
        }
    }
    EXPECT_EQ(fake.aliases.size(), 4u);
}

TEST_F(MethodLookup, StructuresByName) {
    EXPECT_EQ(struct_desc_by_name("Base", 4), registry.at(base));
    EXPECT_EQ(struct_index(name("DERIVED")), derived);
    // Known but never defined, and unknown names.
    int64_t index = -1;
    c_struct_desc** slot = nullptr;
    c_struct_desc* pending = registry.struct_slot(name("PENDING"), index, slot);
    for (const char* n : {"PENDING", "NOWHERE"}) {
        try {
            struct_desc_by_name(n, uint32_t(strlen(n)));
            ADD_FAILURE() << n;
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, E_INTERN);
        }
    }
    c_struct_desc::destroy(pending);
}

TEST_F(MethodLookup, SystemVariableStructuresKeepTheirDefinition) {
    c_data var, value, number;
    var.set_struct(registry.at(base));
    var.set_storage_kind(STORAGE_SYSVAR);
    value.set_struct(registry.at(base));
    static_cast<int32_t*>(value.address())[0] = 5;
    machine->assign_sysvar("!POINT", value, var);
    EXPECT_EQ(static_cast<int32_t*>(var.address())[0], 5);
    number.set_long(1);
    try {
        machine->assign_sysvar("!POINT", number, var);
        ADD_FAILURE();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_INVTYPE);
    }
    // Same layout under another name passes the layout check; another layout does not.
    c_data same, other;
    same.set_struct(registry.at(plain));
    EXPECT_NO_THROW(machine->assign_sysvar("!POINT", same, var));
    int64_t index = -1;
    c_struct_desc** slot = nullptr;
    c_struct_desc* wide = registry.struct_slot(name("WIDE"), index, slot);
    c_data tag;
    tag.set_double(0);
    wide->add_named_tag(name("W"), tag);
    wide->publish(slot);
    other.set_struct(wide);
    try {
        machine->assign_sysvar("!POINT", other, var);
        ADD_FAILURE();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_DIFFST);
    }
    same.undef();
    for (c_data* c : {&var, &value, &other}) c->undef();
}

}  // namespace
}  // namespace tl::test
