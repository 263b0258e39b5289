#include "io/input_routines.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/format_cache.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "exec/arg_frame.h"
#include "io/file_unit.h"
#include "io/input_transfer.h"
#include "io/io_routine_support.h"
#include "io/unit_stream.h"

namespace tl {

const char* const kw_read[] = {"format", "prompt", "transfer_count", nullptr};
const char* const kw_readf[] = {"format", "prompt", "transfer_count", nullptr};
const char* const kw_reads[] = {"format", nullptr};

namespace {

enum : int32_t { KW_FORMAT = 0, KW_PROMPT = 1, KW_TRANSFER_COUNT = 2 };

c_data* keyword(const c_arg& arg, int32_t slot) { return slot < arg.n_keywords ? arg.keywords[slot] : nullptr; }

// A scalar STRING constant or expression in front of the variables is the prompt.
bool is_prompt_argument(const c_data& cell) {
    return cell.is_scalar() && cell.type() == STRING && !arg_is_variable(&cell);
}

// Undefined variables receive numbers.
void make_undefined_float(c_data* const* variables, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (!variables[i]->is_defined()) variables[i]->set_float(0.0f);
}

// The compiled FORMAT keyword, or null when it is not set; a format without data codes is an
// endless loop.
s_format* lookup_format(c_data* format_keyword) {
    if (!keyword_is_set(format_keyword)) return nullptr;
    const c_string<32>* text = string_arg(*format_keyword, -(KW_FORMAT + 1));
    s_format& format = format_cache_lookup(text->text(), text->length());
    if (!format.has_data_codes) raise_error(E_INFFMT);
    return &format;
}

void read_with_format(file_unit& u, int32_t count, c_data* const* variables, s_format* format,
                      int32_t first_position) {
    if (!format) {
        read_values(u, count, variables, nullptr, first_position);
        return;
    }
    c_format_pin pin(*format);
    read_values(u, count, variables, format, first_position);
}

// READ and READF: the prompt and the unit's transfer count, TRANSFER_COUNT also on errors. A read
// refused (a unit it cannot read, a format without data) changes neither the unit nor the
// variables; one that fails on its data keeps the lines it took, the failing one included, so
// the next read goes on after them.
void read_from_unit(c_arg& arg, file_unit& u, int32_t first, const char* prompt) {
    unit_require_text_readable(u);
    s_format* format = lookup_format(keyword(arg, KW_FORMAT));
    c_data* prompt_keyword = keyword(arg, KW_PROMPT);
    if (keyword_is_set(prompt_keyword)) prompt = string_arg(*prompt_keyword, -(KW_PROMPT + 1))->text();
    u.prompt.assign_cstr(prompt);
    c_data* const* variables = arg.args + first;
    const int32_t count = arg.n_args - first;
    make_undefined_float(variables, count);
    c_data* transfer_count = keyword(arg, KW_TRANSFER_COUNT);
    try {
        read_with_format(u, count, variables, format, first + 1);
    } catch (...) {
        store_long64_output(transfer_count, int64_t(u.transfer_count));
        throw;
    }
    store_long64_output(transfer_count, int64_t(u.transfer_count));
}

constexpr const char* default_prompt = ": ";

}  // namespace

void sp_read(c_arg& arg) {
    c_routine_name_scope name("SP_READ");
    file_unit& u = unit_by_lun(0);
    u.transfer_count = 0;
    int32_t first = 0;
    const char* prompt = default_prompt;
    if (arg.n_args > 0 && is_prompt_argument(*arg.args[0])) {
        prompt = arg.args[0]->string_object()->text();
        first = 1;
    }
    if (arg.n_args - first < 1) raise_error(E_ARGFEW);
    read_from_unit(arg, u, first, prompt);
    unit_drop_line(u);
    u.prompt.clear();
}

void sp_readf(c_arg& arg) {
    c_routine_name_scope name("SP_READF");
    int32_t first = 0;
    const char* prompt = default_prompt;
    if (arg.n_args > 0 && is_prompt_argument(*arg.args[0])) {
        prompt = arg.args[0]->string_object()->text();
        first = 1;
    }
    if (arg.n_args - first < 2) raise_error(E_ARGFEW);
    file_unit& u = naming_argument(first + 1, [&]() -> file_unit& {
        return unit_by_lun(to_i4_strict(*arg.args[first], first + 1));
    });
    u.transfer_count = 0;
    read_from_unit(arg, u, first + 1, prompt);
}

void sp_reads(c_arg& arg) {
    c_routine_name_scope name("SP_READS");
    if (arg.n_args < 1 || !arg.args[0]->is_defined()) raise_error_arg(E_UNDEF, 1);
    if (arg.n_args < 2) raise_error(E_ARGFEW);
    c_data& input = *arg.args[0];
    // The input as texts: its own strings, or its elements in their default text form.
    c_data converted;
    int64_t n = 0;
    const c_string<32>* texts = nullptr;
    c_string<512> joined{};
    file_unit u;
    unit_init(u);
    try {
        n = input.n_elements();
        if (input.type() == STRING) {
            texts = static_cast<const c_string<32>*>(input.address());
        } else {
            converted.make_vector(STRING, n, false);
            convert_elements(n, input.type(), input.address(), STRING, converted.value.block.data);
            texts = static_cast<const c_string<32>*>(converted.value.block.data);
        }
        const char* source = texts[0].text();
        if (n > 1) {
            // One line per element.
            for (int64_t i = 0; i < n; ++i) {
                joined.append(texts[i].text(), texts[i].length());
                joined.push_char('\n');
            }
            source = joined.text();
        }
        unit_open_string(u, source, UK_STRING_READ);
        s_format* format = lookup_format(keyword(arg, KW_FORMAT));
        c_data* const* variables = arg.args + 1;
        make_undefined_float(variables, arg.n_args - 1);
        read_with_format(u, arg.n_args - 1, variables, format, 2);
    } catch (...) {
        unit_destroy(u);
        joined.release();
        converted.release();
        throw;
    }
    unit_destroy(u);
    joined.release();
    converted.release();
}

}  // namespace tl
