// Extension exports for output on the standard unit and for error texts and errors.
#include "extension/tlx_exports.h"

#include "exec/machine.h"
#include "extension/tlx_support.h"
#include "io/unit_text_out.h"

#include <cstring>

namespace tl {

namespace {

// Logical unit -1 of the current executor.
file_unit& standard_output() {
    c_machine& m = tlx_detail::machine();
    file_unit* out = machine_hooks.unit_by_lun ? machine_hooks.unit_by_lun(m.session, -1) : nullptr;
    if (!out) out = m.out_unit;
    if (!out) raise_error_text(E_INTERN, "no output unit");
    return *out;
}

}  // namespace

void tlx_print(const char* text) {
    if (text) unit_write_text(standard_output(), text, std::strlen(text), false);
}

void tlx_print_nl(const char* text) {
    file_unit& out = standard_output();
    if (text) unit_write_text(out, text, std::strlen(text), false);
    unit_newline(out);
}

std::string tlx_get_error_msg(const c_error& error) {
    if (error.code < 0 || error.code >= error_table_size) return std::string();
    return error_table[error.code].format;
}

void tlx_throw_error(const std::string& text) { raise_error_text(E_TLX, text.data(), text.size()); }

}  // namespace tl
