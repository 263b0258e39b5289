// UNIQ: one subscript per run of equal neighbours, walked in array order or through an index.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;

extern const char* const kw_uniq[];

void sf_uniq(c_arg& arg);

}  // namespace tl
