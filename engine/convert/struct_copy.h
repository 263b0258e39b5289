// Deep copies of structure elements between two runs of instances.
#pragma once

#include <cstdint>

namespace tl {

class c_struct_desc;

// Copies count instances laid out by source_desc onto the instances of target, which must hold
// valid contents (zeroed or filled): strings are assigned, heap handles counted, nested
// structures copied. Two different descriptors must have the same layout, else E_DIFFST is raised
// before anything is copied (also for count 0). Both runs advance by the source's instance length.
void copy_struct_elements(int64_t count, c_struct_desc* source_desc, const void* source,
                          c_struct_desc* target_desc, void* target);

}  // namespace tl
