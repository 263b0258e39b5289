// READS run by hand: a text read into variables of several types, free-format or under a
// FORMAT, through the string unit (its line splitter included) and the readers of each type.
#pragma once

#include "core/data_cell.h"
#include "core/error.h"
#include "exec/arg_frame.h"
#include "fuzz_setup.h"
#include "io/format_parser.h"
#include "io/input_routines.h"
#include "io/unit_table.h"

#include <cstdint>
#include <string_view>

namespace tl::fuzz {

inline void run_reads(std::string_view input, const std::string_view* format) {
    engine_basics();
    static const bool units = [] {
        static c_lun_table table;
        table.create();
        global_lun_table = &table;
        install_format_parser();
        return true;
    }();
    (void)units;
    c_data text, format_text, number, reals, word, complex_value, small;
    text.set_storage_kind(STORAGE_LITERAL);
    text.set_string(input.data(), uint32_t(input.size()));
    format_text.set_storage_kind(STORAGE_LITERAL);
    if (format) format_text.set_string(format->data(), uint32_t(format->size()));
    for (c_data* v : {&number, &reals, &word, &complex_value, &small}) v->set_storage_kind(STORAGE_LOCAL);
    number.set_long(0);
    reals.make_vector(FLOAT, 3, false);
    word.set_empty_string();
    complex_value.set_scalar_zero(COMPLEX);
    small.set_scalar_zero(BYTE);
    c_data* args[6] = {&text, &number, &reals, &word, &complex_value, &small};
    c_data* keywords[1] = {format ? &format_text : nullptr};  // FORMAT is READS' only keyword
    c_data result;
    c_arg frame{};
    frame.init();
    frame.n_args = 6;
    frame.args = args;
    frame.n_keywords = 1;
    frame.keywords = keywords;
    frame.result = &result;
    try {
        sp_reads(frame);
    } catch (const c_error&) {
        // a read error, as the user would see it
    }
    for (c_data* c : {&text, &format_text, &number, &reals, &word, &complex_value, &small, &result}) c->release();
}

}  // namespace tl::fuzz
