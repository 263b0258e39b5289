// Values as text without a FORMAT: the PRINT form (fixed-width fields by type, rows of arrays on
// lines of their own, structures between braces) and the implied-print form (what a bare
// expression at the prompt shows; with the JSON style, the text of JSON_SERIALIZE).
#pragma once

#include <cstdint>

#include "core/cell_hooks.h"
#include "core/engine_string.h"
#include "io/file_unit.h"

namespace tl {

class c_data;
struct s_format;

// Style flags of value_to_text.
enum e_text_style : int32_t {
    TEXT_END_LINE = 1,     // end the line after the value (column not 0, not JSON)
    TEXT_COMMA = 2,        // write "," after the value
    TEXT_CONTINUE = 4,     // the value continues a line already begun: no first indentation
    TEXT_JSON = 8,         // JSON text: no line ends, no indentation, escaped strings
    TEXT_LOWER_TAGS = 16,  // tag names in lower case
};

// Writes count values. Without a format, the PRINT form (the last line is left open); with one,
// the formatted writer. IO_NOTOPEN / IO_INVOP with the LUN; E_UNDEF naming the position (1 for
// the first value) of a value that is neither defined nor !NULL, before anything is written.
void unit_print_formatted(file_unit& unit, int64_t count, c_data* const* values, s_format* format);

// One value in the implied-print form from the given depth (0 at top level).
void value_to_text(file_unit& unit, c_data& value, int32_t depth, int32_t flags);

// "<PtrHeapVarN>", "<NullPointer>", "<ObjHeapVarN(CLASS)>", "<NullObject>" of one element.
void heap_name_text(int32_t type, const void* element, c_string<32>& out);

// What the writers need from the object side. Each answer hook returns 0 when result holds the
// object's answer and 1 when the object is to be written by name. The defaults answer 1.
struct s_print_hooks {
    int (*print)(c_data& object, c_data& result);
    int (*implied_print)(c_data& object, c_data& name, c_data& result, int32_t flags);
    // The name the value has as a variable of the current program unit; empty when none.
    void (*variable_name)(c_data& value, c_data& name);
    // Whether a handle names a live object, the only ones offered to the answer hooks. The default
    // asks object_class_of.
    bool (*live_object)(s_heap_handle handle);
};
extern s_print_hooks print_hooks;
void restore_print_hooks();

}  // namespace tl
