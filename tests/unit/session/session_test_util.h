// Scaffolding of the session tests: a name table for the test process, a fresh session with
// its services installed, units -1 and -2 writing into files of a scratch directory, and the
// error code of a call that raises.
#pragma once

#include "core/error.h"
#include "core/symbol_table.h"
#include "io/file_unit.h"
#include "io/unit_kind.h"
#include "session/session.h"
#include "session/session_services.h"
#include "session/scratch_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tl::test {

inline c_symbol_table* session_test_symbols() {
    static c_symbol_table* table = [] {
        auto* t = new c_symbol_table;
        t->init(1024);
        return t;
    }();
    return table;
}

template <typename F>
int32_t error_code_of(F&& f) {
    try {
        f();
    } catch (const c_error& e) {
        return e.code;
    }
    return 0;
}

class SessionTest : public ::testing::Test {
protected:
    c_symbol_table* saved_symbols_ = nullptr;
    std::unique_ptr<c_session> session_;
    c_scratch_dir scratch_;

    void SetUp() override {
        saved_symbols_ = global_symbols;
        install_global_symbols(session_test_symbols());
        session_ = std::make_unique<c_session>();
        install_session_hooks(*session_);
        unit_open(*session_->units.entry(-1), scratch_.at("out.txt").c_str(), UK_FILE_WRITE, 0);
        unit_open(*session_->units.entry(-2), scratch_.at("err.txt").c_str(), UK_FILE_WRITE, 0);
    }
    void TearDown() override {
        session_.reset();
        remove_session_hooks();
        install_global_symbols(saved_symbols_);
    }

    c_session& s() { return *session_; }
    const char* intern(const char* text) { return global_symbols->intern_cstr(text, true); }

    std::string output(int32_t lun) {
        unit_flush(*s().units.entry(lun));
        return read_file(scratch_.at(lun == -1 ? "out.txt" : "err.txt"));
    }
    // A system variable the search reads (LONG or STRING).
    void set_sysvar_long(const char* name, int32_t value) {
        s().sysvars.cell(s().sysvars.define_sysvar_cstr(name)).set_long(value);
    }
    void set_sysvar_text(const char* name, const std::string& value) {
        s().sysvars.cell(s().sysvars.define_sysvar_cstr(name)).set_string(value.data(), uint32_t(value.size()));
    }
};

}  // namespace tl::test
