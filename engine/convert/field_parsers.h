// Formatted input: one field of text into one element, by the data code of a FORMAT item.
#pragma once

#include <cstdint>

#include "convert/elem_types.h"
#include "convert/format_item.h"

namespace tl {

// Reads the field (length characters followed by a terminating zero) by item's code I, B, O,
// Z, F, D, E, G or A and stores it into the element at target (T among u1, i1, u2, i2, u4, i4,
// f4, f8, u8, i8 and str; a str target is a constructed string object whose text is replaced).
// Sets *consumed to the characters used: the whole field when the item has a width, and for A.
// A field that is not blank and holds nothing readable raises IO_INVCONV "'field' => TYPE"
// after the element was stored (0, or the wrapped or saturated value on overflow); a blank
// field stores 0 without error. I, B, O and Z store the low bits of the unsigned 64-bit value
// read (into FLOAT and DOUBLE its low 32 bits as a signed LONG); only a value above 2^64 - 1
// may fail, except where the target has a fixed overflow value. A code above A raises E_INTERN.
template <class T>
void read_field(const char* field, uint32_t length, void* target, const s_format_item& item, uint32_t* consumed);

}  // namespace tl
