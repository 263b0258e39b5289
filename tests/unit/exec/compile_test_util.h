// Real code for executor tests: command texts and routine sources compiled by the real compiler
// over the stand-in compile services, into c_command / c_module units whose cells are in place and
// whose code is linked against the given executor.
//
//   c_compiled_code code(*machine);                      // after the machine exists
//   std::unique_ptr<c_command> cmd = code.command("a = 2 & b = a * 3");
//   c_module* f = code.routine("function f, x\n  return, x + 1\nend\n", "F", ROUTINE_FUNCTION);
//   c_data* a = code.variable("A");                       // a variable of $MAIN$
//
// Commands run in the variables of the compiler's $MAIN$ (code.main()), which is also what the
// executor's main_unit hook gives and the unit of frame 0 while the object lives. Routine calls in the
// linked code point at the stand-in table's modules; built-ins at what
// compile_standin::set_system_routine gave their slot (null otherwise). Errors of the compiler
// fail the current test (the unit comes back null).
#pragma once

#include "compiler/compile_services.h"
#include "compiler/compiler.h"
#include "compiler/input_source.h"
#include "compiler/program_units.h"
#include "core/error.h"
#include "core/symbol_table.h"
#include "exec/compile_driver.h"
#include "exec/link_pass.h"
#include "exec/machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace tl::test {

class c_compiled_code {
public:
    // Needs an installed name table (global_symbols). Installs the real unit services in the
    // executor's hooks, since the units are real, and the compiler's $MAIN$ and $NULL$ as the
    // session's; the destructor puts the previous hooks back.
    explicit c_compiled_code(c_machine& machine)
        : machine_(machine), saved_machine_hooks_(machine_hooks), saved_link_hooks_(link_hooks), driver_(cc_) {
        machine_slot() = &machine_;
        compiler_slot() = &cc_;
        machine_hooks.main_unit = [](c_session*) -> c_exec* { return compiler_slot()->main_unit; };
        machine_hooks.null_module = [](c_session*) { return compiler_slot()->null_unit; };
        machine_hooks.unit_view = program_unit_view;
        machine_hooks.destroy_unit = destroy_program_unit;
        link_hooks.unit_code = program_unit_code;
        link_hooks.resize_unit_code = resize_program_unit_code;
        link_hooks.unit_source_id = program_unit_source_id;
        link_hooks.callback_words = program_unit_callback_words;
        link_hooks.user_routine = [](c_session*, int32_t index, int32_t kind) -> c_exec* {
            c_module* m = compile_standin::module_at(index, kind);
            return m ? m->current() : nullptr;
        };
        link_hooks.system_routine = [](c_session*, int32_t index, int32_t kind) {
            return compile_standin::system_routine_at(index, kind);
        };
        driver_.link_unit = [](c_exec& unit) { link_code(*machine_slot(), &unit, LINK_RUN); };
        driver_.rebind_variables = [](c_exec& unit, uint32_t added) {
            rebind_module_variables(*machine_slot(), &unit, added);
        };
        driver_.quiet_messages = [] { return true; };
        // The executor starts in this $MAIN$, as it would in the session (the destructor leaves
        // the executor alone: it may be gone already).
        if (machine_.frame == machine_.frames) machine_.unit = cc_.main_unit;
        machine_.frames[0].unit = cc_.main_unit;
    }
    ~c_compiled_code() {
        machine_hooks = saved_machine_hooks_;
        link_hooks = saved_link_hooks_;
        if (machine_slot() == &machine_) machine_slot() = nullptr;
        if (compiler_slot() == &cc_) compiler_slot() = nullptr;
    }
    c_compiled_code(const c_compiled_code&) = delete;
    c_compiled_code& operator=(const c_compiled_code&) = delete;

    c_compiler& compiler() { return cc_; }
    c_compile_driver& driver() { return driver_; }
    // The scope of every command: the compiler's $MAIN$.
    c_module& main() { return *cc_.main_unit; }

    // A command (kind 1, or 9 for an EXECUTE unit) compiled and linked; null after a failure.
    std::unique_ptr<c_command> command(const char* text, uint32_t kind = UNIT_COMMAND) {
        auto unit = std::make_unique<c_command>(kind, cc_.main_unit);
        cc_.push_input(new c_input_string(text, std::strlen(text)), 0);
        std::string report;
        const int32_t ok = driver_.compile_command(*unit, text, &report);
        cc_.pop_input();
        EXPECT_EQ(ok, 1) << text << "\n" << report;
        if (ok != 1) return nullptr;
        return unit;
    }

    // Compiles a file text (routines and main-level code) and returns the module of the named
    // routine (upper case, CLASS::METHOD for methods); null after a failure.
    c_module* routine(const char* source, const char* name, int32_t kind) {
        auto* input = new c_input_string(source, std::strlen(source));
        input->kind = INPUT_FILE;
        cc_.push_input(input, 1);
        const size_t errors_before = std::strlen(compile_standin::error_text());
        const int32_t ok = driver_.compile_file();
        cc_.pop_input();
        EXPECT_EQ(ok, 1) << source << "\n" << (compile_standin::error_text() + errors_before);
        if (ok != 1) return nullptr;
        c_module* m = compile_standin::user_module(global_symbols->intern_cstr(name), kind);
        EXPECT_NE(m, nullptr) << name;
        return m;
    }

    // A variable of $MAIN$ by upper-case name; null when it has none (or it has no cell yet).
    c_data* variable(const char* upper) {
        const uint64_t word = main().find_variable(global_symbols->intern_cstr(upper));
        if (word == 0 || operand_segment(word) != SEG_VARIABLES) return nullptr;
        const uint32_t slot = operand_slot_index(word);
        return slot < main().variable_count ? main().variables() + slot : nullptr;
    }

private:
    static c_machine*& machine_slot() {
        static c_machine* m = nullptr;
        return m;
    }
    static c_compiler*& compiler_slot() {
        static c_compiler* c = nullptr;
        return c;
    }

    c_machine& machine_;
    s_machine_hooks saved_machine_hooks_;
    s_link_hooks saved_link_hooks_;
    c_compiler cc_;
    c_compile_driver driver_;
};

}  // namespace tl::test
