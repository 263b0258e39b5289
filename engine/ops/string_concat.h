// + of two STRING scalars. The result cell may be either operand: S = S + T appends to S's own
// string, X = S + X puts S's text in front of X's, and a third cell gets a fresh copy. The array
// forms run through the step lists with the concatenation kernels.
#pragma once

#include "core/data_cell.h"

namespace tl {

// left and right are scalar STRINGs; result becomes their concatenation. On a failed growth the
// operands keep their texts.
void concat_string_scalars(c_data& left, c_data& right, c_data& result);

}  // namespace tl
