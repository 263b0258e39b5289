// The error record of refused conversions and unreadable input fields: IO_INVCONV with a text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/error.h"

namespace tl {

// Fills record as IO_INVCONV ("invalid conversion: %s") with argument 0, no cell, number 0
// and at most the first 255 characters of text.
void make_conversion_error(c_error& record, const char* text, size_t length);

// The type's name for error texts; codes outside the table read as "UNDEFINED".
const char* conversion_type_name(int32_t type);

// Raises IO_INVCONV naming the pair: name(from) " -> " name(to).
[[noreturn]] void raise_refused_conversion(int32_t from, int32_t to);

}  // namespace tl
