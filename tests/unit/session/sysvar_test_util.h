// Scaffolding of the system-variable tests: a name table for the test process, a structure
// registry of the test's own, the core message block and the defined system variables.
#pragma once

#include "core/cell_hooks.h"
#include "core/data_cell.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "session/message_blocks.h"
#include "session/predefined_structs.h"
#include "session/system_variables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tl::test {

inline c_symbol_table* sysvar_test_symbols() {
    static c_symbol_table* table = [] {
        auto* t = new c_symbol_table;
        t->init(1024);
        return t;
    }();
    return table;
}

// The tables of one test: installs the name table and a fresh structure registry; define()
// fills them as session initialisation does.
struct s_sysvar_env {
    c_symbol_table* saved_symbols = nullptr;
    c_struct_registry registry{};
    c_sysvar_table table;
    c_msg_registry messages;
    s_sysvar_inputs inputs;

    void set_up(c_symbol_table* symbols) {
        saved_symbols = global_symbols;
        install_global_symbols(symbols);
        registry.init();
        install_struct_registry(&registry);
        install_struct_desc_hooks();
        inputs.install_dir = "/nonexistent/tl";
        inputs.temp_dir = "/tmp/tl_scratch/";
        inputs.processors = 3;
        inputs.host_features = 0x20;  // AVX
    }
    void tear_down() {
        table.destroy();
        messages.clear();
        builtin_classes.container_missing.undef();
        builtin_classes.list_missing.undef();
        registry.destroy();
        install_struct_registry(nullptr);
        restore_cell_hooks();
        install_global_symbols(saved_symbols);
    }

    void define() {
        define_core_msgblk(messages);
        define_system_variables(table, registry, inputs);
    }

    c_data& var(const char* name) { return table.sysvar(name); }

    // The template of a tag of a scalar structure variable.
    const c_data& tag_template(const char* name, const char* tag) {
        c_data& v = var(name);
        const int32_t t = v.desc()->tag_index_text(tag);
        EXPECT_GE(t, 0) << name << "." << tag;
        return v.desc()->tag_template(uint32_t(t < 0 ? 0 : t));
    }
    template <typename T>
    T tag_element(const char* name, const char* tag, int64_t i = 0) {
        T out;
        std::memcpy(&out, static_cast<const uint8_t*>(table.sysvar_tag_address(name, tag)) + i * int64_t(sizeof(T)),
                    sizeof out);
        return out;
    }
    std::string tag_string(const char* name, const char* tag, int64_t i = 0) {
        const auto* s = static_cast<const c_string<32>*>(table.sysvar_tag_address(name, tag)) + i;
        return std::string(s->text(), s->length());
    }
    static std::string text_of(const c_data& cell) {
        const c_string<32>* s = cell.string_object();
        return std::string(s->text(), s->length());
    }
};

struct SysvarFixture : ::testing::Test, s_sysvar_env {
    void SetUp() override { set_up(sysvar_test_symbols()); }
    void TearDown() override { tear_down(); }
};

}  // namespace tl::test
