// REPLICATE, a new array of one value, and REPLICATE_INPLACE, one value stored into an existing
// array: everywhere, along one line, or along lines picked from a second dimension.
#pragma once

namespace tl {

class c_arg;

void sf_replicate(c_arg& arg);
void sp_replicate_inplace(c_arg& arg);

}  // namespace tl
