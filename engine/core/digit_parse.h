// Readers of digit runs (the compiler's literal constants) and the 32-bit unsigned text reader.
// They never throw: each returns 0 or an error-table code for the caller to raise.
#pragma once

#include <cstdint>

namespace tl {

// Each reads a NUL-terminated run of digits of its radix from the left (the caller has checked
// the run; reading stops at the first other character) and writes the value reached to *out after
// every digit. Overflow gives E_TOOBIG: the 32-bit readers and the binary reader go on with the
// value wrapping, the others stop with all ones. An empty run gives 0 and status 0.
int32_t digits_to_u32_dec(const char* digits, uint32_t* out);
int32_t digits_to_u32_hex(const char* digits, uint32_t* out);  // '0'-'9', 'a'-'f'
int32_t digits_to_u64_dec(const char* digits, uint64_t* out);
int32_t digits_to_u64_bin(const char* digits, uint64_t* out);
int32_t digits_to_u64_oct(const char* digits, uint64_t* out);
int32_t digits_to_u64_hex(const char* digits, uint64_t* out);  // '0'-'9', 'a'-'f'

// A 32-bit C `unsigned long` reading of at most `length` bytes (leading white space, a sign, base 0
// for the 0x and 0 prefixes): out of range gives 2^32 - 1 and E_TOOBIG, a minus sign negates
// modulo 2^32. `end` (may be null) receives the bytes consumed. When nothing could be read:
// E_EMPTY for a blank or empty text, else E_INVCONV.
int32_t parse_ulong(const char* text, uint32_t length, uint32_t* out, int32_t* end, int base);

}  // namespace tl
