// The address ranges routines' cells grow in (see routine_cells_reserved_bytes): a routine takes
// its range when it is entered, and routines that do not run give theirs back when ranges run
// short, so that how many routines and lambdas a session has compiled never limits a frame's
// growth.
#pragma once

#include "compiler/program_units.h"

namespace tl {

class c_machine;

// The cold part of entering a routine whose cells have no range: they move into one (unless it
// is refused) before any built-in of the new frame can hold them, and its code is linked to
// their new place.
[[gnu::noinline, gnu::cold]] void take_entry_range(c_machine& m, c_module& callee);

// At the entry of a routine's first activation, before its frame is pushed.
inline void enter_cell_range(c_machine& m, c_module& callee) {
    if (!callee.cells.grows_in_place()) [[unlikely]] take_entry_range(m, callee);
}

// The address-space hook: every compiled routine that runs in no frame gives its range back.
// True when one did.
bool reclaim_idle_cell_ranges();

}  // namespace tl
