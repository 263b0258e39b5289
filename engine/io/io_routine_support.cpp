/*
 * Gives the I/O routines their warning and error-state outlets, unit lookup and guarded writes to
 * output variables; the two outlets are process-wide function pointers that callers can swap.
 */
#include "io/io_routine_support.h"

#include <cstdio>
#include <string>

#include "core/data_cell.h"
#include "core/error.h"
#include "exec/machine.h"
#include "io/unit_table.h"
#include "io/unit_text_out.h"

namespace tl {
namespace {

void default_warning(const char* text) {
    // The executor gets the bare text; the prefix is added only on the fallback path below.
    if (global_machine) {
        global_machine->warn(text);
        return;
    }
    std::string line("% Warning: ");
    line.append(text);
    // LUN -2 is looked up only in a created table; if it is absent or closed, the line goes to
    // stderr instead of being lost.
    file_unit* err = global_lun_table && global_lun_table->created() ? global_lun_table->entry(-2) : nullptr;
    if (err && err->open) {
        unit_write_message_line(*err, line.data(), line.size());
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

void no_error_state(const c_error&) {}

// Neither pointer is ever null, since the setters put the default back, so calls go through
// untested.
io_warning_sink warning_sink = default_warning;
io_error_state_setter error_state_setter = no_error_state;

}  // namespace

void set_io_warning_sink(io_warning_sink sink) { warning_sink = sink ? sink : default_warning; }
void io_warn(const char* text) { warning_sink(text); }

void set_io_error_state_setter(io_error_state_setter setter) {
    error_state_setter = setter ? setter : no_error_state;
}
void io_set_error_state(const c_error& error) { error_state_setter(error); }

file_unit& unit_by_lun(int32_t lun) {
    if (!global_lun_table) raise_error(E_RANGE);
    return global_lun_table->by_lun(lun);
}

void require_defined_arg(const c_data& cell, int32_t p) {
    if (!cell.is_defined()) raise_error_arg(E_UNDEF, p);
}

void store_long_output(c_data* cell, int32_t value) {
    if (arg_is_variable(cell)) cell->set_long(value);
}

void store_long64_output(c_data* cell, int64_t value) {
    // READ passes null here when TRANSFER_COUNT is absent, so this test must reject null before
    // cell is dereferenced.
    if (arg_is_variable(cell)) cell->set_long64(value);
}

}  // namespace tl
