// Byte-order reversal of numeric elements, for files written on the other byte order.
#pragma once

#include <cstdint>

namespace tl {

// count elements of the type from source to a different target buffer, each element's bytes
// reversed (complex types: each part on its own, real part first). BYTE and SBYTE are copied.
// STRING, STRUCT, POINTER and OBJREF raise E_INVTYPE, the undefined type E_UNDEF (argument 0),
// before anything is written. Values move as bit patterns: no floating-point condition.
void swap_element_bytes(uint32_t type, int64_t count, const void* source, void* target);

// The same in place; BYTE and SBYTE data stay unchanged.
void swap_element_bytes_in_place(uint32_t type, int64_t count, void* data);

}  // namespace tl
