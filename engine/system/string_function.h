// STRING: one value converted to text, or values printed as PRINT or PRINTF would print them,
// into a string sink whose lines become the result.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_string[];

void sf_string(c_arg& arg);

}  // namespace tl
