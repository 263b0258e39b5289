// Which built-in implementation runs which element kernel, for the fused statements. The math
// routines stand above the executor, so they fill this in when the library is loaded.
#pragma once

#include <cstdint>

#include "ops/fused_chain.h"
#include "core/routine_record.h"

namespace tl {

struct s_fused_function {
    routine_impl implementation;
    s_fused_fn fn;
};

inline const s_fused_function* fused_functions = nullptr;
inline int32_t fused_function_count = 0;

}  // namespace tl
