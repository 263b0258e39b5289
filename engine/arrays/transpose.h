// TRANSPOSE: the array with its dimensions permuted, reversed by default.
#pragma once

namespace tl {

class c_arg;

void sf_transpose(c_arg& arg);

}  // namespace tl
