// Which built-in implementation runs which element conversion (FLOAT, DOUBLE, FIX), for the fused
// statements. The conversion routines stand above the executor, so they fill this in when the
// library is loaded.
#pragma once

#include <cstdint>

#include "exec/fused_functions.h"

namespace tl {

inline const s_fused_function* fused_conversions = nullptr;
inline int32_t fused_conversion_count = 0;

}  // namespace tl
