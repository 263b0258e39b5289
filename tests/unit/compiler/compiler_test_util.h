// A compiler with a private name table for scanner and parser tests.
#pragma once

#include "compiler/compile_services.h"
#include "compiler/compiler.h"
#include "core/error.h"
#include "core/symbol_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tl::test {

class CompilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = global_symbols;
        symbols_.init(4096);
        install_global_symbols(&symbols_);
        compile_standin::reset();
    }
    void TearDown() override {
        compile_standin::reset();
        install_global_symbols(saved_);
        symbols_.destroy();
    }

    // Parses text as a command (file_mode 0) or a file (1); returns "" or the error's message.
    std::string parse(const char* text, int32_t file_mode = 0, std::string* trace = nullptr) {
        cc_.action_trace = trace;
        // Each parse starts a compilation afresh, as the driver does.
        cc_.reset();
        cc_.main_ended = 0;
        cc_.push_input(new c_input_string(text, std::strlen(text)), file_mode);
        std::string message;
        try {
            int32_t result = cc_.run_parser(file_mode ? TOKEN_MODULE : TOKEN_COMMAND);
            if (result != 1) message = "not accepted";
        } catch (const c_error& e) {
            message = error_message_text(e, "");
        }
        cc_.pop_input();
        cc_.action_trace = nullptr;
        return message;
    }

    c_compiler cc_;

private:
    c_symbol_table symbols_{};
    c_symbol_table* saved_ = nullptr;
};

}  // namespace tl::test
