// The tables of the generic function entries and of the phase: the operand types they accept, the
// promotions applied before the kernel, and the slot kernels that run the stored element functions.
#pragma once

#include "ops/op_tables.h"

namespace tl {

extern const bin_op_table bin_table_float_fn;  // two-argument functions, complex allowed
extern const bin_op_table bin_table_real_fn;   // two-argument real functions
extern const una_op_table una_table_float_fn;  // one-argument functions, complex allowed
extern const una_op_table una_table_real_fn;   // one-argument real functions
extern const una_op_table una_table_phase;     // the phase of COMPLEX and DCOMPLEX values

}  // namespace tl
