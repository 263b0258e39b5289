// Whole values converted to another type, keeping their shape. Value and target are different
// cells and value is defined.
#pragma once

#include <cstdint>

namespace tl {

class c_data;

// target becomes the STRING form of value: BYTE and SBYTE values by their character codes
// (bytes_to_string), every other type element by element in its default format. A refused type
// raises IO_INVCONV after target has become an empty string (or an array of empty strings).
void convert_to_string(const c_data& value, c_data& target);

// target becomes value converted to the type code, with value's shape; a scalar target keeps its
// storage-kind and fixed bits and loses its sub-kind. Refused pairs raise IO_INVCONV (a scalar
// target is then a zero scalar of the new type).
void convert_to_type(const c_data& value, int32_t type, c_data& target);

// target becomes the text whose character codes are this BYTE or SBYTE value's elements: a scalar
// gives one character (none for 0); a one-dimensional array one string up to its first 0; an array
// of more dimensions a STRING array of the trailing extents, one string per run of first-extent
// bytes, each cut at its first 0.
void bytes_to_string(const c_data& value, c_data& target);

// target becomes the BYTE form of this STRING value (no sub-kind): a scalar gives a vector of its
// character codes ([0] for the empty text); an array of extents d1..dN a zero-filled array of
// extents L, d1..dN, L the longest text length (at least 1), string k in row k. Storage errors
// pass through.
void string_to_bytes(const c_data& value, c_data& target);

}  // namespace tl
