#include "exec/link_test_util.h"

#include "core/error.h"

#include <cstring>

namespace tl::test {
namespace {

using Breakpoints = LinkTest;

// A routine of file 3, lines 10 to 20: statement starts on 10, 12, 12 again and 15, then the end
// statement on 20.
struct routine_code {
    linked_unit unit{UNIT_MODULE, 0, 0, 0, 1};
    std::vector<int64_t> starts;
    explicit routine_code(uint32_t source = 3) {
        unit.source_id = source;
        for (int32_t line : {10, 12, 12, 15}) {
            starts.push_back(unit.emit(OP_LINE_CHECKED, {line_unit(source, line)}));
            unit.emit(OP_INC, {operand_unit(7, 0)});
        }
        starts.push_back(unit.emit(OP_MARK, {line_unit(source, 20)}));
        unit.emit(OP_RETURN, {});
    }
    int32_t index_at(size_t k) const { return statement_breakpoint(&unit.code[size_t(starts[k])]); }
    void set_reached(size_t k) { unit.code[size_t(starts[k]) + 2].set_i32(statement_record::reached_word, 1); }
    s_routine_entry entry() {
        s_routine_entry e;
        e.unit = unit.as_exec();
        e.compiled = 1;
        e.source_id = unit.source_id;
        e.first_line = 10;
        e.last_line = 20;
        e.statement_lines = 5;
        return e;
    }
};

TEST_F(Breakpoints, ArmingFindsTheRoutineOfTheLine) {
    routine_code other;     // function 1: lines 10..20 of file 4
    other.unit.source_id = 4;
    routine_code target;    // procedure 2 of file 3
    session.functions.push_back(other.entry());
    session.procedures.push_back(s_routine_entry{});
    session.procedures.push_back(target.entry());
    session.add_breakpoint(3, 12);
    arm_breakpoint(*machine, 0, true);
    // Only the first start of the line is marked.
    EXPECT_EQ(target.index_at(1), 0);
    EXPECT_EQ(target.index_at(2), -1);
    EXPECT_EQ(other.index_at(1), -1);
    EXPECT_EQ(session.breakpoints[0].routine_ref, 2 * 2 + 1);
    arm_breakpoint(*machine, 0, false);
    EXPECT_EQ(target.index_at(1), -1);
}

TEST_F(Breakpoints, StaleCacheAndMainAndMisses) {
    routine_code target;  // function 1
    session.functions.push_back(target.entry());
    session.add_breakpoint(3, 15);
    session.breakpoints[0].routine_ref = 2 * 7 + 1;  // a procedure slot that does not exist
    arm_breakpoint(*machine, 0, true);
    EXPECT_EQ(target.index_at(3), 0);
    EXPECT_EQ(session.breakpoints[0].routine_ref, 2);

    // $MAIN$ of file 9 holds a line no routine covers.
    main_linked.source_id = 9;
    const int64_t at = main_linked.emit(OP_LINE_CHECKED, {line_unit(9, 2)});
    main_linked.emit(OP_END, {});
    session.add_breakpoint(9, 2);
    // No statement on the line, deleted records, records without a file: nothing, no error.
    session.add_breakpoint(3, 11);
    session.add_breakpoint(3, 10, 0);
    session.add_breakpoint(0, 10);
    arm_all_breakpoints(*machine, true);
    EXPECT_EQ(statement_breakpoint(&main_linked.code[size_t(at)]), 1);
    EXPECT_EQ(target.index_at(0), -1);
    EXPECT_EQ(target.index_at(3), 0);
    EXPECT_NO_THROW(arm_breakpoint(*machine, 99, true));
}

TEST_F(Breakpoints, RelinkingNewCodePlacesTheBreakpointAgain) {
    routine_code first;
    session.functions.push_back(first.entry());
    session.add_breakpoint(3, 15);
    arm_breakpoint(*machine, 0, true);
    EXPECT_EQ(first.index_at(3), 0);
    routine_code recompiled;
    session.functions[1] = recompiled.entry();
    EXPECT_EQ(recompiled.index_at(3), -1);
    link_code(*machine, recompiled.unit.as_exec(), LINK_RUN);
    EXPECT_EQ(recompiled.index_at(3), 0);
}

std::vector<int32_t> long_values(const c_data& cell) {
    std::vector<int32_t> out;
    if (cell.type() != LONG) return {-999};
    const int32_t* p = static_cast<const int32_t*>(cell.address());
    for (int64_t i = 0; i < cell.n_elements(); ++i) out.push_back(p[i]);
    if (cell.is_scalar() && out == std::vector<int32_t>{0}) return {};
    return out;
}

TEST_F(Breakpoints, CoverageReportsReachedAndMissedLines) {
    routine_code r;
    session.procedures.push_back(r.entry());
    session.procedure_names[name("WORK")] = 1;
    r.set_reached(0);
    r.set_reached(2);
    const struct { int32_t flags; std::vector<int32_t> missed, ran; uint32_t count; } cases[] = {
        {0, {12, 15}, {10, 12}, 4},
        {COVERAGE_WITH_END, {12, 15, 20}, {10, 12}, 5},
    };
    for (const auto& k : cases) {
        c_data missed, ran, count;
        statement_coverage(*machine, name("WORK"), false, missed, ran, count, k.flags);
        EXPECT_EQ(long_values(missed), k.missed) << k.flags;
        EXPECT_EQ(long_values(ran), k.ran) << k.flags;
        EXPECT_EQ(count.type(), int32_t(ULONG));
        EXPECT_EQ(*static_cast<const uint32_t*>(count.address()), k.count);
        missed.undef();
        ran.undef();
        count.undef();
    }
    // Clearing: afterwards the routine looks as if it never ran.
    c_data missed, ran, count;
    statement_coverage(*machine, name("WORK"), false, missed, ran, count, COVERAGE_CLEAR);
    EXPECT_TRUE(missed.is_undef());
    statement_coverage(*machine, name("WORK"), false, missed, ran, count, 0);
    EXPECT_EQ(long_values(missed), (std::vector<int32_t>{10, 12, 12, 15}));
    EXPECT_TRUE(ran.is_scalar());
    EXPECT_EQ(long_values(ran), std::vector<int32_t>{});
    missed.undef();
    ran.undef();
    count.undef();
}

TEST_F(Breakpoints, CoverageOfAnUnknownRoutine) {
    c_data a, b, c;
    try {
        statement_coverage(*machine, name("NOPE"), true, a, b, c, 0);
        ADD_FAILURE();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_INTERN);
        EXPECT_STREQ(e.text, "not found");
    }
    statement_coverage(*machine, name("NOPE"), true, a, b, c, COVERAGE_QUIET);
    for (c_data* cell : {&a, &b, &c}) {
        EXPECT_EQ(cell->type(), int32_t(LONG));
        EXPECT_EQ(*static_cast<const int32_t*>(cell->address()), 0);
    }
}

TEST_F(Breakpoints, SkippingStatements) {
    const struct { int32_t count; size_t stop_start; bool at_return; } cases[] = {
        {1, 1, false},
        {2, 2, false},
        {3, 3, false},
        {4, 3, true},  // only the mark and the return follow
        {9, 3, true},
    };
    for (const auto& k : cases) {
        routine_code r;
        machine->push_frame(r.unit.as_exec());
        machine->ip = &r.unit.code[size_t(r.starts[0])];
        skip_statements(*machine, k.count);
        const code_unit* expected = k.at_return ? &r.unit.code[r.unit.code.size() - 2]
                                                : &r.unit.code[size_t(r.starts[k.stop_start])];
        EXPECT_EQ(machine->ip, expected) << k.count;
        EXPECT_EQ(uint32_t(machine->frame->line), uint32_t(statement_line_number(&r.unit.code[size_t(r.starts[k.stop_start])])))
            << k.count;
        machine->pop_frame();
    }
}

TEST_F(Breakpoints, SkippingErrors) {
    routine_code r;
    machine->ip = &r.unit.code[0];
    try {
        skip_statements(*machine, 1);
        ADD_FAILURE();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_NOSKIP);
    }
    machine->push_frame(r.unit.as_exec());
    for (int32_t bad : {0, -2}) {
        try {
            skip_statements(*machine, bad);
            ADD_FAILURE();
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, E_RANGE);
            EXPECT_EQ(e.arg_flags, 0u);
        }
    }
    machine->pop_frame();
}

}  // namespace
}  // namespace tl::test
