// What the I/O routines need around their work: the executor's current routine name, warnings,
// !ERROR_STATE for the ERROR keyword, and the unit table. The session installs the error-state
// setter; until then a caught error only reaches the ERROR variable.
#pragma once

#include <cstdint>

#include "exec/routine_name_scope.h"
#include "io/file_unit.h"

namespace tl {

class c_data;
class c_error;

// "% Warning: " + the routine's name + ": " + text on LUN -2 (through the executor when it
// exists). A sink replaces the default, nullptr restores it.
using io_warning_sink = void (*)(const char* text);
void set_io_warning_sink(io_warning_sink sink);
void io_warn(const char* text);

// Copies a caught error into !ERROR_STATE. The default does nothing.
using io_error_state_setter = void (*)(const c_error& error);
void set_io_error_state_setter(io_error_state_setter setter);
void io_set_error_state(const c_error& error);

// The unit record of LUN -2 .. 128 in global_lun_table; E_RANGE otherwise or without a table.
file_unit& unit_by_lun(int32_t lun);

// E_UNDEF at position p when the value is neither scalar nor array.
void require_defined_arg(const c_data& cell, int32_t p);

// Writes the variable only when the caller passed a named one.
void store_long_output(c_data* cell, int32_t value);
void store_long64_output(c_data* cell, int64_t value);

}  // namespace tl
