/*
 * Checks the units that hold compiled code, first built by hand and then made by the compiler and
 * run. The hand-built tests cover starting state, flags taken from names, signatures and the
 * layout of cells. The later tests compile source text, follow the linked operands to their cells
 * and run the result in the direct loop. Commands share the variables of $MAIN$, whose cells move
 * when a later command adds a name, so older code must be linked again before it runs. Both groups
 * depend on process-wide state, such as the symbol table and the compiler and link hooks, which
 * the fixtures set up and put back.
 */
#include "compiler/program_units.h"

#include "compile_test_util.h"
#include "machine_test_util.h"

#include "compiler/instr_desc.h"
#include "core/error.h"
#include "core/symbol_table.h"
#include "exec/run_loop.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tl::test {
namespace {

class ProgramUnits : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = global_symbols;
        install_global_symbols(process_symbols());
    }
    void TearDown() override { install_global_symbols(saved_); }
    // Interning gives one pointer for each spelling, so the tests can compare names by address.
    const char* name(const char* s) { return global_symbols->intern_cstr(s); }

    c_symbol_table* saved_ = nullptr;
};

// Does nothing; the tests only need its address to recognise the implementation.
void sp_nothing(c_arg&) {}

// Returns the code of the c_error that f raises, or 0 if it returns normally. Any other exception
// passes through and fails the test.
template <typename F>
int32_t raised_code(F&& f) {
    try {
        f();
    } catch (const c_error& e) {
        return e.code;
    }
    return 0;
}

TEST_F(ProgramUnits, NewUnitsStartEmpty) {
    c_module m(name("F"), routine_kind_function);
    EXPECT_EQ(m.compiled, 1u);
    EXPECT_EQ(m.kind, uint32_t(UNIT_MODULE));
    // A module is its own scope, while a command or callback takes the module it is given.
    EXPECT_EQ(m.scope, &m);
    EXPECT_EQ(m.call_kind, uint32_t(routine_kind_function));
    // Cell 0 exists from the start, stays undefined and counts as a constant. That is why the
    // constant count is 1 in a unit with no literals.
    ASSERT_EQ(m.cells.size, 1u);
    EXPECT_TRUE(m.cells[0].is_undef());
    EXPECT_EQ(m.constant_count, 1u);
    EXPECT_EQ(m.temp_count + m.hidden_count + m.variable_count, 0u);
    EXPECT_EQ(m.variable_index.bucket_count(), 32u);
    EXPECT_EQ(m.replacement, nullptr);

    c_command c(UNIT_EXECUTE, &m);
    EXPECT_EQ(c.kind, uint32_t(UNIT_EXECUTE));
    EXPECT_EQ(c.scope, &m);
    EXPECT_EQ(c.command_word, 0u);
    EXPECT_STREQ(c.name, "");
    c_callback cb(&m);
    EXPECT_EQ(cb.kind, uint32_t(UNIT_CALLBACK));

    c_syscall s;
    // A built-in routine is not compiled, and until it is given a record it has no inline operator
    // either.
    EXPECT_EQ(s.compiled, 0u);
    EXPECT_EQ(s.inline_opcode, routine_no_operator);
}

TEST_F(ProgramUnits, LifeCycleMethodsByKindAndName) {
    // The flag needs the whole method name and the matching kind: INIT as a function, CLEANUP as a
    // procedure. INITX shows that a prefix is not enough, and plain INIT without a class is not
    // even a method.
    const struct {
        const char* name;
        uint32_t kind;
        uint32_t flags;
    } cases[] = {
        {"POINT::INIT", routine_kind_function, CALL_METHOD | CALL_LIFECYCLE},
        {"POINT::INIT", routine_kind_procedure, CALL_METHOD},
        {"POINT::INITX", routine_kind_function, CALL_METHOD},
        {"POINT::CLEANUP", routine_kind_procedure, CALL_METHOD | CALL_LIFECYCLE},
        {"POINT::CLEANUP", routine_kind_function, CALL_METHOD},
        {"INIT", routine_kind_function, 0},
    };
    for (const auto& k : cases) {
        c_module m(name(k.name), k.kind);
        EXPECT_EQ(m.call_flags, k.flags) << k.name << " " << k.kind;
        // Built-in routines must reach the same flags from the same names, so each case is
        // repeated through syscall_init.
        const routine_record rec{"sf_x", k.kind, 0, 1, nullptr, sp_nothing, routine_no_operator, 0};
        c_syscall s;
        syscall_init(s, name(k.name), rec);
        EXPECT_EQ(s.call_flags, k.flags) << k.name << " " << k.kind;
    }
    c_module m(name("A"), routine_kind_function);
    // The decision uses the name passed in, not the module's own name, which is A here. A value of
    // 1 sets the flag and -1 clears it again.
    m.mark_life_cycle("C::INIT", 1);
    EXPECT_EQ(m.call_flags & CALL_LIFECYCLE, uint32_t(CALL_LIFECYCLE));
    m.mark_life_cycle("C::INIT", -1);
    EXPECT_EQ(m.call_flags & CALL_LIFECYCLE, 0u);
}

TEST_F(ProgramUnits, SyscallInitCopiesTheRecord) {
    const char* const keywords[] = {"abc/def", "ABC2", "x_y", nullptr};
    const routine_record rec{"sf_thing", routine_kind_function, 1, routine_any_count, keywords, sp_nothing, 7,
                             ROUTINE_UNCHECKED | ROUTINE_ANY_KEYWORD | 0x100};
    c_syscall s;
    // A leftover count, to show that initialisation clears it.
    s.calls = 5;
    syscall_init(s, name("THING"), rec);
    EXPECT_EQ(s.calls, 0u);
    EXPECT_EQ(s.name, name("THING"));
    EXPECT_EQ(s.implementation, &sp_nothing);
    EXPECT_EQ(s.inline_opcode, 7u);
    EXPECT_EQ(s.call_flags, uint32_t(CALL_UNCHECKED | CALL_ANY_KEYWORD));  // unknown bits dropped
    EXPECT_EQ(s.call_kind, uint32_t(routine_kind_function));
    EXPECT_EQ(s.max_args, routine_any_count);
    EXPECT_EQ(s.min_args, 1u);
    // The list ends at the null pointer, which is not counted.
    ASSERT_EQ(s.keyword_count, 3u);
    ASSERT_EQ(s.keywords.size, 3u);
    EXPECT_EQ(s.keywords[0], name("ABC"));  // cut at '/', upper case, interned
    EXPECT_EQ(s.keywords[1], name("ABC2"));
    EXPECT_EQ(s.keywords[2], name("X_Y"));
    EXPECT_EQ(s.entry(), &sp_nothing);

    // A null keyword list is allowed and gives an empty one.
    const routine_record bare{"sp_bare", routine_kind_procedure, 0, 0, nullptr, sp_nothing, routine_no_operator, 0};
    c_syscall b;
    syscall_init(b, name("BARE"), bare);
    EXPECT_EQ(b.keyword_count, 0u);
    EXPECT_TRUE(b.keywords.empty());
}

TEST_F(ProgramUnits, AliasSharesTheSignature) {
    const char* const keywords[] = {"one", "two", nullptr};
    const routine_record rec{"sp_orig", routine_kind_procedure, 0, routine_any_count, keywords, sp_nothing, 3,
                             ROUTINE_STATIC};
    c_syscall orig;
    syscall_init(orig, name("ORIG"), rec);
    // The alias copies the signature and remembers the routine it came from. Its keyword array is
    // separate, but the entries are the same interned names.
    c_syscall alias(name("ALIAS"), orig);
    EXPECT_EQ(alias.name, name("ALIAS"));
    EXPECT_EQ(alias.aliased, &orig);
    EXPECT_EQ(alias.implementation, orig.implementation);
    EXPECT_EQ(alias.inline_opcode, 3u);
    EXPECT_EQ(alias.max_args, routine_any_count);
    EXPECT_EQ(alias.call_flags, uint32_t(CALL_STATIC));
    ASSERT_EQ(alias.keywords.size, 2u);
    EXPECT_NE(alias.keywords.data, orig.keywords.data);  // its own list
    EXPECT_EQ(alias.keywords[1], name("TWO"));
}

TEST_F(ProgramUnits, UnboundBuiltinIsAnInternalError) {
    c_syscall s;
    // Asks for binding on first use. With nothing to bind to, the call fails but leaves the state
    // at 1, which tells a tried binding from the plain routine below, where the state stays 0.
    s.bind_first_use = 1;
    EXPECT_EQ(raised_code([&] { s.entry(); }), E_INTERN);
    EXPECT_EQ(s.binding_state, 1u);
    c_syscall plain;
    EXPECT_EQ(raised_code([&] { plain.entry(); }), E_INTERN);
    EXPECT_EQ(plain.binding_state, 0u);
}

TEST_F(ProgramUnits, ModuleResetKeepsOnlyTheMethodFlags) {
    c_module m(name("POINT::INIT"), routine_kind_function);
    c_module newer(name("POINT::INIT"), routine_kind_function);
    // Added to the method flags the constructor took from the name, so the reset has both kinds to
    // tell apart.
    m.call_flags |= CALL_STATIC | CALL_ANY_KEYWORD;
    m.keywords.push_back(name("K"));
    m.keyword_count = 1;
    m.extra_kind = EXTRA_REF;
    m.extra_index = 3;
    m.reference_count = 4;
    m.replacement = &newer;
    m.source_id = 9;
    m.activations = 2;
    m.compile_stamp = 6;
    bool added = false;
    m.add_variable(name("X"), added);
    // Names and cells are added in two steps: the variable must have its cell before a value can
    // be stored.
    m.add_variable_cells(1);
    m.variables()[0].set_long(5);

    m.reset_module();
    // Flags that come from the name survive, while those set by a signature go. A recompiled
    // method thus stays a method even though its call kind is 0 until it is set again.
    EXPECT_EQ(m.call_flags, uint32_t(CALL_METHOD | CALL_LIFECYCLE));
    EXPECT_EQ(m.call_kind, 0u);
    EXPECT_EQ(m.keyword_count, 0u);
    EXPECT_TRUE(m.keywords.empty());
    EXPECT_EQ(m.extra_kind, uint32_t(EXTRA_NONE));
    EXPECT_EQ(m.extra_index, 0u);
    EXPECT_EQ(m.reference_count, 0u);
    EXPECT_EQ(m.replacement, nullptr);
    EXPECT_EQ(m.source_id, 0u);
    EXPECT_EQ(m.activations, 0);
    EXPECT_EQ(m.compile_stamp, 6u);  // kept
    EXPECT_EQ(m.find_variable(name("X")), 0u);
    EXPECT_EQ(m.variable_count, 0u);
    // The variable's cell is dropped with its name, leaving the single undefined cell of a new
    // module.
    ASSERT_EQ(m.cells.size, 1u);
    EXPECT_TRUE(m.cells[0].is_undef());
    EXPECT_EQ(m.variable_index.bucket_count(), 32u);
}

TEST_F(ProgramUnits, CopySignatureStandsForTheOther) {
    c_module base(name("A::M"), routine_kind_function);
    base.source_id = 3;
    base.compile_stamp = 8;
    c_module entry(name("B::M"), routine_kind_procedure);
    // The copied signature overrides the entry's own kind, procedure here, and makes base its
    // replacement.
    entry.copy_signature(base);
    EXPECT_EQ(entry.call_kind, uint32_t(routine_kind_function));
    EXPECT_EQ(entry.source_id, 3u);
    EXPECT_EQ(entry.compile_stamp, 8u);
    EXPECT_EQ(entry.replacement, &base);
    EXPECT_EQ(entry.current(), &base);
    c_module newest(name("A::M"), routine_kind_function);
    base.replacement = &newest;
    // The lookup follows the whole chain, from entry to base to newest, so an inherited entry
    // finds a later version without being changed itself.
    EXPECT_EQ(entry.current(), &newest);
}

TEST_F(ProgramUnits, CellsKeepVariablesWhenTheFrontIsRebuilt) {
    c_module m(name("$MAIN$"), routine_kind_procedure);
    bool added = false;
    EXPECT_EQ(m.add_variable(name("A"), added), make_operand(SEG_VARIABLES, 0));
    EXPECT_TRUE(added);
    // Adding a known name returns its existing operand and reports that nothing was added.
    EXPECT_EQ(m.add_variable(name("A"), added), make_operand(SEG_VARIABLES, 0));
    EXPECT_FALSE(added);
    // Cells must match the names registered so far. The refused request leaves the module usable,
    // as the next line adds the right number.
    EXPECT_EQ(raised_code([&] { m.add_variable_cells(2); }), E_INTERN);  // one name only
    m.add_variable_cells(1);
    m.variables()[0].set_long(41);

    c_data literal;
    literal.set_int(7);
    c_data* literals[] = {&literal};
    // One literal, two temporaries and one hidden temporary. The front grows to two constants with
    // cell 0, so the total is 2 + 2 + 1 + 1 = 6 cells, and the variable must keep its 41 through
    // the move.
    m.install_cells(literals, 1, 2, 1);
    EXPECT_EQ(m.constant_count, 2u);
    EXPECT_EQ(m.cells.size, 2u + 2 + 1 + 1);
    EXPECT_EQ(m.cells[1].value.i2, 7);
    // Literals are fixed so that running code can't change a value that later runs will read
    // again.
    EXPECT_EQ(m.cells[1].flags & c_data::FIXED_MASK, c_data::FIXED_MASK);
    EXPECT_EQ(m.temps()[0].storage_kind(), uint32_t(CELLS_TEMP));
    EXPECT_EQ(m.hidden_temps()[0].storage_kind(), uint32_t(CELLS_HIDDEN));
    EXPECT_EQ(m.variables()[0].value.i4, 41);
    EXPECT_EQ(m.variables()[0].storage_kind(), uint32_t(CELLS_VARIABLE));
}

TEST_F(ProgramUnits, ExecutorViewOfAUnit) {
    c_module m(name("POINT::CLEANUP"), routine_kind_procedure);
    m.kind = UNIT_MODULE;
    c_command c(UNIT_COMMAND, &m);
    s_unit_view v;
    program_unit_view(&c, v);
    EXPECT_EQ(v.kind, uint32_t(UNIT_COMMAND));
    EXPECT_EQ(v.scope, &m);
    EXPECT_EQ(v.cells, c.cells.data);
    // Only cell 0: a new command has no literals or temporaries yet.
    EXPECT_EQ(v.own_count, 1u);
    EXPECT_EQ(v.call_flags, 0u);
    s_unit_view mv;
    program_unit_view(&m, mv);
    EXPECT_EQ(mv.call_flags, uint32_t(CALL_METHOD | CALL_LIFECYCLE));
    // The view points at the module's live counter and does not hold a copy of it.
    EXPECT_EQ(mv.activations, &m.activations);

    c_callback cb(&m);
    EXPECT_EQ(program_unit_callback_words(&cb), &cb.call_words);
    // Only a callback has call words; for a command the answer is null.
    EXPECT_EQ(program_unit_callback_words(&c), nullptr);
    // The code is reached through the generic unit functions, so the pointer and length given back
    // must agree with this resize.
    code_unit* code = resize_program_unit_code(&cb, 4);
    int64_t length = 0;
    EXPECT_EQ(program_unit_code(&cb, length), code);
    EXPECT_EQ(length, 4);
}

// ---- the compile utility ------------------------------------------------------------------------

struct CompiledCode : MachineTest {
    void SetUp() override {
        MachineTest::SetUp();
        compile_standin::reset();
        restore_compiler_hooks();
        restore_link_hooks();
    }
    void TearDown() override {
        compile_standin::reset();
        restore_link_hooks();
        MachineTest::TearDown();
    }
};

TEST_F(CompiledCode, CommandIsLinkedOnItsCells) {
    c_compiled_code code(*machine);
    std::unique_ptr<c_command> cmd = code.command("a = 2 & b = a * 300");
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd->kind, uint32_t(UNIT_COMMAND));
    // The command's names belong to $MAIN$, so its variables outlive the command itself.
    EXPECT_EQ(cmd->scope, &code.main());
    EXPECT_EQ(cmd->cells.size, cmd->cell_count());
    // Cell 0 and the literal 300 (2 is one of the executor's constants).
    EXPECT_EQ(cmd->constant_count, 2u);
    ASSERT_NE(code.variable("A"), nullptr);
    ASSERT_NE(code.variable("B"), nullptr);
    // Every operand unit carries the cell its word names.
    bool saw_literal = false, saw_variable = false;
    // Instructions differ in length, so the walk starts at a header and steps by the length stored
    // there.
    for (int64_t p = 0; p < int64_t(cmd->code.size); p += cmd->code[size_t(p)].length()) {
        const code_unit* h = cmd->code.data + p;
        // The index counts from the instruction's header, not from the start of the code.
        for_each_operand_unit(h, h->length(), [&](int32_t i) {
            const code_unit& u = h[i];
            if (u.segment() == SEG_LITERALS) {
                // Literals lie in the command's own cells, while variables lie in those of $MAIN$.
                // Linking has to use the right base for each.
                EXPECT_EQ(u.cell(), cmd->cells.data + u.slot());
                saw_literal = true;
            }
            if (u.segment() == SEG_VARIABLES) {
                EXPECT_EQ(u.cell(), code.main().variables() + u.slot());
                saw_variable = true;
            }
        });
    }
    EXPECT_TRUE(saw_literal);
    EXPECT_TRUE(saw_variable);

    // A second command adds a variable: $MAIN$'s cells move and the earlier names keep theirs.
    code.variable("A")->set_long(12);
    std::unique_ptr<c_command> more = code.command("c = a");
    ASSERT_NE(more, nullptr);
    // The variable is looked up again, because a pointer taken before the second command could
    // refer to the old cells.
    EXPECT_EQ(code.variable("A")->value.i4, 12);
    EXPECT_EQ(code.main().variable_count, 3u);
}

// Runs a linked command in the direct loop, then returns to the unit that was current.
int run_command(c_machine& m, c_command& cmd) {
    c_exec* before = m.unit;
    m.unit = &cmd;
    m.ip = cmd.code.data;
    m.resume_ip = nullptr;
    m.install_unit_segments(&cmd);
    const int rc = exec_loop_direct(&m, 0);
    m.unit = before;
    return rc;
}

TEST_F(CompiledCode, CompiledCommandsRunOnTheirCells) {
    c_compiled_code code(*machine);
    std::unique_ptr<c_command> first = code.command("a = 2 & b = a * 300 & s = 'xy'");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(run_command(*machine, *first), LOOP_STOP);
    // 2 * 300 is 600, which fits the 16-bit integer that both constants have.
    EXPECT_EQ(code.variable("B")->value.i2, 600);
    // A later command adds variables, which moves $MAIN$'s cells.
    std::unique_ptr<c_command> second = code.command("c = b + 1 & d = 7L * 1000000");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(run_command(*machine, *second), LOOP_STOP);
    EXPECT_EQ(code.variable("C")->value.i2, 601);
    // The L makes the product a 32-bit one; 7000000 would not fit in 16 bits.
    EXPECT_EQ(code.variable("D")->value.i4, 7000000);
    // A command off the call stack finds the moved cells after a variable pass.
    link_code(*machine, first.get(), LINK_VARIABLES);
    // Cleared so that the 600 below can only come from running the command again.
    code.variable("B")->set_int(0);
    EXPECT_EQ(run_command(*machine, *first), LOOP_STOP);
    EXPECT_EQ(code.variable("B")->value.i2, 600);
}

TEST_F(CompiledCode, RoutineCarriesItsSignature) {
    c_compiled_code code(*machine);
    c_module* f = code.routine("function f, x, y, big=b, _extra=e\n  return, x + 1\nend\n", "F",
                               routine_kind_function);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, uint32_t(UNIT_MODULE));
    EXPECT_EQ(f->call_kind, uint32_t(routine_kind_function));
    EXPECT_EQ(f->positional_count, 2u);
    // The two positional parameters take variable cells 0 and 1, so keywords begin at 2.
    EXPECT_EQ(f->first_keyword_cell, 2u);
    // _EXTRA is counted along with BIG and has an entry in the list as well.
    EXPECT_EQ(f->keyword_count, 2u);
    ASSERT_EQ(f->keywords.size, 2u);
    EXPECT_STREQ(f->keywords[0], "BIG");
    EXPECT_EQ(f->extra_kind, uint32_t(EXTRA_PLAIN));
    // BIG is the name callers write and B the variable that receives it, so only B takes a cell.
    EXPECT_EQ(f->variable_count, 4u);  // X, Y, B, E
    EXPECT_EQ(f->cells.size, f->cell_count());
    EXPECT_EQ(f->compile_stamp, 1u);
    EXPECT_FALSE(f->code.empty());
}

TEST_F(CompiledCode, MainLevelCodeKeepsTheVariablesOfMain) {
    c_compiled_code code(*machine);
    std::unique_ptr<c_command> cmd = code.command("a = 5");
    ASSERT_NE(cmd, nullptr);
    ASSERT_EQ(run_command(*machine, *cmd), LOOP_STOP);
    // The source holds a procedure followed by main-level code. The call returns P, and the
    // statements after it become the code of $MAIN$.
    ASSERT_NE(code.routine("pro p\n  x = 2\nend\nq = a + 1\nend\n", "P", routine_kind_procedure), nullptr);
    c_module& main = code.main();
    EXPECT_FALSE(main.code.empty());
    EXPECT_EQ(main.variable_count, main.variable_slots);
    EXPECT_EQ(main.cells.size, main.cell_count());
    // Q exists as soon as the code is compiled; the new main-level code has not been run.
    ASSERT_NE(code.variable("Q"), nullptr);
    // The earlier value survives although $MAIN$ has been given new code and another variable.
    EXPECT_EQ(code.variable("A")->value.i2, 5);
}

}  // namespace
}  // namespace tl::test
