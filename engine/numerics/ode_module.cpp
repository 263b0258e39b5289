// The differential-equation side's entry table: its routines.
#include "numerics/ode_steps.h"
#include "session/engine_modules.h"

#include <iterator>

namespace tl {

namespace {

// Keeps just the implementation column of each row, so the array follows the row order of the
// .def.
#define TL_ROUTINE(name, kind, min_args, max_args, keywords, implementation, operator_id, attributes) implementation,
const routine_impl routines[] = {
#include "numerics/ode_module.def"
};
#undef TL_ROUTINE

// The count follows the array, with no number to update.
const s_module_entry entry{routines, static_cast<int32_t>(std::size(routines)), nullptr, nullptr};

}  // namespace

}  // namespace tl

TL_MODULE_ENTRY(ode) { return &tl::entry; }
