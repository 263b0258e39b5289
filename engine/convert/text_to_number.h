// Reading numbers from text. The readers take the leading numeric part of a text and report
// how many characters they used; they never raise errors. Texts are engine texts: zero-terminated,
// the length serving only to classify a failed read and to copy the text.
#pragma once

#include <cstdint>

#include "convert/elem_types.h"

namespace tl {

// E_EMPTY when the text is blank (every character white space, or empty), else E_INVCONV.
int32_t parse_failure_status(const char* text, uint32_t length);

// Integer of tag T (u1, i1, u2, i2, u4, i4, i8) in base; no status. 8- to 32-bit readers
// saturate in 32 bits as a 32-bit C `long` would, then keep the low bits.
template <class T>
void parse_integer(const char* text, uint32_t length, typename T::value* value, uint32_t* consumed, int base);

// The unsigned 64-bit reader with a status, parse_ulong64, is the core run time's (core/int_text.h).

// Floating readers; a first 'D' or 'd' is read as 'E'. Status 0, E_EMPTY or E_INVCONV.
int32_t text_to_double(const char* text, uint32_t length, double* value, uint32_t* consumed);
int32_t text_to_float(const char* text, uint32_t length, float* value, uint32_t* consumed);

// Complex readers: a real number, or "(re[,] im)" with optional parts; no status.
void text_to_dcomplex(const char* text, uint32_t length, s_dcomplex* value, uint32_t* consumed);
void text_to_complex(const char* text, uint32_t length, s_complex* value, uint32_t* consumed);

}  // namespace tl
