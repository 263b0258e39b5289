// Shared scaffolding of the executor tests: a name table for the whole test process, stand-in
// program units, and an executor whose warning lines are captured.
#pragma once

#include "compiler/code_unit.h"
#include "core/memory.h"
#include "core/symbol_table.h"
#include "exec/machine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tl::test {

// Interned names handed out by executors stay valid for the process, so the tests share one table.
inline c_symbol_table* process_symbols() {
    static c_symbol_table* table = [] {
        auto* t = new c_symbol_table;
        t->init(1024);
        return t;
    }();
    return table;
}

// A program unit as the executor sees it: kind, activation count, scope, and its cell array
// (own cells, temporaries, hidden temporaries, variables).
struct fake_unit {
    uint32_t kind = UNIT_MODULE;
    int32_t activations = 0;
    fake_unit* scope = nullptr;  // null: the unit itself
    uint32_t own = 1, temps = 2, hidden = 1, vars = 3;
    uint32_t call_flags = 0;
    const char* name = nullptr;
    std::unique_ptr<c_data[]> cells;
    std::vector<code_unit> code;
    int64_t total = 0, own_time = 0;

    fake_unit(uint32_t k, uint32_t own_cells, uint32_t t, uint32_t h, uint32_t v)
        : kind(k), own(own_cells), temps(t), hidden(h), vars(v), cells(new c_data[own_cells + t + h + v]) {
        for (uint32_t i = 0; i < t; ++i) cells[own + i].set_storage_kind(STORAGE_TEMP);
        for (uint32_t i = 0; i < h; ++i) cells[own + t + i].set_storage_kind(STORAGE_HIDDEN);
        for (uint32_t i = 0; i < v; ++i) cells[own + t + h + i].set_storage_kind(STORAGE_LOCAL);
        code.resize(8);
        for (auto& u : code) u.clear();
    }
    ~fake_unit() {
        for (uint32_t i = 0; i < own + temps + hidden + vars; ++i) cells[i].undef();
    }
    c_exec* as_exec() { return reinterpret_cast<c_exec*>(this); }
    c_data* temp(uint32_t i) { return &cells[own + i]; }
    c_data* var(uint32_t i) { return &cells[own + temps + hidden + i]; }

    static void view(c_exec* u, s_unit_view& v) {
        fake_unit* f = reinterpret_cast<fake_unit*>(u);
        v.kind = f->kind;
        v.activations = &f->activations;
        v.scope = f->scope ? f->scope->as_exec() : u;
        v.cells = f->cells.get();
        v.own_count = f->own;
        v.temp_count = f->temps;
        v.hidden_count = f->hidden;
        v.var_count = f->vars;
        v.call_flags = f->call_flags;
        v.name = f->name;
        v.code = f->code.data();
        v.profile_total = &f->total;
        v.profile_own = &f->own_time;
    }
};

// Lines the executor wrote on its error unit.
inline std::vector<std::string>& captured_lines() {
    static std::vector<std::string> lines;
    return lines;
}
inline void capture_line(file_unit*, const char* text, size_t length) { captured_lines().emplace_back(text, length); }

// The fake $MAIN$ every test machine starts in.
inline fake_unit*& main_unit_slot() {
    static fake_unit* main = nullptr;
    return main;
}
inline c_exec* fake_main(c_session*) { return main_unit_slot() ? main_unit_slot()->as_exec() : nullptr; }

struct MachineTest : ::testing::Test {
    c_symbol_table* saved_symbols = nullptr;
    fake_unit main_unit{UNIT_MAIN, 0, 0, 0, 4};
    std::unique_ptr<c_machine> machine;

    void SetUp() override {
        saved_symbols = global_symbols;
        install_global_symbols(process_symbols());
        restore_machine_hooks();
        machine_hooks.unit_view = fake_unit::view;
        machine_hooks.write_line = capture_line;
        main_unit_slot() = &main_unit;
        machine_hooks.main_unit = fake_main;
        captured_lines().clear();
        machine = std::make_unique<c_machine>(nullptr, nullptr);
    }
    void TearDown() override {
        machine.reset();
        restore_machine_hooks();
        main_unit_slot() = nullptr;
        install_global_symbols(saved_symbols);
    }
    const char* name(const char* s) { return global_symbols->intern_cstr(s); }
};

}  // namespace tl::test
