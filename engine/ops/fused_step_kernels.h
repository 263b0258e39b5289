// The kernels of the fused steps that have no table kernel of their own: the element function in
// the step's extra word applied to FLOAT or DOUBLE elements, the rounding function in the extra
// word truncated to LONG, and the copy of a conversion to the operand's own type.
#pragma once

#include <cstdint>

#include "core/kernel_args.h"

namespace tl {

// Null for any type but FLOAT and DOUBLE.
element_kernel fused_slot_kernel(int32_t type);
element_kernel fused_round_kernel(int32_t type);

element_kernel fused_copy_kernel(int32_t type);

}  // namespace tl
