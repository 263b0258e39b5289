// MAKE_ARRAY: an array of any type, shaped by positional arguments, DIMENSION or a SIZE vector,
// filled with zeros, one VALUE or the index ramp.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_make_array[];

void sf_make_array(c_arg& arg);

}  // namespace tl
