/*
 * Builds small units of instructions by hand, runs the link pass on them and compares the
 * rewritten code with positions and cells worked out in the tests. The link tests emit
 * instructions, call link_code with LINK_RUN or LINK_VARIABLES and then read the unit's own
 * vector, since the pass rewrites it in place. Later tests cover the builders of callback units,
 * whose code comes out already linked, and the rebinding of a command after its module's variables
 * move. Routine objects are made-up addresses from the session hooks, so a wrong index or kind
 * shows up as a different pointer.
 */
#include "exec/link_test_util.h"

#include "core/error.h"

namespace tl::test {
namespace {

using LinkPass = LinkTest;

// A routine with a statement start, an addition, a backward conditional branch, a function call
// with one positional and one keyword argument, a backward jump and the end.
struct sample_code {
    // One literal cell, two temporaries, one hidden temporary and three variables. The operands
    // below address them by segment number: 4 for the literals, 5 for the temporaries, 7 for the
    // variables.
    linked_unit unit{UNIT_MODULE, 1, 2, 1, 3};
    int64_t line_at, add_at, branch_at, call_at, jump_at, end_at;

    sample_code() {
        // The instructions take 3, 5, 4, 10, 3 and 2 units, so they start at 0, 3, 8, 12, 22 and
        // 25.
        line_at = unit.emit(OP_LINE, {line_unit(3, 5)});
        add_at = unit.emit(OP_ADD, {operand_unit(7, 0), operand_unit(7, 1), operand_unit(5, 0)});
        branch_at = unit.emit(OP_IF_FALSE, {operand_unit(5, 0), int_unit(int32_t(3))});
        code_unit routine = int_unit(7);
        // Unit 3 of a call holds 2 + positional + 2 * keyword arguments, here 5, and unit 4 the
        // two counts themselves. One cache unit follows the positional arguments even without
        // keywords; then come two units per keyword, the second being its value, and last the
        // result.
        call_at = unit.emit(OP_USERFUNC, {routine, int_unit(call_layout::count_word(1, 1)), int_unit(1, 1),
                                          operand_unit(7, 2), code_unit{}, code_unit{}, operand_unit(4, 0),
                                          operand_unit(5, 1)});
        jump_at = unit.emit(OP_JUMP, {int_unit(0)});
        end_at = unit.emit(OP_END, {});
    }
};

TEST_F(LinkPass, TargetsBecomeOffsetsAndHeadersGetDistances) {
    sample_code s;
    // The positions expected below depend on this hand-written call having the 10 units its counts
    // imply.
    ASSERT_EQ(s.unit.code[s.call_at].length(), instruction_length(&s.unit.code[s.call_at]));
    link_code(*machine, s.unit.as_exec(), LINK_RUN);
    const auto& c = s.unit.code;
    // Header, back distance, length copy of every instruction.
    const struct { int64_t at; int32_t back; } expected[] = {
        {s.line_at, 0}, {s.add_at, 3}, {s.branch_at, 5}, {s.call_at, 4}, {s.jump_at, 10}, {s.end_at, 3},
    };
    // A back distance is the length of the instruction before: the jump at 22 has 10, the length
    // of the call at 12. The first instruction has 0.
    for (const auto& e : expected) {
        EXPECT_EQ(c[e.at].back_distance(), e.back) << e.at;
        EXPECT_EQ(c[e.at].length_copy(), c[e.at].length()) << e.at;
    }
    // Linked targets count from the header of the branching instruction, not from the unit that
    // holds them: 3 - 8 gives -5.
    EXPECT_EQ(c[s.branch_at + 3].target(), 3 - int32_t(s.branch_at));
    EXPECT_LT(c[s.branch_at + 3].target(), 0);
    EXPECT_EQ(c[s.jump_at + 2].target(), -int32_t(s.jump_at));
}

TEST_F(LinkPass, OperandsGetTheirCellsAndCallsTheirRoutine) {
    sample_code s;
    link_code(*machine, s.unit.as_exec(), LINK_RUN);
    const auto& c = s.unit.code;
    // Units 0 and 1 are the header and the compiler unit, so operands start at unit 2.
    EXPECT_EQ(c[s.add_at + 2].cell(), s.unit.var(0));
    EXPECT_EQ(c[s.add_at + 3].cell(), s.unit.var(1));
    EXPECT_EQ(c[s.add_at + 4].cell(), s.unit.temp(0));
    EXPECT_EQ(c[s.branch_at + 2].cell(), s.unit.temp(0));
    const code_unit* call = &c[s.call_at];
    EXPECT_EQ(call[call_layout::routine_unit].pointer<void>(), fake_session::user_object(7, routine_kind_function));
    EXPECT_EQ(call[5].cell(), s.unit.var(2));
    EXPECT_EQ(call[6].cell(), nullptr);              // keyword cache
    EXPECT_EQ(call[8].cell(), &s.unit.cells[0]);     // keyword value: literal 0
    EXPECT_EQ(call[9].cell(), s.unit.temp(1));       // result
}

TEST_F(LinkPass, SystemCallsBindBuiltInsByKind) {
    linked_unit u(UNIT_COMMAND, 0, 1, 0, 0);
    u.scope = &main_linked;
    const struct { uint32_t op; int32_t kind; bool user; } cases[] = {
        {OP_SYSFUNC, routine_kind_function, false}, {OP_SYSPRO, routine_kind_procedure, false},
        {OP_SYSFUNC_FAST, routine_kind_function, false}, {OP_SYSPRO_BOUND, routine_kind_procedure, false},
        {OP_USERFUNC, routine_kind_function, true}, {OP_USERPRO, routine_kind_procedure, true},
    };
    std::vector<int64_t> at;
    for (const auto& k : cases) {
        // A call without arguments: routine index 4, count word, zero counts and keyword cache
        // make 6 units. Operations with a result in their descriptor get a seventh unit for it.
        std::vector<code_unit> rest{int_unit(4), int_unit(call_layout::count_word(0, 0)), int_unit(0), code_unit{}};
        if (instr_desc_table[k.op].results) rest.push_back(operand_unit(5, 0));
        at.push_back(u.emit(k.op, rest));
    }
    u.emit(OP_END, {});
    link_code(*machine, u.as_exec(), LINK_RUN);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // System and user objects have separate address ranges and include the kind, so a call
        // bound through the wrong table or with the kinds swapped fails here.
        const void* expected = cases[i].user ? static_cast<const void*>(fake_session::user_object(4, cases[i].kind))
                                             : fake_session::system_object(4, cases[i].kind);
        EXPECT_EQ(u.code[size_t(at[i]) + 2].pointer<void>(), expected) << cases[i].op;
    }
}

TEST_F(LinkPass, SegmentBasesOfTheRunningUnitStay) {
    sample_code s;
    // Another unit runs: its bases are installed.
    linked_unit running(UNIT_MODULE, 2, 1, 1, 2);
    // The running unit goes on with the bases in the table after another unit is linked, so
    // link_code has to leave them as they were, in both passes.
    machine->install_unit_segments(running.as_exec());
    ASSERT_EQ(machine->segment_table[SEG_VARIABLES], running.var(0));
    c_data* before[8];
    for (int i = 0; i < 8; ++i) before[i] = machine->segment_table[i];
    link_code(*machine, s.unit.as_exec(), LINK_RUN);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(machine->segment_table[i], before[i]) << i;
    link_code(*machine, s.unit.as_exec(), LINK_VARIABLES);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(machine->segment_table[i], before[i]) << i;
    // Also when the pass fails part way.
    s.unit.code[s.end_at].set_opcode(200);
    // The bad opcode is in the last instruction, behind five good ones. Restoring the table
    // therefore cannot depend on a normal return from the pass.
    EXPECT_THROW(link_code(*machine, s.unit.as_exec(), LINK_RUN), c_error);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(machine->segment_table[i], before[i]) << i;
}

TEST_F(LinkPass, BrokenCodeIsAnInternalError) {
    // A length shorter than the descriptor's, one past the end, and a call whose counts overrun it.
    for (int variant = 0; variant < 3; ++variant) {
        // Each variant needs a new sample, because the damage stays in the code.
        sample_code s;
        // The addition needs 5 units: header, compiler unit, two operands and the result.
        if (variant == 0) s.unit.code[s.add_at].set_length(3);
        // END starts at 25 in a code of 27 units, so a length of 5 would reach to 30.
        if (variant == 1) s.unit.code[s.end_at].set_length(5);
        if (variant == 2) s.unit.code[s.call_at + call_layout::counts_unit].set_i32(0, 9);
        try {
            link_code(*machine, s.unit.as_exec(), LINK_RUN);
            ADD_FAILURE() << variant;
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, E_INTERN) << variant;
            EXPECT_EQ(e.arg_flags, 0u) << variant;
        }
    }
}

TEST_F(LinkPass, EmptyUnitLinks) {
    linked_unit u(UNIT_COMMAND, 0, 0, 0, 0);
    u.scope = &main_linked;
    // For an empty vector the unit_code hook gives a null pointer and length 0, and both passes
    // have to accept that.
    EXPECT_NO_THROW(link_code(*machine, u.as_exec(), LINK_RUN));
    EXPECT_NO_THROW(link_code(*machine, u.as_exec(), LINK_VARIABLES));
}

TEST_F(LinkPass, VariablePassOnlyMovesCells) {
    sample_code s;
    link_code(*machine, s.unit.as_exec(), LINK_RUN);
    const std::vector<code_unit> linked = s.unit.code;
    // The module's variable table grew: its cells moved to a new block.
    s.unit.vars = 5;
    // The new block is allocated before reset() frees the old one, so the addresses differ and a
    // cell left unmoved cannot match by chance. It has 1 + 2 + 1 + 5 = 9 cells instead of 7.
    s.unit.cells.reset(new c_data[s.unit.own + s.unit.temps + s.unit.hidden + s.unit.vars]);
    link_code(*machine, s.unit.as_exec(), LINK_VARIABLES);
    EXPECT_EQ(s.unit.code[s.add_at + 2].cell(), s.unit.var(0));
    // Temporaries share the block with the variables, so the variable pass has to rebind them too.
    EXPECT_EQ(s.unit.code[s.call_at + 9].cell(), s.unit.temp(1));
    // Targets, distances and routine objects are as the full link left them.
    EXPECT_EQ(s.unit.code[s.branch_at + 3].target(), linked[size_t(s.branch_at) + 3].target());
    EXPECT_EQ(s.unit.code[s.jump_at].back_distance(), linked[size_t(s.jump_at)].back_distance());
    EXPECT_EQ(s.unit.code[s.call_at + 2].half[1], linked[size_t(s.call_at) + 2].half[1]);
}

TEST_F(LinkPass, BreakpointIndicesAreWrittenForTheUnitsFile) {
    const struct { std::vector<std::array<int32_t, 3>> records; uint32_t source; int32_t at5, at6; } cases[] = {
        {{{3, 5, 1}}, 3, 0, -1},
        {{{3, 5, 1}, {3, 5, 1}}, 3, 1, -1},          // the later record wins
        {{{3, 5, 1}, {3, 5, 0}}, 3, 0, -1},          // a deleted one does not hide a live one
        {{{4, 5, 1}, {3, 6, 1}}, 3, -1, 1},          // other files are ignored
        {{{0, 5, 1}}, 0, -1, -1},                    // no source file, no breakpoints
    };
    for (const auto& k : cases) {
        session.breakpoints.clear();
        for (const auto& r : k.records) session.add_breakpoint(r[0], r[1], r[2]);
        linked_unit u(UNIT_MODULE, 0, 0, 0, 0);
        u.source_id = k.source;
        const int64_t a = u.emit(OP_LINE, {line_unit(k.source, 5)});
        const int64_t b = u.emit(OP_LINE_CHECKED, {line_unit(k.source, 6)});
        u.emit(OP_RETURN, {});
        link_code(*machine, u.as_exec(), LINK_RUN);
        EXPECT_EQ(statement_breakpoint(&u.code[size_t(a)]), k.at5);
        EXPECT_EQ(statement_breakpoint(&u.code[size_t(b)]), k.at6);
    }
}

// Which units of a variable-length instruction are operands.
TEST(LinkOperands, TailsOfVariableLengthInstructions) {
    // One instruction reduced to its count words. The other units stay zero, since the walk has to
    // find the operands from the opcode and the counts alone.
    struct tail_case {
        const char* what;
        uint32_t op;
        std::vector<std::pair<int, std::array<int32_t, 2>>> words;  // unit, words 0 and 1
        int32_t length;
        std::vector<int32_t> operands;
    };
    // In the first case the count word 6 is 2 + 2 positional + 2 for one keyword. Units 5 and 6
    // are the arguments, 7 the cache, 8 belongs to the keyword but is no operand, 9 is its value
    // and 10 the result, which makes 11 units.
    const tail_case cases[] = {
        {"function call, 2 positional, 1 keyword", OP_SYSFUNC, {{3, {6, 0}}, {4, {2, 1}}}, 11, {5, 6, 9, 10}},
        {"procedure call, no arguments", OP_USERPRO, {{3, {2, 0}}, {4, {0, 0}}}, 6, {}},
        {"concatenation of 3", OP_CONCAT, {{2, {3, 1}}}, 7, {3, 4, 5, 6}},
        {"range of 2", OP_RANGE_ARRAY, {{2, {2, 0}}}, 6, {3, 4, 5}},
        {"neutralised constructor", OP_SKIP, {{2, {2, 0}}}, 5, {3, 4}},
        {"subscript list, 2 kinds, 3 values", OP_SUBS_GET, {{3, {2, 0}}, {4, {5, 0}}}, 11, {2, 7, 8, 9, 10}},
        {"n index subscripts", OP_INDEXN_SET, {{3, {2, 0}}}, 7, {2, 4, 5, 6}},
        {"member chain, 2 steps, 2 values", OP_CHAIN_GET, {{5, {7, 0}}, {7, {2, 0}}, {8, {2, 0}}}, 14, {2, 3, 11, 12, 13}},
        {"anonymous structure of 2", OP_STRUCT_ANON, {{4, {6, 0}}}, 12, {7, 10, 11}},
        {"object creation by literal name", OP_NEW_OBJECT_NAMED, {}, 5, {3, 4}},
        {"reserved form", OP_RESERVED34, {{3, {5, 0}}}, 9, {}},
    };
    for (const auto& k : cases) {
        std::vector<code_unit> code(size_t(k.length), code_unit{});
        code[0].set_header(k.op, k.length);
        for (const auto& w : k.words) {
            code[size_t(w.first)].set_i32(0, w.second[0]);
            code[size_t(w.first)].set_i32(1, w.second[1]);
        }
        ASSERT_EQ(instruction_length(code.data()), k.length) << k.what;
        std::vector<int32_t> seen;
        // Collecting in visiting order makes the comparison check the order as well as the set.
        for_each_operand_unit(code.data(), k.length, [&](int32_t i) { seen.push_back(i); });
        EXPECT_EQ(seen, k.operands) << k.what;
    }
}

TEST_F(LinkPass, FunctionCallUnitLayout) {
    linked_unit cb(UNIT_CALLBACK, 0, 0, 0, 0);
    cb.scope = &main_linked;
    build_call_unit(*machine, cb.as_exec(), 12, routine_kind_function, 2);
    ASSERT_EQ(cb.code.size(), 11u);
    // Taken after the build, because the resize hook assigns the vector anew and can move its
    // block.
    const code_unit* c = cb.code.data();
    EXPECT_EQ(c[0].opcode(), uint32_t(OP_USERFUNC));
    EXPECT_EQ(c[0].length(), 9);
    EXPECT_EQ(c[2].routine_index(), 12);
    EXPECT_EQ(c[2].pointer<void>(), fake_session::user_object(12, routine_kind_function));
    EXPECT_EQ(c[3].i32(0), 4);
    EXPECT_EQ(c[4].i32(0), 2);
    EXPECT_EQ(c[4].i32(1), 0);
    // Units 5 and 6 are the arguments and 8 the result. Both the operand word and the cell pointer
    // lead to the machine's undefined constant as a placeholder.
    for (int i : {5, 6, 8}) {
        EXPECT_EQ(c[i].operand(), make_operand(SEG_CONSTANTS, CONST_UNDEF)) << i;
        EXPECT_EQ(c[i].cell(), &machine->constants[CONST_UNDEF]) << i;
    }
    EXPECT_EQ(c[7].half[0], 0u);
    EXPECT_EQ(c[9].opcode(), uint32_t(OP_END));
    EXPECT_EQ(c[9].length(), 2);
    EXPECT_EQ(c[9].back_distance(), 9);
    EXPECT_EQ(cb.words.routine_index, 12);
    EXPECT_EQ(cb.words.kind, routine_kind_function);
    EXPECT_EQ(cb.words.arg_count, 2);

    // Retargeting changes the routine only.
    retarget_call_unit(*machine, cb.as_exec(), 30);
    EXPECT_EQ(c[2].routine_index(), 30);
    EXPECT_EQ(c[2].pointer<void>(), fake_session::user_object(30, routine_kind_function));
    EXPECT_EQ(cb.words.routine_index, 30);
    EXPECT_EQ(c[9].back_distance(), 9);
}

TEST_F(LinkPass, ProcedureCallUnitByName) {
    // The table is keyed by the upper-case name and the hook looks for an exact match, so the
    // lower-case string below is found only if the builder converts it first.
    session.procedure_names[name("MY_PRO")] = 5;
    linked_unit cb(UNIT_CALLBACK, 0, 0, 0, 0);
    cb.scope = &main_linked;
    c_data routine_name;
    routine_name.set_string_cstr("my_pro");
    build_call_unit_by_name(*machine, cb.as_exec(), routine_name, routine_kind_procedure, 0);
    routine_name.undef();
    ASSERT_EQ(cb.code.size(), 8u);
    EXPECT_EQ(cb.code[0].opcode(), uint32_t(OP_USERPRO));
    EXPECT_EQ(cb.code[0].length(), 6);
    EXPECT_EQ(cb.code[2].routine_index(), 5);
    EXPECT_EQ(cb.code[2].pointer<void>(), fake_session::user_object(5, routine_kind_procedure));
    EXPECT_EQ(cb.code[6].opcode(), uint32_t(OP_END));
    EXPECT_EQ(cb.words.kind, routine_kind_procedure);
}

TEST_F(LinkPass, BracketUnitLayouts) {
    // The right side passes n + 2 arguments and the left side n + 4. For side 0 with n = 2 that is
    // 6 arguments, a count word of 2 + 6 = 8 and a call of 4 + 8 = 12 units; a function call has
    // one unit more for its result.
    const struct { int32_t side; int32_t n; uint32_t method_op, call_op; int32_t call_length, count, npos; const char* method; } cases[] = {
        {1, 2, OP_METHOD_FUNC, OP_USERFUNC, 11, 6, 4, "_OVERLOADBRACKETSRIGHTSIDE"},
        {0, 2, OP_METHOD_PRO, OP_USERPRO, 12, 8, 6, "_OVERLOADBRACKETSLEFTSIDE"},
        {1, 0, OP_METHOD_FUNC, OP_USERFUNC, 9, 4, 2, "_OVERLOADBRACKETSRIGHTSIDE"},
    };
    for (const auto& k : cases) {
        linked_unit cb(UNIT_CALLBACK, 0, 0, 0, 0);
        cb.scope = &main_linked;
        build_bracket_unit(*machine, cb.as_exec(), k.side, k.n);
        const code_unit* c = cb.code.data();
        ASSERT_EQ(cb.code.size(), size_t(4 + k.call_length + 2));
        EXPECT_EQ(c[0].opcode(), k.method_op);
        EXPECT_EQ(c[0].length(), 4);
        for (int i : {2, 3}) {
            EXPECT_EQ(c[i].name(), name(k.method));
            EXPECT_EQ(reinterpret_cast<const char*>(uintptr_t(c[i].half[0])), name(""));
        }
        const code_unit* call = c + 4;
        EXPECT_EQ(call[0].opcode(), k.call_op);
        EXPECT_EQ(call[0].length(), k.call_length);
        EXPECT_EQ(call[0].back_distance(), 4);
        // Index 0 names no routine, since entry 0 of the session's tables is a filler. The build
        // leaves the routine open.
        EXPECT_EQ(call[2].routine_index(), 0);
        EXPECT_EQ(call[3].i32(0), k.count);
        EXPECT_EQ(call[4].i32(0), k.npos);
        for (int32_t i = 0; i < k.npos; ++i) EXPECT_EQ(call[5 + i].cell(), &machine->constants[CONST_UNDEF]);
        EXPECT_EQ(call[5 + k.npos].half[0], 0u);
        EXPECT_EQ(c[4 + k.call_length].opcode(), uint32_t(OP_END));
        EXPECT_EQ(cb.words.side, k.side);
        EXPECT_EQ(cb.words.arg_count, k.n);
    }
}

TEST_F(LinkPass, GrowingMainRelinksCommandsOnTheStack) {
    linked_unit module(UNIT_MAIN, 0, 0, 0, 2);
    linked_unit command(UNIT_COMMAND, 0, 0, 0, 0);
    command.scope = &module;
    command.emit(OP_STORE, {operand_unit(7, 0), operand_unit(7, 1)});
    command.emit(OP_END, {});
    link_code(*machine, command.as_exec(), LINK_RUN);
    EXPECT_EQ(command.code[2].cell(), module.var(0));
    // The rebind below is given the module, not the command, and has to reach the command through
    // this frame.
    machine->push_frame(command.as_exec());
    // One variable added: the module's cells move.
    module.vars = 3;
    module.cells.reset(new c_data[3]);
    rebind_module_variables(*machine, module.as_exec(), 1);
    EXPECT_EQ(command.code[2].cell(), module.var(0));
    EXPECT_EQ(command.code[3].cell(), module.var(1));
    // The variable base must follow the move too, or access through the segment table would use
    // the freed block.
    EXPECT_EQ(machine->segment_table[SEG_VARIABLES], module.var(0));
    machine->pop_frame();
}

}  // namespace
}  // namespace tl::test
