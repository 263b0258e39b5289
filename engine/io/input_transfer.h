// The engine of READ, READF and READS: values read from the lines of a unit into variables,
// in free format (fields separated by blanks or commas, over as many lines as needed) or
// through a compiled FORMAT whose data codes cut fixed-width fields out of the line.
#pragma once

#include <cstdint>

#include "convert/compiled_format.h"
#include "io/file_unit.h"

namespace tl {

class c_data;

// Reads into count variables, each keeping its type and shape (structures tag by tag). Every
// read starts on a new line; each element read adds 1 to the unit's transfer count. format may
// be null (free format). IO_NOTOPEN, IO_INVOP (XDR or RAWIO unit), IO_INVCONV for unreadable
// fields, IO_READ at the end of the data or past the end of a line, E_NOPTR or E_NOOBJ for
// pointers and objects (naming the argument: variable i is argument first_position + i),
// E_INTERN for complex numbers under a format.
void read_values(file_unit& unit, int32_t count, c_data* const* variables, s_format* format,
                 int32_t first_position);

// The next data item of a format, acting on the position items met on the way: reversion and
// "/" drop the current line; T, TL, TR and X move within it (IO_READ past its end).
s_format_item& format_next_input_item(s_format& format, file_unit& unit);

// No line held: the next field starts on a new line.
void unit_drop_line(file_unit& unit);

}  // namespace tl
