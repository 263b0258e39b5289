// Running units: hand-built code run through machine_run, with the error unit's lines captured.
// Messages, tracebacks, CATCH, ON_ERROR, boundaries and control signals are the contract.
#include "link_test_util.h"

#include "compiler/program_units.h"
#include "core/allocation_failure.h"
#include "core/error.h"
#include "exec/machine_run.h"
#include "exec/run_loop.h"

#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace tl::test {
namespace {

const char* const variable_names[] = {"A", "B", "C", "D"};

// Units named X (not $MAIN$) come from /dir/x.pro.
const char* source_of(c_session*, c_exec* u) {
    static std::map<std::string, std::string> paths;
    const char* name = reinterpret_cast<fake_unit*>(u)->name;
    if (!name || name[0] == '$') return "";
    std::string& path = paths[name];
    if (path.empty()) {
        path = "/dir/";
        for (const char* c = name; *c; ++c) path += char(std::tolower(static_cast<unsigned char>(*c)));
        path += ".pro";
    }
    return path.c_str();
}

const char* slot_name(c_exec*, uint64_t operand) {
    const uint32_t slot = operand_slot_index(operand);
    return operand_segment(operand) == SEG_VARIABLES && slot < 4 ? variable_names[slot] : nullptr;
}

struct RunTest : LinkTest {
    std::vector<std::unique_ptr<linked_unit>> units;

    void SetUp() override {
        LinkTest::SetUp();
        restore_run_hooks();
        run_hooks.unit_source_file = source_of;
        run_hooks.variable_name = slot_name;
        main_unit.name = name("$MAIN$");
        machine->except_level = 1;
    }
    void TearDown() override {
        machine->reset_to_main();
        restore_run_hooks();
        interrupt_flag.store(0);
        LinkTest::TearDown();
    }

    // A unit with two literal cells (slot 1 INT 5, slot 2 INT 0), one temporary and four variables.
    linked_unit& unit(uint32_t kind, const char* unit_name) {
        units.push_back(std::make_unique<linked_unit>(kind, 3, 1, 0, 4));
        linked_unit& u = *units.back();
        u.name = unit_name ? name(unit_name) : nullptr;
        u.source_id = 1;
        u.cells[1].set_int(5);
        u.cells[2].set_int(0);
        for (uint32_t i = 0; i < 3; ++i) u.cells[i].set_storage_kind(STORAGE_LITERAL);
        return u;
    }
    static void line(linked_unit& u, int32_t n, uint32_t op = OP_LINE) { u.emit(op, {line_unit(1, n)}); }
    // var[to] = literal 5
    static void set_five(linked_unit& u, uint32_t to) {
        u.emit(OP_STORE, {operand_unit(SEG_LITERALS, 1), operand_unit(SEG_VARIABLES, to)});
    }
    // var[to] = var[from]: E_UNDEF naming the source when it is undefined.
    static void copy(linked_unit& u, uint32_t from, uint32_t to) {
        u.emit(OP_STORE, {operand_unit(SEG_VARIABLES, from), operand_unit(SEG_VARIABLES, to)});
    }
    void finish(linked_unit& u) {
        u.emit(OP_END, {});
        link_code(*machine, u.as_exec(), LINK_RUN);
    }
    // Enters u as a routine frame above the current one, as a call would, without running it.
    void enter(linked_unit& u) {
        machine->push_frame(u.as_exec());
        machine->ip = u.code.data();
        machine->install_unit_segments(u.as_exec());
    }
    std::vector<std::string> lines() const { return captured_lines(); }
};

TEST_F(RunTest, HandBuiltUnitRunsToItsEnd) {
    linked_unit& cmd = unit(UNIT_COMMAND, nullptr);
    cmd.scope = &main_linked;
    line(cmd, 1);
    set_five(cmd, 0);
    finish(cmd);
    EXPECT_EQ(machine->run(cmd.as_exec()), 1);
    ASSERT_TRUE(main_linked.var(0)->is_scalar());
    EXPECT_EQ(main_linked.var(0)->type(), INT);
    EXPECT_EQ(main_linked.var(0)->value.i2, 5);
    EXPECT_EQ(machine->frame, machine->frames);
    EXPECT_TRUE(lines().empty());

    // The loop itself stops with code 0 at the end instruction; init calls touch nothing.
    main_linked.var(0)->undef();
    machine->unit = cmd.as_exec();
    machine->ip = cmd.code.data();
    machine->install_unit_segments(cmd.as_exec());
    EXPECT_EQ(exec_loop_direct(machine.get(), 0), LOOP_STOP);
    EXPECT_EQ(main_linked.var(0)->value.i2, 5);
    const code_unit* at = machine->ip;
    EXPECT_EQ(exec_loop_direct(machine.get(), 1), 0);
    EXPECT_EQ(exec_loop_segmented(machine.get(), 1), 0);
    EXPECT_EQ(machine->ip, at);
}

TEST_F(RunTest, ErrorPrintsMessageAndTraceback) {
    const struct {
        const char* routine;
        std::vector<std::string> expected;
    } cases[] = {
        {"T",
         {"% Error: undefined variable: B", "% Execution halted at: T               3  /dir/t.pro",
          "%                      $MAIN$"}},
        {"LONGNAME",
         {"% Error: undefined variable: B", "% Execution halted at: LONGNAME          3  /dir/longname.pro",
          "%                      $MAIN$  "}},
    };
    for (const auto& k : cases) {
        captured_lines().clear();
        linked_unit& r = unit(UNIT_MODULE, k.routine);
        line(r, 2);
        set_five(r, 0);
        line(r, 3);
        copy(r, 1, 2);
        finish(r);
        EXPECT_EQ(machine->run(r.as_exec()), 0) << k.routine;
        EXPECT_EQ(lines(), k.expected) << k.routine;
        // The stopped state stays for .CONTINUE: the frame, and ip on the failing store.
        EXPECT_EQ(machine->frame->unit, r.as_exec());
        EXPECT_EQ(machine->ip, r.code.data() + 10);
        EXPECT_EQ(machine->stop_kept, 1);
        machine->reset_to_main();
    }
}

// The failing instruction is a built-in call: its name leads the message, and the call's
// temporary arguments are released.
int32_t builtin_calls = 0;
void sf_fails(c_arg& a) {
    ++builtin_calls;
    a.machine->routine_name = builtin_calls == 1 ? "SF_TOTAL" : "SF_MEAN";
    raise_error_arg(E_UNDEF, 1);
}

TEST_F(RunTest, BuiltinFailureNamesTheRoutine) {
    machine_hooks.syscall_name = [](const c_syscall* s) { return s->name; };
    c_syscall total;
    total.name = name("TOTAL");
    total.implementation = sf_fails;
    total.call_kind = routine_kind_function;
    total.max_args = 2;
    const std::vector<std::string> expected[] = {
        {"% Error: TOTAL: undefined variable: A", "% Execution halted at: T               4  /dir/t.pro",
         "%                      $MAIN$"},
        {"% Error: MEAN (TOTAL): undefined variable: <Expression>",
         "% Execution halted at: T               4  /dir/t.pro",
         "%                      $MAIN$"},
    };
    builtin_calls = 0;
    for (const auto& want : expected) {
        captured_lines().clear();
        linked_unit& r = unit(UNIT_MODULE, "T");
        line(r, 4);
        code_unit counts{};
        counts.set_i32(0, 2);
        code_unit count_word{};
        count_word.set_i32(0, call_layout::count_word(2, 0));
        const int64_t call = r.emit(OP_SYSFUNC, {code_unit{}, count_word, counts, operand_unit(SEG_VARIABLES, 0),
                                                 operand_unit(SEG_TEMPS, 0), code_unit{}, operand_unit(SEG_VARIABLES, 3)});
        finish(r);
        r.code[size_t(call + call_layout::routine_unit)].set_pointer(&total);
        r.temp(0)->set_int(3);
        EXPECT_EQ(machine->run(r.as_exec()), 0);
        EXPECT_EQ(lines(), want);
        EXPECT_FALSE(r.temp(0)->is_defined()) << "the temporary argument is released";
        machine->reset_to_main();
    }
}

// Memory the standard library could not get, or a container asked for more than it can count,
// ends in the out-of-memory error like any raised one: message with the bytes asked for (past
// counting: the largest count), traceback, the session goes on.
int32_t failure_kind = 0;
void sf_runs_out(c_arg& a) {
    a.machine->routine_name = "SF_HANNING";
    if (failure_kind == 0) throw e_allocation_failed(1048576);
    throw std::length_error("vector::_M_default_append");
}

TEST_F(RunTest, AllocationFailuresBecomeTheOutOfMemoryError) {
    machine_hooks.syscall_name = [](const c_syscall* s) { return s->name; };
    c_syscall hanning;
    hanning.name = name("HANNING");
    hanning.implementation = sf_runs_out;
    hanning.call_kind = routine_kind_procedure;
    hanning.max_args = 0;
    const char* const counts[] = {"1048576", "9223372036854775807"};
    for (failure_kind = 0; failure_kind < 2; ++failure_kind) {
        const std::vector<std::string> want = {
            std::string("% Error: HANNING: out of memory: allocating ") + counts[failure_kind] + " bytes failed",
            "% Execution halted at: T               4  /dir/t.pro", "%                      $MAIN$"};
        captured_lines().clear();
        linked_unit& r = unit(UNIT_MODULE, "T");
        line(r, 4);
        code_unit count_word{};
        count_word.set_i32(0, call_layout::count_word(0, 0));
        const int64_t call = r.emit(OP_SYSPRO, {code_unit{}, count_word, code_unit{}, code_unit{}});
        finish(r);
        r.code[size_t(call + call_layout::routine_unit)].set_pointer(&hanning);
        EXPECT_EQ(machine->run(r.as_exec()), 0) << failure_kind;
        EXPECT_EQ(lines(), want) << failure_kind;
        machine->reset_to_main();
    }
}

// E_QUIET and MESSAGE's flags decide what is printed; the traceback stays.
int32_t raised_code = 0;
int64_t raised_number = 0;
void sf_raises(c_arg& a) {
    a.machine->routine_name = "SP_MESSAGE";
    raise_error_number(raised_code, raised_number);
}

TEST_F(RunTest, QuietAndMessageErrors) {
    machine_hooks.syscall_name = [](const c_syscall* s) { return s->name; };
    run_hooks.error_state_message = [](c_session*) -> const char* { return raised_code == E_MESSAGE ? "custom" : nullptr; };
    c_syscall message;
    message.name = name("MESSAGE");
    message.implementation = sf_raises;
    message.call_kind = routine_kind_procedure;
    message.max_args = 0;
    const std::string halted = "% Execution halted at: T               4  /dir/t.pro";
    const struct {
        const char* what;
        int32_t code;
        int64_t number;
        std::vector<std::string> expected;
    } cases[] = {
        {"quiet", E_QUIET, 0, {halted, "%                      $MAIN$"}},
        {"message", E_MESSAGE, 0, {"% Error: MESSAGE: custom", halted, "%                      $MAIN$"}},
        {"noname", E_MESSAGE, 1, {"% Error: custom", halted, "%                      $MAIN$"}},
        {"noprint", E_MESSAGE, 4, {}},
        {"reported elsewhere", E_MESSAGE, 4 | 16, {halted, "%                      $MAIN$"}},
    };
    for (const auto& k : cases) {
        captured_lines().clear();
        raised_code = k.code;
        raised_number = k.number;
        linked_unit& r = unit(UNIT_MODULE, "T");
        line(r, 4);
        code_unit count_word{};
        count_word.set_i32(0, call_layout::count_word(0, 0));
        const int64_t call = r.emit(OP_SYSPRO, {code_unit{}, count_word, code_unit{}, code_unit{}});
        finish(r);
        r.code[size_t(call + call_layout::routine_unit)].set_pointer(&message);
        EXPECT_EQ(machine->run(r.as_exec()), 0) << k.what;
        EXPECT_EQ(lines(), k.expected) << k.what;
        machine->reset_to_main();
    }
}

TEST_F(RunTest, CatchReceivesTheErrorCode) {
    linked_unit& r = unit(UNIT_MODULE, "T");
    // 0: CATCH, err    4: if err ne 0 fall into the handler, else go to the body at 14
    r.emit(OP_CATCH, {operand_unit(SEG_VARIABLES, 0), operand_unit(SEG_CONSTANTS, CONST_NULL)});
    code_unit target{};
    target.set_target(14);
    r.emit(OP_IF_FALSE_NZ, {operand_unit(SEG_VARIABLES, 0), target});
    set_five(r, 3);  // the handler
    r.emit(OP_END, {});
    line(r, 7);      // the body: fails
    copy(r, 1, 2);
    finish(r);
    ASSERT_EQ(r.code[14].opcode(), uint32_t(OP_LINE));
    // The state CATCH leaves: the variable 0 and the frame marked at the CATCH instruction.
    enter(r);
    r.var(0)->set_long(0);
    machine->frame->flags |= FRAME_CATCH;
    machine->frame->catch_position = 0;
    machine->ip = r.code.data() + 4;
    EXPECT_EQ(machine_run(*machine), 1);
    EXPECT_TRUE(lines().empty());
    ASSERT_TRUE(r.var(0)->is_scalar());
    EXPECT_EQ(r.var(0)->type(), LONG);
    EXPECT_EQ(r.var(0)->value.i4, E_UNDEF);
    EXPECT_EQ(r.var(3)->value.i2, 5) << "the handler ran";
}

TEST_F(RunTest, OnErrorTwoStopsInTheCaller) {
    linked_unit& caller = unit(UNIT_MODULE, "CALLER");
    line(caller, 8);
    set_five(caller, 0);
    finish(caller);
    linked_unit& callee = unit(UNIT_MODULE, "CALLEE");
    line(callee, 2);
    copy(callee, 1, 2);
    finish(callee);
    enter(caller);
    machine->frame->line = 8;
    enter(callee);
    machine->frame->flags |= FRAME_ON_ERROR;
    machine->frame->on_error = 2;
    EXPECT_EQ(machine_run(*machine), 0);
    EXPECT_EQ(machine->frame->unit, caller.as_exec());
    EXPECT_EQ(machine->frame_depth(), 1);
    const std::vector<std::string> expected = {"% Error: undefined variable: B",
                                               "% Execution halted at: CALLER          8  /dir/caller.pro",
                                               "%                      $MAIN$"};
    EXPECT_EQ(lines(), expected);
}

TEST_F(RunTest, ErrorsEndAtAnExecuteBoundary) {
    // ON_ERROR 1 of a routine called from the EXECUTE text unwinds to the boundary, not to $MAIN$.
    for (int32_t on_error : {0, 1}) {
        captured_lines().clear();
        linked_unit& outer = unit(UNIT_MODULE, "OUTER");
        line(outer, 5);
        finish(outer);
        linked_unit& text = unit(UNIT_EXECUTE, nullptr);
        text.scope = &outer;
        line(text, 1);
        copy(text, 1, 2);
        finish(text);
        linked_unit& inner = unit(UNIT_MODULE, "INNER");
        line(inner, 3);
        copy(inner, 1, 2);
        finish(inner);
        enter(outer);
        if (on_error == 0) {
            EXPECT_EQ(machine->run(text.as_exec()), 0);
        } else {
            enter(text);
            enter(inner);
            machine->frame->flags |= FRAME_ON_ERROR;
            machine->frame->on_error = 1;
            EXPECT_EQ(machine_run(*machine), 0);
        }
        EXPECT_EQ(machine->frame->unit, outer.as_exec()) << on_error;
        EXPECT_EQ(lines(), std::vector<std::string>{"% Error: undefined variable: B"}) << on_error;
        machine->reset_to_main();
    }
}

TEST_F(RunTest, SignalsStopWithTheirTraceback) {
    // A step count of 1 ends at the first checked statement start; the run continues after it.
    linked_unit& r = unit(UNIT_MODULE, "T");
    line(r, 4, OP_LINE_CHECKED);
    set_five(r, 0);
    finish(r);
    machine->modes.step_count = 1;
    EXPECT_EQ(machine->run(r.as_exec()), 0);
    EXPECT_EQ(lines(), std::vector<std::string>{"% STEP in T               4  /dir/t.pro"});
    EXPECT_EQ(machine->ip, r.code.data() + 3);
    EXPECT_EQ(machine->modes.step_count, 0);
    EXPECT_EQ(statement_reached(r.code.data()), 1);
    EXPECT_EQ(machine->continue_run(), 1);
    EXPECT_EQ(r.var(0)->value.i2, 5);
    EXPECT_EQ(machine->frame, machine->frames);

    // Ctrl+C during a statement start: the run stops there with the flag cleared.
    captured_lines().clear();
    linked_unit& loop = unit(UNIT_MODULE, "T");
    line(loop, 6);
    set_five(loop, 1);
    finish(loop);
    // The key arrives once, while the statement start runs.
    static bool pressed = false;
    pressed = false;
    machine_hooks.flush_pending_releases = [](c_heap*) {
        if (!pressed) interrupt_flag.store(1);
        pressed = true;
    };
    EXPECT_EQ(machine->run(loop.as_exec()), 0);
    machine_hooks.flush_pending_releases = [](c_heap*) {};
    EXPECT_EQ(lines(), (std::vector<std::string>{"% User interrupt in T               6  /dir/t.pro",
                                                 "%                   $MAIN$"}));
    EXPECT_EQ(machine->ip, loop.code.data());
    EXPECT_EQ(interrupt_flag.load(), 0);
    EXPECT_FALSE(loop.var(1)->is_defined());
}

// A signal inside an EXECUTE unit leaves no frame of the unit behind: its traceback is shown where
// it happened and the native caller gets 0; inside another run, that run is told to stop after the
// built-in call.
TEST_F(RunTest, SignalsInsideExecuteUnwindTheBoundary) {
    for (bool nested : {false, true}) {
        captured_lines().clear();
        linked_unit& outer = unit(UNIT_MODULE, "OUTER");
        line(outer, 5);
        finish(outer);
        linked_unit& text = unit(UNIT_EXECUTE, nullptr);
        text.scope = &outer;
        line(text, 1, OP_LINE_CHECKED);
        set_five(text, 0);
        finish(text);
        enter(outer);
        machine->frame->line = 5;
        machine->modes.step_count = 1;
        if (nested) machine->push_run_level();
        int result = -1;
        bool passed_on = false;
        try {
            result = machine->run(text.as_exec());
        } catch (arch::e_signal s) {
            passed_on = s == arch::SIGNAL_STEP;
        }
        if (nested) machine->pop_run_level();
        EXPECT_EQ(machine->frame->unit, outer.as_exec()) << nested;
        EXPECT_EQ(machine->find_command_frame(text.as_exec()), nullptr) << nested;
        EXPECT_FALSE(passed_on) << nested;
        EXPECT_EQ(result, 0) << nested;
        EXPECT_EQ(lines(), std::vector<std::string>{"% STEP in OUTER           5  /dir/outer.pro"}) << nested;
        EXPECT_EQ(machine->stop_after_call, nested ? 1 : 0);
        machine->stop_after_call = 0;
        machine->reset_to_main();
    }
}

// CATCH never writes into a read-only variable.
TEST_F(RunTest, CatchKeepsFixedVariables) {
    linked_unit& r = unit(UNIT_MODULE, "T");
    r.emit(OP_CATCH, {operand_unit(SEG_VARIABLES, 0), operand_unit(SEG_CONSTANTS, CONST_NULL)});
    r.emit(OP_END, {});
    line(r, 7);
    copy(r, 1, 2);
    finish(r);
    enter(r);
    r.var(0)->set_int(3);
    r.var(0)->flags |= c_data::FIXVAL;
    machine->frame->flags |= FRAME_CATCH;
    machine->frame->catch_position = 0;
    machine->ip = r.code.data() + 6;
    EXPECT_EQ(machine_run(*machine), 1);
    EXPECT_EQ(r.var(0)->type(), INT);
    EXPECT_EQ(r.var(0)->value.i2, 3);
    r.var(0)->flags &= ~c_data::FIXVAL;
}

TEST_F(RunTest, BreakpointsCountHitsAndConditions) {
    const struct {
        const char* what;
        int32_t after, once;
        const char* condition;
        int32_t condition_value;
        std::vector<bool> stops;  // per run
        int32_t hits;
    } cases[] = {
        {"plain", 0, 0, "", 0, {true, true}, 2},
        {"after 2", 2, 0, "", 0, {false, true, true}, 3},
        {"once", 0, 1, "", 0, {true, false}, 1},
        {"false condition", 0, 0, "x gt 3", 0, {false, false}, 0},
        {"true condition", 0, 0, "x gt 3", 1, {true}, 1},
    };
    static int32_t error_code = 0;
    static int32_t condition_value = 0;
    run_hooks.error_state_code = [](c_session*) { return &error_code; };
    run_hooks.execute_text = [](c_machine&, const char*) {
        error_code = condition_value;
        return int32_t(1);
    };
    for (const auto& k : cases) {
        session.breakpoints.clear();
        session.add_breakpoint(1, 9);
        s_breakpoint& b = session.breakpoints[0];
        b.enabled = 1;
        b.after = k.after;
        b.once = k.once;
        b.condition.assign_cstr(k.condition);
        condition_value = k.condition_value;
        error_code = -7;
        linked_unit& r = unit(UNIT_MODULE, "T");
        line(r, 9, OP_LINE_CHECKED);
        finish(r);
        r.code[size_t(statement_record::unit)].set_i32(statement_record::breakpoint_word, 0);
        for (size_t i = 0; i < k.stops.size(); ++i) {
            captured_lines().clear();
            const int result = machine->run(r.as_exec());
            EXPECT_EQ(result == 0, k.stops[i]) << k.what << " run " << i;
            if (result == 0) {
                EXPECT_EQ(lines().at(0), "% BREAKPOINT in T               9  /dir/t.pro") << k.what;
            }
            machine->reset_to_main();
        }
        EXPECT_EQ(error_code, -7) << k.what << ": the condition leaves !ERROR_STATE.CODE";
        EXPECT_EQ(session.breakpoints[0].hits, k.hits) << k.what;
        session.breakpoints[0].condition.release();
    }
}

TEST_F(RunTest, MathConditionsAreReportedAtLineChanges) {
    // At !EXCEPT 2 a routine reports at the next line; at 1 only the end of a command reports.
    linked_unit& r = unit(UNIT_MODULE, "T");
    line(r, 3, OP_LINE_CHECKED);
    r.emit(OP_DIV, {operand_unit(SEG_LITERALS, 1), operand_unit(SEG_LITERALS, 2), operand_unit(SEG_VARIABLES, 0)});
    line(r, 4, OP_LINE_CHECKED);
    finish(r);
    machine->except_level = 2;
    EXPECT_EQ(machine->run(r.as_exec()), 1);
    EXPECT_EQ(lines(), std::vector<std::string>{"% Warning: integer division by zero  in T at /dir/t.pro:3"});

    machine->except_level = 1;
    captured_lines().clear();
    EXPECT_EQ(machine->run(r.as_exec()), 1);
    EXPECT_TRUE(lines().empty());

    linked_unit& cmd = unit(UNIT_COMMAND, nullptr);
    cmd.scope = &main_linked;
    line(cmd, 1, OP_LINE_CHECKED);
    cmd.emit(OP_DIV, {operand_unit(SEG_LITERALS, 1), operand_unit(SEG_LITERALS, 2), operand_unit(SEG_VARIABLES, 0)});
    line(cmd, 2, OP_LINE_CHECKED);
    finish(cmd);
    EXPECT_EQ(machine->run(cmd.as_exec()), 1);
    EXPECT_EQ(lines(), std::vector<std::string>{"% Warning: integer division by zero "});
}

TEST_F(RunTest, OtherStatementInstructions) {
    const struct {
        const char* what;
        uint32_t op;
        int32_t length;
        int32_t code;  // error raised, 0 for none
    } cases[] = {
        {"skip of 7 units", OP_SKIP, 7, 0},
        {"no-op", OP_NOP, 2, 0},
        {"mark", OP_MARK, 3, 0},
        {"trap", OP_LABEL, 3, E_NEVER},
    };
    for (const auto& k : cases) {
        linked_unit& u = unit(UNIT_COMMAND, nullptr);
        u.scope = &main_linked;
        u.code.resize(size_t(k.length), code_unit{});
        u.code[0].set_header(k.op, k.length);
        u.code[0].set_length_copy(k.length);
        u.emit(OP_END, {});
        machine->unit = u.as_exec();
        machine->ip = u.code.data();
        int32_t code = 0;
        try {
            EXPECT_EQ(exec_loop_segmented(machine.get(), 0), LOOP_STOP) << k.what;
            EXPECT_EQ(machine->ip, u.code.data() + k.length) << k.what;
        } catch (const c_error& e) {
            code = e.code;
        }
        EXPECT_EQ(code, k.code) << k.what;
    }
}

}  // namespace
}  // namespace tl::test
