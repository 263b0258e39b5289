// MACHAR: the floating-point machine constants of FLOAT (or, with /DOUBLE, of DOUBLE) as a
// MACHAR or DMACHAR structure.
#pragma once

namespace tl {

class c_arg;

// DOUBLE.
extern const char* const kw_machar[];

void sf_machar(c_arg& arg);

}  // namespace tl
