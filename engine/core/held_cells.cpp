/*
 * Defines the hold chain's head; null means no hold exists.
 */
#include "core/held_cells.h"

namespace tl {

c_held_cells* c_held_cells::innermost_ = nullptr;

}  // namespace tl
