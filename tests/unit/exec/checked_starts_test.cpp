// Compiled code comes with plain statement starts; while a step count, !EXCEPT 2 or coverage asks
// for the checks, every unit that runs switches to checked starts (code compiled meanwhile too),
// and goes back once nothing asks any more. A start that carries a breakpoint is checked on its
// own.
#include "compiled_main_test.h"

#include "exec/breakpoints.h"

#include <string>

namespace tl::test {
namespace {

struct StartSwitching : CompiledMainTest {
    c_module* routine = nullptr;

    void SetUp() override {
        CompiledMainTest::SetUp();
        machine->except_level = 1;
        compile_routine();
    }
    void compile_routine() {
        routine = code->routine("pro cs\n  a = 1\n  b = 2\n  c = 3\nend\n", "CS", ROUTINE_PROCEDURE);
    }
    // 'p' plain, 'c' checked, one letter per statement start of the code.
    static std::string starts(const c_exec& unit) {
        std::string kinds;
        for (uint64_t at = 0; at < unit.code.size;) {
            const code_unit& header = unit.code[at];
            if (is_statement_start(header.opcode())) kinds += header.opcode() == OP_LINE ? 'p' : 'c';
            at += uint64_t(header.length());
        }
        return kinds;
    }
    void call_routine() { EXPECT_EQ(run("cs"), 1); }
};

TEST_F(StartSwitching, SwitchWhileTheChecksAreWantedAndBack) {
    ASSERT_NE(routine, nullptr);
    ASSERT_EQ(starts(*routine), "ppp");
    const struct {
        const char* why;
        void (*set)(c_machine&, int32_t on);
    } reasons[] = {
        {"step count", [](c_machine& m, int32_t on) { m.modes.step_count = on ? 1000 : 0; }},
        {"!EXCEPT 2", [](c_machine& m, int32_t on) { m.except_level = on ? 2 : 1; }},
        {"coverage", [](c_machine& m, int32_t on) { m.modes.coverage = on; }},
    };
    for (const auto& r : reasons) {
        r.set(*machine, 1);
        call_routine();
        EXPECT_EQ(starts(*routine), "ccc") << r.why;
        // A new compilation brings plain code into the same module.
        compile_routine();
        EXPECT_EQ(starts(*routine), "ppp") << r.why;
        call_routine();
        EXPECT_EQ(starts(*routine), "ccc") << r.why;
        r.set(*machine, 0);
        call_routine();
        EXPECT_EQ(starts(*routine), "ppp") << r.why;
        EXPECT_TRUE(captured_lines().empty()) << r.why;
    }
}

TEST_F(StartSwitching, BreakpointStartsStayChecked) {
    ASSERT_NE(routine, nullptr);
    // The machine's list is empty, so the marked start never stops; it is only carried.
    mark_statement_line(routine->code.data, int64_t(routine->code.size), 3, 0, true);
    EXPECT_EQ(starts(*routine), "pcp");
    call_routine();
    EXPECT_EQ(starts(*routine), "pcp");
    machine->except_level = 2;
    call_routine();
    EXPECT_EQ(starts(*routine), "ccc");
    machine->except_level = 1;
    call_routine();
    EXPECT_EQ(starts(*routine), "pcp");
    // Removed, the start goes back with the rest of its unit the next time it runs.
    mark_statement_line(routine->code.data, int64_t(routine->code.size), 3, statement_record::no_breakpoint, true);
    EXPECT_EQ(starts(*routine), "pcp");
    call_routine();
    EXPECT_EQ(starts(*routine), "ppp");
}

}  // namespace
}  // namespace tl::test
