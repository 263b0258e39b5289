/*
 * Writes values to a unit as text in one of three ways: under a format, value by value as an
 * implied print, or in the default layout. sp_print and sp_printf read the keywords into an
 * s_print_request, which may also take its format from the first value. The chosen writer then
 * runs inside run_transfer, which keeps the transfer count and ends the print, and
 * with_value_positions, which corrects argument numbers in errors. implied_print builds a call
 * frame by hand and goes through sp_print.
 */
#include "io/print_routines.h"

#include "convert/cell_access.h"
#include "convert/format_cache.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "io/free_format.h"
#include "io/io_routine_support.h"
#include "io/unit_text_out.h"
#include "objects/class_def.h"

namespace tl {

const char* const kw_print[] = {"format", "implied_print", "transfer_count", nullptr};
const char* const kw_printf[] = {"format", "implied_print", "transfer_count", nullptr};

void (*print_apply_columns)(c_session* session) = nullptr;

namespace {

// These index both keyword tables, so the order must match; -(slot + 1) is the position an error
// reports for a keyword.
enum : int32_t { KW_FORMAT = 0, KW_IMPLIED_PRINT = 1, KW_TRANSFER_COUNT = 2 };

c_data* keyword(const c_arg& arg, int32_t slot) {
    return arg.keywords && slot < arg.n_keywords ? arg.keywords[slot] : nullptr;
}

// The keywords as both routines read them; the format text is an engine text of its own.
struct s_print_request {
    bool implied = false;
    c_data* transfer_count = nullptr;
    c_string<32> format{};
    bool has_format = false;

    explicit s_print_request(const c_arg& arg) {
        implied = keyword_is_set(keyword(arg, KW_IMPLIED_PRINT));
        transfer_count = keyword(arg, KW_TRANSFER_COUNT);
        c_data* format_keyword = keyword(arg, KW_FORMAT);
        if (keyword_is_set(format_keyword)) {
            const c_string<32>* text = string_arg(*format_keyword, -(KW_FORMAT + 1));
            take_format(text->text(), text->length());
        }
    }
    ~s_print_request() { format.release(); }
    // The destructor releases the format text, so a memberwise copy could release the same text
    // twice.
    s_print_request(const s_print_request&) = delete;
    s_print_request& operator=(const s_print_request&) = delete;

    void take_format(const char* text, uint32_t length) {
        format.assign(text, length);
        // An empty FORMAT counts as none, so a "$(...)" value may still supply one.
        has_format = length > 0;
    }

    // A scalar STRING "$(...)" standing first among the values is the format, from its "(" on.
    bool take_format_argument(const c_data& cell) {
        if (!cell.is_scalar() || cell.type() != STRING) return false;
        const c_string<32>& s = *cell.string_object();
        // The length test comes first, so both character reads stay inside the text. "$(I5)" has 5
        // characters and yields the 4-character format "(I5)".
        if (s.length() < 3 || s.text()[0] != '$' || s.text()[1] != '(') return false;
        take_format(s.text() + 1, s.length() - 1);
        return true;
    }
};

// Walks a chain of references to the final cell; a reference without a target is returned itself.
const c_data& followed(const c_data& v) {
    const c_data* p = &v;
    while (p->is_ref() && p->target) p = p->target;
    return *p;
}

// True for an array other than a structure array, and for a scalar object reference to a native
// list. write_implied adds a line break after such a value when another one follows.
bool ends_implied_line(c_data& value) {
    if (value.is_array() && value.type() != STRUCT) return true;
    if (!value.is_scalar() || value.type() != OBJREF) return false;
    s_native_ref native;
    native.init(value);
    return native.kind == CLASS_NATIVE_LIST;
}

void write_implied(file_unit& u, int32_t count, c_data* const* values) {
    for (int32_t i = 0; i < count; ++i) {
        // The walker knows only the cell; the position lets the message name the argument.
        const c_data& shown = followed(*values[i]);
        // A null value passes even though it may not count as defined. The number is relative to
        // the values and is shifted later by with_value_positions.
        if (!shown.is_null() && !shown.is_defined()) raise_error_arg(E_UNDEF, i + 1);
        value_to_text(u, *values[i], 0, TEXT_END_LINE);
        if (i + 1 < count && ends_implied_line(*values[i])) unit_newline(u);
    }
}

void write_with_format(file_unit& u, int32_t count, c_data* const* values, const c_string<32>& text) {
    s_format& format = format_cache_lookup(text.text(), text.length());
    // A format without data codes could never use up the values, so it is accepted only when there
    // are none to write.
    if (count > 0 && !format.has_data_codes) raise_error(E_INFFMT);
    unit_print_formatted(u, count, values, &format);
}

// The writers number the values from 1; the call's own argument list may hold the unit and a
// format argument before them, and the message must name the argument itself.
template <class F>
void with_value_positions(int32_t values_at, int32_t count, F&& body) {
    try {
        body();
    } catch (c_error& e) {
        // In a PRINTF call with unit, "$(I5)" and x, x is value 1 and values_at is 2, so an
        // undefined x is reported as argument 3. Negative positions name keywords and stay
        // unchanged. The exception is caught by reference, so the bare throw passes on the
        // corrected number.
        if (e.code == E_UNDEF && e.has(ERROR_ARG_INDEX) && e.arg_index > 0 && e.arg_index <= count)
            e.arg_index += values_at;
        throw;
    }
}

// The transfer count starts at 0 and is stored also when an error ends the transfer; the unit's
// auto-flush mark is off while the values are written.
template <class F>
void run_transfer(file_unit& u, c_data* transfer_count, F&& body) {
    u.transfer_count = 0;
    u.auto_flush = 0;
    try {
        body();
    } catch (...) {
        // The failure path repeats the closing steps below, so the unit's print is ended whichever
        // way the body leaves.
        if (arg_is_variable(transfer_count)) unit_store_transfer_count(*transfer_count, u);
        unit_end_print(u);
        throw;
    }
    if (arg_is_variable(transfer_count)) unit_store_transfer_count(*transfer_count, u);
    unit_end_print(u);
}

}  // namespace

void sp_print(c_arg& arg) {
    c_routine_name_scope name("SP_PRINT");
    if (print_apply_columns && arg.session) print_apply_columns(arg.session);
    file_unit& u = unit_by_lun(-1);
    s_print_request request(arg);
    c_data* const* values = arg.args;
    int32_t count = arg.n_args;
    // A "$(...)" string standing alone is printed as ordinary text, since at least one value must
    // follow for it to be a format.
    if (!request.has_format && !request.implied && count > 1 && request.take_format_argument(*values[0])) {
        ++values;
        --count;
    }
    run_transfer(u, request.transfer_count, [&] {
        with_value_positions(int32_t(values - arg.args), count, [&] {
            if (request.has_format) {
                write_with_format(u, count, values, request.format);
            } else if (request.implied) {
                write_implied(u, count, values);
            } else {
                unit_print_formatted(u, count, values, nullptr);
                unit_newline(u);
            }
        });
    });
}

void sp_printf(c_arg& arg) {
    c_routine_name_scope name("SP_PRINTF");
    // Argument 1 must be present before the request is built, because the values pointer starts
    // just past it.
    if (arg.n_args < 1) raise_error(E_ARGFEW);
    s_print_request request(arg);
    c_data* const* values = arg.args + 1;
    int32_t count = arg.n_args - 1;
    // Three arguments are the least that can hold a unit, a format and a value.
    if (!request.has_format && arg.n_args >= 3 && request.take_format_argument(*values[0])) {
        ++values;
        --count;
    }
    // The unit is resolved after the keywords, so a bad FORMAT is reported before a bad unit
    // number.
    file_unit& u = naming_argument(1, [&]() -> file_unit& { return unit_by_lun(to_i4_strict(*arg.args[0], 1)); });
    run_transfer(u, request.transfer_count, [&] {
        with_value_positions(int32_t(values - arg.args), count, [&] {
            if (request.has_format) {
                write_with_format(u, count, values, request.format);
            } else if (request.implied) {
                write_implied(u, count, values);
            } else {
                // With only a unit given, the call writes just a line end.
                if (count > 0) unit_print_formatted(u, count, values, nullptr);
                unit_newline(u);
            }
        });
        // Syncing inside the transfer means an error raised here still stores the count and ends
        // the print.
        unit_sync(u);
    });
}

void implied_print(c_machine* machine, c_data& value) {
    c_data implied;
    implied.set_byte(1);
    c_data* args[1] = {&value};
    // The 1 sits in slot KW_IMPLIED_PRINT; the other slots are null, which reads as keywords not
    // given. All these arrays live on this stack frame, which outlasts the call.
    c_data* keywords[3] = {nullptr, &implied, nullptr};
    c_arg arg;
    arg.init();
    arg.machine = machine;
    arg.session = machine ? machine->session : nullptr;
    arg.n_args = 1;
    arg.args = args;
    arg.n_keywords = 3;
    arg.keywords = keywords;
    sp_print(arg);
}

}  // namespace tl
