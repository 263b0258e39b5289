// The keyword lists of the differential-equation routines live in the engine: the routine table answers
// with them before the side is loaded.
#include "numerics/ode_steps.h"

namespace tl {

const char* const kw_rk4[] = {"double", nullptr};
const char* const kw_lsode[] = {"atol", "quiet", "rtol", nullptr};

}  // namespace tl
