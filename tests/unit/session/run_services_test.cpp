// What the run loop asks the session: source files of units, names of variables, system variables
// and common blocks for messages and tracebacks.
#include "session/run_services.h"

#include "compiler/code_unit.h"
#include "compiler/program_units.h"
#include "exec/machine_run.h"
#include "session/session_test_util.h"

namespace tl::test {
namespace {

// The tests read the process-wide run_hooks table, so the hooks are installed after the base SetUp
// has made the session that s() dereferences.
struct RunServices : SessionTest {
    void SetUp() override {
        SessionTest::SetUp();
        install_run_services(s());
    }
    void TearDown() override {
        // The reverse of SetUp: the hooks go back while the session they were installed with still
        // exists, because the base TearDown destroys it.
        restore_run_hooks();
        SessionTest::TearDown();
    }
};

TEST_F(RunServices, SystemVariableNamesByCell) {
    const uint32_t a = s().sysvars.define_sysvar_cstr("!alpha");
    const uint32_t b = s().sysvars.define_sysvar_cstr("!BETA");
    EXPECT_STREQ(s().sysvar_name(&s().sysvars.cell(a)), "!ALPHA");
    EXPECT_STREQ(s().sysvar_name(&s().sysvars.cell(b)), "!BETA");
    EXPECT_STREQ(run_hooks.sysvar_name(&s(), b), "!BETA");
    // An index that holds no variable gets null from the hook, while the session's own method
    // raises E_AARANGE for a cell it can't place.
    EXPECT_EQ(run_hooks.sysvar_name(&s(), b + 1), nullptr);
    EXPECT_EQ(run_hooks.sysvar_name(nullptr, a), nullptr);
    // A cell that is not in the table.
    c_data elsewhere;
    EXPECT_EQ(error_code_of([&] { s().sysvar_name(&elsewhere); }), E_AARANGE);
    EXPECT_EQ(error_code_of([&] { s().sysvar_name(nullptr); }), E_AARANGE);
}

TEST_F(RunServices, SourceFilesOfUnits) {
    // Registered first so that it takes number 0 and the real file gets 1.
    s().register_source_file("<NULL>");
    c_module m(intern("PLOTIT"), 1);
    m.source_id = s().register_source_file("/x/plotit.pro");
    EXPECT_STREQ(run_hooks.unit_source_file(&s(), &m), "/x/plotit.pro");
    // From no file, from a number never handed out, without a unit.
    c_module typed(intern("TYPED"), 1);
    EXPECT_STREQ(run_hooks.unit_source_file(&s(), &typed), "");
    // With two files registered, 42 has no entry; this hook then answers an empty string, where
    // the name hooks answer null.
    typed.source_id = 42;
    EXPECT_STREQ(run_hooks.unit_source_file(&s(), &typed), "");
    EXPECT_STREQ(run_hooks.unit_source_file(&s(), nullptr), "");
}

TEST_F(RunServices, CommonBlockNames) {
    s().common_block(intern("FIRST"));
    s().common_block(intern("SECOND"));
    // The index counts blocks from 0 in order of creation and is not the segment number: SECOND is
    // 1 here.
    EXPECT_STREQ(run_hooks.common_name(&s(), 1), "SECOND");
    EXPECT_EQ(run_hooks.common_name(&s(), 2), nullptr);
    EXPECT_EQ(run_hooks.common_name(nullptr, 0), nullptr);
}

TEST_F(RunServices, VariableNamesOfACommandComeFromItsScope) {
    c_module scope(intern("$MAIN$"), 1);
    bool added = false;
    const uint64_t x = scope.add_variable(intern("X"), added);
    c_command command(UNIT_COMMAND, &scope);
    // T is bound in the command itself to a common-block operand, while X exists in the enclosing
    // module alone, so looking up x through the command has to go on to its scope.
    const uint64_t t = command.bind_variable(intern("T"), make_operand(SEG_COMMON_BASE, 0), added);
    EXPECT_STREQ(run_hooks.variable_name(&command, t), "T");
    EXPECT_STREQ(run_hooks.variable_name(&command, x), "X");
    EXPECT_STREQ(run_hooks.variable_name(&scope, x), "X");
    EXPECT_EQ(run_hooks.variable_name(&scope, make_operand(SEG_VARIABLES, 5)), nullptr);
    EXPECT_EQ(run_hooks.variable_name(nullptr, x), nullptr);
}

}  // namespace
}  // namespace tl::test
