// Truth bytes of elements of any type: each becomes 0 or 1.
#pragma once

#include <cstdint>

namespace tl {

class c_data;

// Writes count truth bytes to target, one per source element of the type code. STRUCT raises
// E_INVTYPE and the undefined type E_UNDEF (argument 0), before anything is written and for any
// count. Floating zero tests are quiet: NaN is true and raises no condition.
void elements_to_boolean(int64_t count, uint32_t type, const void* source, uint8_t* target);

// The booleans of a cell whose bytes were written as they came (read from a unit or a file), the
// cell itself or tags of a structure, hold 0 or 1 again; every other element is left as it is.
void settle_boolean_elements(c_data& cell);

}  // namespace tl
