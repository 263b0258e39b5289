// Formatted output: values written through a compiled FORMAT, the items between them (texts,
// line ends, column moves) executed on the way, and the line sink through which formats with
// column moves write.
#pragma once

#include <cstdint>

#include "convert/compiled_format.h"
#include "io/file_unit.h"

namespace tl {

class c_data;

// The formatted branch of unit_print_formatted: each element takes the next data item; the last
// line is ended unless the format holds a $ item. IO_NOTOPEN / IO_INVOP with the LUN; E_UNDEF
// naming the position of an undefined or !NULL value; E_INVTYPE for POINTER and OBJREF data.
void unit_print_with_format(file_unit& unit, int64_t count, c_data* const* values, s_format& format);

// The next data item, executing every non-data item on the way. With at_end, executes the
// trailing part and returns the item where it stops (a data item, a ":" item) or null at the end.
s_format_item* format_next_item(s_format& format, file_unit& unit, bool at_end);

}  // namespace tl
