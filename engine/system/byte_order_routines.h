// BYTEORDER swaps its arguments' bytes in units chosen by keyword; SWAP_ENDIAN_INPLACE swaps each
// element by its own type's width, structures included; SWAP_ENDIAN returns a swapped copy.
#pragma once

namespace tl {

class c_arg;
class c_data;

extern const char* const kw_byteorder[];
extern const char* const kw_swap_endian[];

void sp_byteorder(c_arg& arg);
void sp_swap_endian_inplace(c_arg& arg);
void sf_swap_endian(c_arg& arg);

// Every leaf block of value swapped by its element type; one-byte and STRING data stay as they
// are, POINTER and OBJREF data raise E_INVTYPE naming argument 1.
void swap_value_bytes(c_data& value);

}  // namespace tl
