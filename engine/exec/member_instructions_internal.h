// What the tag instructions and the member chains share: operand preparation, entering objects
// and the access rule for their instance data. Used by member_instructions*.cpp only.
#pragma once

#include "core/data_cell.h"

#include <cstdint>

namespace tl {

class c_machine;
class c_struct_desc;

namespace member_detail {

// Cache kind bit: the entry was filled from an object's instance. A plain structure and an
// instance may share a layout id, and only the instance must pass the access rule.
inline constexpr uint16_t tag_cache_object = 4;

c_data& follow(c_data& cell);
// References followed; a file-associated value raises E_NOASSOC at position.
c_data& prepared(c_data& cell, int32_t position);
// A store into a read-only system variable raises E_FIXVAL.
void refuse_read_only(const c_data& target);

bool is_structure(const c_data& c);
bool is_object(const c_data& c);
// The instance of a single object reference (several: E_SCALAR at position).
c_data& object_instance(c_machine& m, c_data& object, int32_t position);
// The instance is a DICTIONARY, or of a class inheriting it.
bool is_dictionary(const c_data& instance);
// DICTIONARY keys as members need the native hash tables, which the engine does not have yet.
[[noreturn]] void raise_no_dictionary(const char* name);

enum e_access : int32_t { ACCESS_DIRECT, ACCESS_PROPERTY };
// The access rule for an instance's data: directly inside the methods of its class and its
// superclasses; else properties when allowed and the class inherits the root object class;
// else E_ACCESS at position 1.
e_access object_access(c_machine& m, const c_data& instance, bool properties);

}  // namespace member_detail
}  // namespace tl
