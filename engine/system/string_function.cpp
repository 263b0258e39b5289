#include "system/string_function.h"

#include "convert/cell_access.h"
#include "convert/format_cache.h"
#include "convert/value_conversions.h"
#include "core/error.h"
#include "core/string_list.h"
#include "core/text_split.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "io/file_unit.h"
#include "io/free_format.h"
#include "io/unit_stream.h"
#include "io/unit_text_out.h"
#include "objects/class_def.h"
#include "system/text_args.h"

#include <vector>

namespace tl {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;

const char* const kw_string[] = {"format", "implied_print", "print", nullptr};

namespace {

constexpr int32_t KW_FORMAT = 0;
constexpr int32_t KW_IMPLIED_PRINT = 1;
constexpr int32_t KW_PRINT = 2;

// A string sink of one width, on the stack.
struct s_string_sink {
    file_unit unit;
    explicit s_string_sink(int32_t width) {
        unit_init(unit);
        unit_open_string(unit, nullptr, UK_STRING_WRITE);
        unit.width = width;
        unit.wrap_width = width;
    }
    ~s_string_sink() { unit_destroy(unit); }
    s_string_sink(const s_string_sink&) = delete;
    s_string_sink& operator=(const s_string_sink&) = delete;
};

struct s_owned_text {
    c_string<128> s{};
    ~s_owned_text() { s.release(); }
};

struct s_owned_lines {
    c_string_list list{};
    ~s_owned_lines() { list.release(); }
};

// Whether a line end follows this value in the implied-print form.
bool ends_line_after(c_data& value) {
    if (value.is_array()) return value.type() != STRUCT;
    if (!value.is_scalar() || value.type() != OBJREF) return false;
    s_native_ref ref;
    ref.init(value);
    return ref.kind == 2;
}

// Drops a final carriage return of every element.
void strip_final_cr(c_data& result) {
    text* t = texts_of(result);
    for (int64_t i = 0; i < result.n_elements(); ++i) {
        const uint32_t n = t[i].length();
        if (n > 0 && t[i].text()[n - 1] == '\r') t[i].set_length(n - 1);
    }
}

// The format text of the last argument: a one-element STRING "(...)" longer than 2 characters.
bool is_format_text(c_data& value) {
    if (value.type() != STRING || value.n_elements() != 1) return false;
    const text& t = texts_of(value)[0];
    const uint32_t n = t.length();
    return n > 2 && t.text()[0] == '(' && t.text()[n - 1] == ')';
}

}  // namespace

void sf_string(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_STRING");
    int32_t count = arg.n_args;
    std::vector<c_data*> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        values[size_t(i)] = &follow(arg.args[i]);
        if (!values[size_t(i)]->is_defined()) raise_error_arg(E_UNDEF, i + 1);
    }
    s_owned_text format;
    bool has_format = false;
    if (c_data* f = keyword(arg, KW_FORMAT); keyword_is_set(f)) {
        const text& t = *string_arg(*f, -(KW_FORMAT + 1));
        format.s.assign(t.text(), t.length());
        has_format = t.length() > 0;
    }
    if (!has_format && count >= 2 && is_format_text(*values[size_t(count - 1)])) {
        const text& t = texts_of(*values[size_t(count - 1)])[0];
        format.s.assign(t.text(), t.length());
        has_format = true;
        --count;
    }
    const bool implied = flag(arg, KW_IMPLIED_PRINT);
    const bool print = flag(arg, KW_PRINT);
    s_scoped_cell out;
    if (!has_format && !implied && !print && count == 1) {
        convert_to_string(*values[0], out.cell);
    } else {
        s_string_sink sink(has_format ? -1 : 80);
        if (has_format) {
            s_format& compiled = format_cache_lookup(format.s.text(), format.s.length());
            if (!compiled.has_data_codes) raise_error(E_INFFMT);
            const c_format_pin pin(compiled);
            unit_print_formatted(sink.unit, count, values.data(), &compiled);
        } else if (implied) {
            for (int32_t i = 0; i < count; ++i) {
                value_to_text(sink.unit, *values[size_t(i)], 0, TEXT_END_LINE);
                if (i + 1 < count && ends_line_after(*values[size_t(i)])) unit_newline(sink.unit);
            }
        } else {
            unit_print_formatted(sink.unit, count, values.data(), nullptr);
        }
        s_owned_lines lines;
        split_string(unit_string_text(sink.unit), lines.list, "\n");
        if (lines.list.count == 0) {
            out.cell.set_empty_string();
        } else if (lines.list.count == 1) {
            out.cell.set_string_text(lines.list.at(0));
        } else {
            out.cell.make_vector(STRING, lines.list.count, false);
            text* t = texts_of(out.cell);
            for (uint32_t i = 0; i < lines.list.count; ++i) t[i].assign_text(lines.list.at(i));
        }
    }
    strip_final_cr(out.cell);
    arg.result->move(out.cell);
}

}  // namespace tl
