// CHECK_MATH: the accumulated arithmetic conditions (1 integer division by zero, 2 floating
// division by zero, 4 overflow, 8 invalid operation), masked, reported and cleared.
#pragma once

namespace tl {

class c_arg;

// MASK, NOCLEAR, PRINT, TRAP.
extern const char* const kw_check_math[];

void sf_check_math(c_arg& arg);

}  // namespace tl
