// A session made the way start-up makes it (every engine part and table), in a scratch home, with
// its output going to a file of the scratch folder; torn down after each test.
#pragma once

#include "session/session_test_util.h"

#include "convert/default_formats.h"
#include "core/char_tables.h"
#include "core/options.h"
#include "host/host_detect.h"
#include "io/unit_text_out.h"
#include "toplevel/engine_entry.h"
#include "toplevel/session_lifecycle.h"

#include <memory>
#include <string>
#include <string_view>

namespace tl::test {

class StartedSessionTest : public ::testing::Test {
protected:
    c_env_guard env_;
    c_scratch_dir scratch_;
    c_symbol_table* saved_symbols_ = nullptr;
    c_session* session_ = nullptr;

    // The start-up text the session runs; none when null.
    virtual const char* startup_text() const { return "@/nonexistent/tl/lib/system_functions.pro\n"; }
    // Environment settings made before the session, besides HOME.
    virtual void set_environment() {}

    void SetUp() override {
        env_.set("HOME", scratch_.path());
        env_.unset("COLUMNS");
        set_environment();
        fill_char_tables();
        host_detect();
        saved_symbols_ = global_symbols;
        install_global_symbols(session_test_symbols());
        session_ = new c_session;
        s_startup_options startup;
        startup.mode = engine_mode_console;
        startup.options = std::make_unique<c_options>(startup_option_list, 0, nullptr);
        startup.install_dir = c_host_text(std::string_view("/nonexistent/tl"));
        if (const char* text = startup_text()) startup.startup_text = c_host_text(std::string_view(text));
        startup.output_file = c_host_text(std::string_view(scratch_.at("out.txt")));
        session_create_parts(*session_, startup);
    }
    void TearDown() override {
        if (session_) destroy_session();
        install_global_symbols(saved_symbols_);
    }
    void destroy_session() {
        session_destroy(*session_);
        delete session_;
        session_ = nullptr;
        // The end of a session empties the default number formats; the tests that follow convert
        // numbers without a session, as from the process start.
        default_format_items_build();
    }

    c_session& s() { return *session_; }
    const char* intern(const char* text) { return global_symbols->intern_cstr(text, true); }
    // What units -1 and -2 (both writing to the output file) have written so far.
    std::string output() {
        unit_flush(*s().units.entry(-1));
        unit_flush(*s().units.entry(-2));
        return read_file(scratch_.at("out.txt"));
    }
};

}  // namespace tl::test
