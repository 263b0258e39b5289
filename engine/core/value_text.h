// The names of a value's type used in messages, HELP and TYPENAME.
#pragma once

#include "core/cell_hooks.h"
#include "core/engine_string.h"

namespace tl {

class c_data;
class c_struct_desc;

// The class descriptor of a live object handle, or null when the handle is not valid (id 0, slot
// out of range or a stale id). The heap installs its lookup; without a heap no handle is valid.
using object_class_lookup = c_struct_desc* (*)(s_heap_handle handle);
extern object_class_lookup object_class_of;
void restore_object_class_lookup();

// A structure scalar: its name, or "ANONYMOUS"; a structure array: "STRUCT"; an object reference
// of at most one element with a valid handle: its class's name; a boolean BYTE: "BOOLEAN"; every
// other value the type table's name. `out` holds a valid string (all zero is the empty one).
void value_type_name(const c_data& value, c_string<512>& out);

}  // namespace tl
