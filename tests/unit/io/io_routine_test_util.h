// Helpers of the I/O routine tests: cells that release themselves, argument frames filled by
// hand, a private unit table installed as the session's, and captured warnings.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "convert/default_formats.h"
#include "convert/format_cache.h"
#include "core/data_cell.h"
#include "exec/arg_frame.h"
#include "io/format_parser.h"
#include "io/io_routine_support.h"
#include "io/io_test_util.h"
#include "io/unit_table.h"

namespace tl::test {

// A cell released at the end of its scope; a variable unless made a constant.
struct s_cell {
    c_data d;
    explicit s_cell(bool variable = true) {
        d.set_storage_kind(variable ? STORAGE_LOCAL : STORAGE_LITERAL);
    }
    ~s_cell() { d.release(); }
    s_cell(const s_cell&) = delete;
    s_cell& operator=(const s_cell&) = delete;
};

// Owns the cells of one call and the frame that points at them.
class c_call {
public:
    explicit c_call(int32_t keyword_slots = 0) : keywords_(size_t(keyword_slots), nullptr) {}

    // A new variable (undefined) or constant as the next positional argument.
    c_data& arg() { return add(true); }
    c_data& constant() { return add(false); }
    c_data& arg_long(int32_t v) {
        c_data& c = add(false);
        c.set_long(v);
        return c;
    }
    c_data& arg_string(const std::string& s, bool variable = false) {
        c_data& c = add(variable);
        c.set_string(s.data(), uint32_t(s.size()));
        return c;
    }
    // A keyword slot holding a new variable (undefined unless set by the caller).
    c_data& keyword(int32_t slot) {
        cells_.push_back(std::make_unique<s_cell>(true));
        keywords_[size_t(slot)] = &cells_.back()->d;
        return cells_.back()->d;
    }
    c_data& keyword_long(int32_t slot, int32_t v) {
        c_data& c = keyword(slot);
        c.set_long(v);
        return c;
    }
    c_data& keyword_string(int32_t slot, const std::string& s) {
        c_data& c = keyword(slot);
        c.set_string(s.data(), uint32_t(s.size()));
        return c;
    }
    c_data& result() { return result_.d; }

    c_arg& frame() {
        frame_.init();
        frame_.n_args = int32_t(args_.size());
        frame_.args = args_.data();
        frame_.n_keywords = int32_t(keywords_.size());
        frame_.keywords = keywords_.data();
        frame_.result = &result_.d;
        return frame_;
    }

private:
    c_data& add(bool variable) {
        cells_.push_back(std::make_unique<s_cell>(variable));
        args_.push_back(&cells_.back()->d);
        return cells_.back()->d;
    }
    std::vector<std::unique_ptr<s_cell>> cells_;
    std::vector<c_data*> args_;
    std::vector<c_data*> keywords_;
    s_cell result_{false};
    c_arg frame_{};
};

inline std::vector<std::string>& captured_warnings() {
    static std::vector<std::string> warnings;
    return warnings;
}

// A unit table of its own as the session's, the format parser and cache, captured warnings.
class IoRoutines : public ::testing::Test {
protected:
    c_lun_table table_;
    c_lun_table* saved_ = nullptr;
    c_temp_dir dir_;

    void SetUp() override {
        table_.create();
        saved_ = global_lun_table;
        global_lun_table = &table_;
        install_format_parser();
        number_format_hook(0);
        captured_warnings().clear();
        set_io_warning_sink([](const char* text) { captured_warnings().push_back(text); });
    }
    void TearDown() override {
        set_io_warning_sink(nullptr);
        set_io_error_state_setter(nullptr);
        table_.destroy();
        global_lun_table = saved_;
        number_format_hook(1);
        default_format_items_build();
    }
    std::string path(const std::string& name) const { return dir_.file(name); }
    file_unit& unit(int32_t lun) { return table_.by_lun(lun); }
};

}  // namespace tl::test
