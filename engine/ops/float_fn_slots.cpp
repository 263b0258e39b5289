#include "ops/float_fn_slots.h"

namespace tl {

s_float_fn_slots float_fn_slots;

}  // namespace tl
