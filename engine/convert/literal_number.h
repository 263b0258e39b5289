// Scalars from text: the compiler's literal constants, the string side of EQ and NE against a
// number, and the floating readers that take D as an exponent letter.
#pragma once

#include <cstdint>

#include "convert/text_to_number.h"

namespace tl {

class c_data;

// A DOUBLE (FLOAT) from the start of a text; a first 'D' or 'd' is read as 'E'. The text must be
// zero-terminated at or after `length` (engine texts are); `consumed` may be null. Returns 0 when
// at least one character was read, else E_EMPTY for a blank or empty text and E_INVCONV otherwise;
// the value is the C library's reading in every case.
inline int32_t parse_double_text(const char* text, uint32_t length, double* value, uint32_t* consumed) {
    return text_to_double(text, length, value, consumed);
}
inline int32_t parse_float_text(const char* text, uint32_t length, float* value, uint32_t* consumed) {
    return text_to_float(text, length, value, consumed);
}

// Makes the cell a scalar of `type` holding the value of an engine text read in `radix`. Bad
// text never fails: it gives 0 (complex: (0, 0)). Integers below 64 bits are read as a 32-bit C
// `long` / `unsigned long` would read them and then cut to their width; a reading out of range
// gives 0. STRING copies the text. STRUCT, POINTER, OBJREF and undefined raise E_NEVER.
void parse_scalar(c_data& cell, int32_t type, const char* engine_text, int32_t radix);

// Literal types besides the plain type codes BYTE .. LONG64 (10-12 are not literal types).
enum e_literal_type : int32_t {
    LITERAL_INTEGER = 13,   // no type suffix: INT, LONG or LONG64 by size
    LITERAL_UNSIGNED = 14,  // unsigned without width: UINT, ULONG or ULONG64 by size
};

// Makes a cell that holds nothing the scalar constant of a literal: the digits (no sign, no radix
// marks; `length` bytes, hexadecimal letters in either case) of a literal of the given type in
// radix 10, 16, 8 or 2. default_32 makes a plain integer at least a LONG. Returns 0, or E_TOOBIG
// for the types that keep an oversized value (BYTE's low byte, ULONG64, LONG64, and the
// LONG64 / ULONG64 forms of the two sized types); raises E_TOOBIG for a constant that does not
// fit its type, E_NEVER for an unknown type or radix.
int32_t set_literal(c_data& cell, int32_t literal_type, const char* digits, uint32_t length, int32_t radix,
                    bool default_32);

}  // namespace tl
