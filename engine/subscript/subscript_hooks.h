// Services that subscripting needs from the heap and the container classes, built later. Each is
// a function pointer that its owner installs; until then a default stands in (no heap: every
// object handle is null or stale; no containers: every value is subscripted as an array).
#pragma once

#include "core/cell_hooks.h"

#include <cstdint>

namespace tl {

class c_data;
class c_subscript;

struct s_subscript_hooks {
    // The instance cell of the object a handle names; a null handle raises E_NULLOBJ and a stale
    // one E_INVOBJ, both naming argument `arg_index`.
    c_data* (*object_instance)(s_heap_handle handle, int32_t arg_index);
    // The element chain of a read whose source may be a LIST or HASH object. Returns true when it
    // completed the read into `result`; otherwise the list's remaining subscripts are resolved
    // against the list's source (which the chain may have replaced) as an array.
    bool (*container_read)(c_subscript& list, c_data& result);
    // The same for a write of `value`: true when the container stored it.
    bool (*container_write)(c_subscript& list, c_data& value);
};

extern s_subscript_hooks subscript_hooks;
void restore_subscript_hooks();

}  // namespace tl
