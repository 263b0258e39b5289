// A session assembled part by part, with everything a typed line needs: $MAIN$ and $NULL$, the
// built-in routines (and any a test adds), heap, executor, compiler and driver, the
// executive-command names.
#pragma once

#include "session/session_test_util.h"

#include "compiler/compiler.h"
#include "compiler/program_units.h"
#include "core/char_tables.h"
#include "exec/compile_driver.h"
#include "exec/machine.h"
#include "objects/heap.h"
#include "toplevel/builtin_table.h"
#include "toplevel/command_loop.h"

#include <optional>
#include <string>

namespace tl::test {

class AssembledSessionTest : public SessionTest {
protected:
    // Routines a test registers after the built-in ones.
    virtual void add_routines(c_session&) {}

    void SetUp() override {
        fill_char_tables();
        SessionTest::SetUp();
        c_session& session = s();
        session.unit_minus1 = session.units.entry(-1);
        session.unit_minus2 = session.units.entry(-2);
        session.null_module = new c_module(intern("$NULL$"), 0);
        session.main_module = new c_module(intern("$MAIN$"), ROUTINE_PROCEDURE);
        session.main_module->kind = UNIT_MAIN;
        session.register_source_file("<NULL>");
        session.function_slot_checked("$NULL$");
        session.procedure_slot_checked("$NULL$");
        register_builtin_routines(session);
        add_routines(session);
        set_sysvar_text("!PATH", "");
        session.heap = new c_heap;
        install_heap(session.heap);
        session.executor = new c_machine(&session, session.heap);
        session.executor->note_call_counts(session.max_arguments, session.max_keywords);
        session.compiler = new c_compiler;
        session.compiler->main_unit = session.main_module;
        session.compiler->null_unit = session.null_module;
        session.compile_driver = new c_compile_driver(*session.compiler);
        install_command_names(session);
    }
    void TearDown() override {
        SessionTest::TearDown();
        install_heap(nullptr);
    }

    // Lines run as the command loop reads a text.
    void run_text(const std::string& text) { read_eval_loop(s(), text, LOOP_INPUT_TEXT); }

    // An INT or LONG variable of $MAIN$, or nullopt.
    std::optional<int32_t> main_integer(const char* name) {
        c_module& main = *s().main_module;
        const uint64_t word = main.find_variable(intern(name));
        if (word == 0) return std::nullopt;
        const uint32_t slot = uint32_t(word & 0xffffffffu);
        if (slot >= main.variable_count) return std::nullopt;
        c_data& cell = main.variables()[slot];
        if (!cell.is_scalar()) return std::nullopt;
        if (cell.type() == INT) return int32_t(cell.value.i2);
        if (cell.type() == LONG) return cell.value.i4;
        return std::nullopt;
    }
};

}  // namespace tl::test
