// Integers to decimal engine strings, and integer texts to integers.
// The parsers never throw: they return 0 or an error-table code for the caller to raise.
#pragma once

#include <cstdint>

#include "core/engine_string.h"

namespace tl {

// Each constructs `out` (raw storage) with a heap block of exactly P(length); on E_OOM `out` is
// left released.
void int_to_text(c_string<96>& out, int32_t value);
void int64_to_text(c_string<96>& out, int64_t value);
void int_to_string(c_string<96>& out, int32_t value);
void uint_to_string(c_string<96>& out, uint32_t value);
void uint64_to_string(c_string<96>& out, uint64_t value);

// Readers with the C library's integer syntax (leading white space, a sign, base 0 for the 0x and
// 0 prefixes), looking at no more than `length` bytes. `end` (may be null) receives the bytes
// consumed. Results: 0; E_TOOBIG when the value was out of range (bytes after the number are not
// examined); when nothing could be read, E_EMPTY for a blank or empty text, else E_INVCONV.

// The low 8 bits of a 32-bit unsigned reading (so 256 .. 4294967295 wrap silently).
int32_t parse_byte(const char* text, uint32_t length, uint8_t* out, int32_t* end, int base);
// A 32-bit signed reading: out of range gives E_TOOBIG with the value held at -2^31 or 2^31 - 1.
int32_t parse_long(const char* text, uint32_t length, int32_t* out, int32_t* end, int base);
// A 64-bit unsigned reading: a minus sign negates modulo 2^64; overflow gives 2^64 - 1 and E_TOOBIG.
int32_t parse_ulong64(const char* text, uint32_t length, uint64_t* out, uint32_t* end, int base);

}  // namespace tl
