// BYTSCL: a numeric array scaled linearly into the bytes 0 .. TOP, bounds taken from the data
// when not given.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_bytscl[];

void sf_bytscl(c_arg& arg);

}  // namespace tl
