// Statements compiled by the real compiler and run with machine_run: what the error unit shows
// and what the variables hold afterwards.
#include "compiled_main_test.h"

#include <string>
#include <vector>

namespace tl::test {
namespace {

struct CompiledRun : CompiledMainTest {
    void SetUp() override {
        CompiledMainTest::SetUp();
        machine->except_level = 1;
    }
    // Runs a command; its result and the lines it left on the error unit.
    int run(const char* text, uint32_t kind = UNIT_COMMAND) {
        captured_lines().clear();
        std::unique_ptr<c_command> cmd = code->command(text, kind);
        if (!cmd) return -1;
        const int result = machine->run(cmd.get());
        // No frame may outlive the unit.
        EXPECT_EQ(machine->find_command_frame(cmd.get()), nullptr) << text;
        return result;
    }
};

TEST_F(CompiledRun, StatementsReportWhatTheyLeave) {
    const struct {
        const char* text;
        uint32_t kind;
        int result;
        std::vector<std::string> lines;
    } cases[] = {
        {"x = 0 & x = 32767 + 1", UNIT_COMMAND, 1, {}},
        {"x = 7 / 0", UNIT_COMMAND, 1, {"% Warning: integer division by zero "}},
        {"y = 2 & z = y + w", UNIT_COMMAND, 0, {"% Error: undefined variable: W", "% Execution halted at: $MAIN$"}},
        {"z = w", UNIT_EXECUTE, 0, {"% Error: undefined variable: W"}},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(run(k.text, k.kind), k.result) << k.text;
        EXPECT_EQ(captured_lines(), k.lines) << k.text;
        EXPECT_EQ(machine->frame, machine->frames) << k.text;
    }
    ASSERT_NE(code->variable("X"), nullptr);
    EXPECT_EQ(code->variable("Y")->value.i2, 2);
}

TEST_F(CompiledRun, WrappedIntegerAddition) {
    ASSERT_EQ(run("x = 0 & x = 32767 + 1"), 1);
    c_data* x = code->variable("X");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->type(), INT);
    EXPECT_EQ(x->value.i2, -32768);
}

TEST_F(CompiledRun, QuietExecutePrintsNothing) {
    run_hooks.unit_quiet = [](c_exec*) { return true; };
    EXPECT_EQ(run("z = w", UNIT_EXECUTE), 0);
    EXPECT_TRUE(captured_lines().empty());
}

}  // namespace
}  // namespace tl::test
