// A test fixture whose statements are compiled by the real compiler and run by the machine from
// the compiler's $MAIN$, so the variables they leave can be read afterwards.
#pragma once

#include "compile_test_util.h"
#include "machine_test_util.h"

#include "exec/machine_run.h"

#include <memory>

namespace tl::test {

struct CompiledMainTest : MachineTest {
    std::unique_ptr<c_compiled_code> code;

    void SetUp() override {
        MachineTest::SetUp();
        compile_standin::reset();
        restore_compiler_hooks();
        restore_link_hooks();
        restore_run_hooks();
        code = std::make_unique<c_compiled_code>(*machine);
        // The machine's first frame belongs to the compiler's $MAIN$.
        machine->frames[0].unit = &code->main();
        machine->unit = &code->main();
    }
    void TearDown() override {
        if (machine) machine->reset_to_main();
        code.reset();
        compile_standin::reset();
        restore_link_hooks();
        restore_run_hooks();
        MachineTest::TearDown();
    }
    // 1 when the command ran to its end, 0 when it stopped, -1 when it did not compile.
    int run(const char* text) {
        captured_lines().clear();
        std::unique_ptr<c_command> cmd = code->command(text);
        if (!cmd) return -1;
        return machine->run(cmd.get());
    }
};

}  // namespace tl::test
