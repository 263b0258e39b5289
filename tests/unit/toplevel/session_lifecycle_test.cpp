// The session's life: made with every engine part and its tables, reset for .RESET_SESSION back
// to the fresh state, and torn down leaving nothing behind (the sanitizer build checks the last).
#include "session/started_session_test.h"

#include "compiler/compiler.h"
#include "compiler/program_units.h"
#include "convert/default_formats.h"
#include "core/char_tables.h"
#include "core/options.h"
#include "exec/machine.h"
#include "host/host_detect.h"
#include "io/unit_table.h"
#include "io/unit_text_out.h"
#include "objects/heap.h"
#include "session/system_variables.h"
#include "toplevel/engine_entry.h"
#include "toplevel/input_sources.h"
#include "toplevel/session_lifecycle.h"

#include <cstdlib>

#include <string>
#include <vector>

namespace tl::test {
namespace {

// The names of a routine table, in slot order.
std::vector<std::string> slot_names(const c_slot_table& table) {
    std::vector<std::string> names;
    // An empty slot gives an empty name, so the list keeps its positions and a routine that moved
    // to another slot shows as a difference.
    for (int32_t i = 0; i < table.size(); ++i) names.emplace_back(table.at(i) ? table.at(i)->name : "");
    return names;
}

// Adds the check of the COLORS block, which has to look the same after creation and after each
// reset.
class LifecycleTest : public StartedSessionTest {
protected:
    void expect_colors_fresh() {
        s_common_record* colors = s().find_common(intern("COLORS"));
        // ASSERT leaves only this helper and not the test that called it, which goes on with its
        // own checks.
        ASSERT_NE(colors, nullptr);
        // The session keeps a direct pointer to the block beside the lookup by name. Both must
        // give the same record, or the pointer would be a stale one after a reset.
        EXPECT_EQ(colors, s().colors_common);
        EXPECT_STREQ(colors->definer, "$MAIN$");
        ASSERT_EQ(colors->store.size(), 6u);
        const char* names[] = {"R_ORIG", "G_ORIG", "B_ORIG", "R_CURR", "G_CURR", "B_CURR"};
        for (uint32_t i = 0; i < 6; ++i) {
            EXPECT_STREQ(colors->store.names[i], names[i]);
            EXPECT_FALSE(colors->store.variables[i].is_defined()) << names[i];
        }
        // The block's segment number must lead to the very array its store holds. Remaking one
        // without the other would leave the number pointing at old variables.
        EXPECT_EQ(s().segment_table.data[colors->segment], colors->store.variables.data);
    }
};

TEST_F(LifecycleTest, CreateMakesEveryPartAndFillsTheTables) {
    // The globals and the session's members must name the same objects, the compiler must hold the
    // session's two units, and the machine must hold the session's compiler.
    EXPECT_EQ(global_session, &s());
    EXPECT_EQ(global_machine, s().executor);
    EXPECT_EQ(global_heap, s().heap);
    ASSERT_NE(s().compiler, nullptr);
    EXPECT_EQ(s().compiler->main_unit, s().main_module);
    EXPECT_EQ(s().compiler->null_unit, s().null_module);
    EXPECT_EQ(s().executor->compiler, s().compiler);
    // The interactive input sits at the bottom of the compiler's inputs.
    EXPECT_EQ(s().compiler->current_input(), s().user_input);
    EXPECT_EQ(static_cast<c_input*>(interactive_input), s().user_input);

    EXPECT_STREQ(s().main_module->name, "$MAIN$");
    EXPECT_EQ(s().main_module->kind, uint32_t(UNIT_MAIN));
    // The main unit is its own scope.
    EXPECT_EQ(s().main_module->scope, s().main_module);
    EXPECT_STREQ(s().null_module->name, "$NULL$");
    EXPECT_EQ(s().command_names.size, 22u);
    EXPECT_STREQ(s().command_names.data[0], ".C");
    EXPECT_STREQ(s().system_functions_path.text(), "/nonexistent/tl/lib/system_functions.pro");
    EXPECT_NE(s().options, nullptr);

    // With -output, units -2 and -1 are one record writing the file.
    EXPECT_EQ(s().units.entry(-1), s().units.entry(-2));
    // The session's two shortcuts to these units must agree with the unit table, which has one
    // record for both.
    EXPECT_EQ(s().unit_minus1, s().unit_minus2);
    EXPECT_EQ(s().units.entry(-2)->kind, int32_t(UK_FILE_WRITE));
    EXPECT_EQ(s().units.entry(0)->kind, int32_t(UK_CONSOLE_IN));

    // Slot 0 of each table is taken by a placeholder, so a real routine has a number above 0, as
    // PRINT does below, and a missing one gives a negative number.
    EXPECT_EQ(s().functions.find(intern("$NULL$")), 0);
    EXPECT_EQ(s().procedures.find(intern("$NULL$")), 0);
    EXPECT_EQ(s().source_files.name_of(0), std::string("<NULL>"));
    EXPECT_EQ(s().structures.names.name_of(0), std::string("$NULL$"));
    EXPECT_GT(s().procedures.find(intern("PRINT")), 0);
    EXPECT_NE(s().message_blocks.core(), nullptr);
    ASSERT_NE(s().sysvars.error_state, nullptr);
    EXPECT_EQ(s().sysvars.error_state, s().sysvars.find("!ERROR_STATE"));
    expect_colors_fresh();
    EXPECT_EQ(s().reset_depth, 0u);
}

TEST_F(LifecycleTest, ResetReturnsToTheFreshState) {
    // The names are copied out now, because the tables are changed in place by the additions and
    // by the reset.
    const std::vector<std::string> functions = slot_names(s().functions);
    const std::vector<std::string> procedures = slot_names(s().procedures);
    const int32_t sysvar_count = int32_t(s().sysvars.count());
    const uint64_t anonymous = s().structures.next_anonymous_id;

    // What a user adds: a variable of $MAIN$, routines, a system variable, a common block, a
    // source file, a file unit and a socket-like unit that must survive.
    bool added = false;
    // The name is added first, then one cell for it, and only then is cell 0 written.
    s().main_module->add_variable(intern("X"), added);
    s().main_module->add_variable_cells(1);
    s().main_module->variables()[0].set_long(5);
    s().function_slot_checked("MYFN");
    s().procedure_slot_checked("MYPRO");
    s().sysvars.define_sysvar_cstr("!MYVAR");
    s_common_record& block = *s().common_block(intern("BLK"));
    add_common_variable(s(), block, intern("A"));
    s().register_source_file("/x/a.pro");
    s().structures.take_anonymous_id();
    unit_open(*s().units.entry(5), scratch_.at("five.txt").c_str(), UK_FILE_WRITE, 0);
    // Set to 1, so the 0 found after the reset must come from the reset.
    s().heap->auto_release = 1;

    session_reset(s(), 1);

    // Comparing whole lists slot by slot catches a leftover name, a gap left by a removed routine
    // and a system routine that came back in another slot.
    EXPECT_EQ(slot_names(s().functions), functions);
    EXPECT_EQ(slot_names(s().procedures), procedures);
    EXPECT_LT(s().functions.find(intern("MYFN")), 0);
    EXPECT_LT(s().procedures.find(intern("MYPRO")), 0);
    // Here 0 means that there is no such variable, while the routine tables answer a missing name
    // with a negative number.
    EXPECT_EQ(s().main_module->find_variable(intern("X")), 0u);
    EXPECT_EQ(s().main_module->variable_count, 0u);
    EXPECT_EQ(s().sysvars.find("!MYVAR"), nullptr);
    EXPECT_EQ(int32_t(s().sysvars.count()), sysvar_count);
    ASSERT_NE(s().sysvars.error_state, nullptr);
    // The kept pointer must be the record that a lookup finds now, not the one from before the
    // reset.
    EXPECT_EQ(s().sysvars.error_state, s().sysvars.find("!ERROR_STATE"));
    EXPECT_EQ(s().find_common(intern("BLK")), nullptr);
    expect_colors_fresh();
    // Only the placeholder in entry 0 is left; the file registered above is gone.
    EXPECT_EQ(s().source_files.count, 1u);
    EXPECT_EQ(s().structures.names.name_of(0), std::string("$NULL$"));
    // The one number taken above stays used. The reset does not set the counter back, so a later
    // anonymous structure cannot get a number that was already given out.
    EXPECT_EQ(s().structures.next_anonymous_id, anonymous + 1);
    EXPECT_EQ(s().units.entry(5)->open, 0);
    EXPECT_EQ(s().heap->auto_release, 0);  // HEAP_REFCOUNT stays off
    EXPECT_EQ(s().reset_depth, 0u);
    // The parts survive, the interactive input still at the bottom of the inputs.
    EXPECT_EQ(global_machine, s().executor);
    EXPECT_EQ(s().compiler->current_input(), s().user_input);

    // A second reset finds the same state again.
    session_reset(s(), 1);
    // This would fail if a reset added the system routines on top of what was there, or left
    // something behind that only shows the next time.
    EXPECT_EQ(slot_names(s().functions), functions);
    expect_colors_fresh();
}

TEST_F(LifecycleTest, DestroyEndsUnitMinusOneLineAndPutsTheServicesBack) {
    // The text has no line end, so the line feed found in the file below must come from
    // destroy_session.
    unit_write_cstr(*s().units.entry(-1), "last", true);
    destroy_session();
    EXPECT_EQ(read_file(scratch_.at("out.txt")), "last\n");
    EXPECT_EQ(global_session, nullptr);
    EXPECT_EQ(global_machine, nullptr);
    EXPECT_EQ(global_heap, nullptr);
    EXPECT_EQ(interactive_input, nullptr);
}

TEST(LifecycleStart, AnUnwritableOutputFileEndsTheProcessWithStatusOne) {
    // In this style the child starts the test program anew and runs only this test up to the
    // statement, so it takes over no threads and no session from the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs only in the child, so the tables, symbols and session it makes do not reach
    // other tests. The directory of the output file does not exist, and session_create must end
    // the process with status 1; returning would fail the test. The empty pattern accepts any text
    // on standard error.
    EXPECT_EXIT(
        {
            c_env_guard env;
            c_scratch_dir home;
            env.set("HOME", home.path());
            fill_char_tables();
            install_global_symbols(session_test_symbols());
            auto* session = new c_session;
            s_startup_options startup;
            startup.options = std::make_unique<c_options>(startup_option_list, 0, nullptr);
            startup.install_dir = c_host_text(std::string_view("/nonexistent/tl"));
            startup.output_file = c_host_text(std::string_view("/nonexistent/dir/out.txt"));
            session_create(*session, startup);
        },
        ::testing::ExitedWithCode(1), "");
}

// A failure once unit -2 is open is reported there. The death test's child runs this body again:
// it finds the parent's file name in the environment.
TEST(LifecycleStart, AFailingInitialisationIsASessionErrorOnUnitMinusTwo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    c_scratch_dir scratch;
    c_env_guard env;
    // The child also makes a scratch directory, with a path of its own. Setting the variable again
    // there would send the message to a file that the parent does not read.
    if (!std::getenv("TL_LIFECYCLE_ERR")) env.set("TL_LIFECYCLE_ERR", scratch.at("err.txt"));
    // Copied into a string, because the pointer from getenv may stop being valid when the
    // environment changes, as it does when the block below sets HOME.
    const std::string path = std::getenv("TL_LIFECYCLE_ERR");
    // The name is taken beforehand, so creation fails only after the output file has been opened
    // as unit -2, and the message lands in that file. The status is 1, as for an output file that
    // cannot be opened.
    EXPECT_EXIT(
        {
            env.set("HOME", scratch.path());
            fill_char_tables();
            install_global_symbols(session_test_symbols());
            install_struct_desc_hooks();
            auto* session = new c_session;
            // session_init finds the name it defines first already taken.
            define_struct_tags(session->structures, "$NULL$", {}, 0);
            s_startup_options startup;
            startup.options = std::make_unique<c_options>(startup_option_list, 0, nullptr);
            startup.install_dir = c_host_text(std::string_view("/nonexistent/tl"));
            startup.output_file = c_host_text(std::string_view(path));
            session_create(*session, startup);
        },
        ::testing::ExitedWithCode(1), "");
    // Read in the parent once the child has ended. Only the start of the message is fixed; the
    // whole file is printed when the check fails.
    EXPECT_EQ(read_file(path).rfind("% Session error: internal error:", 0), 0u) << read_file(path);
}

}  // namespace
}  // namespace tl::test
