// The type conversion functions: BYTE .. ULONG64, FIX, COMPLEX, DCOMPLEX and BOOLEAN. Each converts
// a value element by element or, given a byte offset, reads the target type's elements from the
// value's raw storage.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;
class c_data;
class c_dims;

extern const char* const kw_fix[];
extern const char* const kw_complex[];

void sf_byte(c_arg& arg);
void sf_double(c_arg& arg);
void sf_float(c_arg& arg);
void sf_long64(c_arg& arg);
void sf_long(c_arg& arg);
void sf_uint(c_arg& arg);
void sf_ulong64(c_arg& arg);
void sf_ulong(c_arg& arg);
void sf_fix(c_arg& arg);
void sf_complex(c_arg& arg);
void sf_dcomplex(c_arg& arg);
void sf_boolean(c_arg& arg);

// Reads `type` elements from the value's storage at byte `offset`: m elements (a scalar when
// `scalar`) into target. The range must lie inside the value (E_RANGE otherwise; the test
// cannot wrap).
void read_at_byte_offset(const c_data& value, int64_t offset, int32_t type, bool scalar, int64_t m,
                         const c_dims* dims, c_data& target);

// A text read the way FIX(text, TYPE=1, /PRINT) reads it: an unsigned 32-bit decimal number
// (white space, an optional sign, digits; a minus wraps modulo 2^32, past 2^32 - 1 it saturates).
// Returns false when no digit was found; `overflow` tells that the number passed 2^32 - 1.
bool read_text_u32(const char* text, uint32_t length, uint32_t& value, bool& overflow);

}  // namespace tl
