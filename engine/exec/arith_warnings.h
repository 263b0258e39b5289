// Compound assignment to subscripted and member targets, in-place increments of elements, and the
// arithmetic conditions (integer division by zero and the floating-point exceptions) that the
// executor collects and reports as warnings. The members of c_machine that belong here are
// declared with the class; these are the free parts.
#pragma once

#include <cstdint>

namespace tl {

// Compound operator codes beyond the binary opcodes 0 .. 16.
inline constexpr int32_t compound_matrix_left = 114;   // #=
inline constexpr int32_t compound_matrix_right = 115;  // ##=

// Adds 1 to each addressed element when op is '+', subtracts 1 otherwise: integers wrap around,
// reals change by 1.0, complex values in their real part. Undefined (16) raises E_UNDEF, STRING,
// STRUCT, POINTER and OBJREF raise E_NUM; other codes do nothing.
void increment_elements(char op, int32_t type, int64_t count, void* const* addresses);

// The raised conditions (bits 1, 2, 4, 8) without changing them.
uint32_t read_math_conditions();
// Clears the integer-division flags and every floating-point exception flag.
void clear_math();

// The warning text of one condition bit ("" for other values).
const char* math_warning_text(uint32_t condition);

}  // namespace tl
