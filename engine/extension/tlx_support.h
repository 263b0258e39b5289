// What the extension exports share: the engine cell behind an opaque address, the executor, the
// session and the heap they work on, and the upper-case form of a name.
#pragma once

#include "core/data_cell.h"
#include "core/error.h"

#include <string>

namespace tl {

class c_machine;
class c_session;
class c_heap;

namespace tlx_detail {

inline c_data& cell_of(void* cell) { return *static_cast<c_data*>(cell); }
inline const c_data& cell_of(const void* cell) { return *static_cast<const c_data*>(cell); }

// E_INTERN when the engine has none running.
c_machine& machine();
c_session& session();
c_heap& heap();

std::string upper_case(const std::string& name);

}  // namespace tlx_detail
}  // namespace tl
