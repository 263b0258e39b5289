#include "ops/int_div_zero_flag.h"

namespace tl {

s_int_div_zero_flag int_div_zero_flag;

}  // namespace tl
