// A session assembled part by part, with everything a typed line needs: $MAIN$ and $NULL$, the
// built-in routines (and any a test adds), heap, executor, compiler and driver, the
// executive-command names.
#pragma once

#include "session/session_test_util.h"

#include "compiler/compile_driver.h"
#include "compiler/compiler.h"
#include "core/char_tables.h"
#include "exec/machine.h"
#include "exec/program_units.h"
#include "objects/heap.h"
#include "session/builtin_table.h"
#include "session/command_loop.h"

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
};

}  // namespace tl::test
