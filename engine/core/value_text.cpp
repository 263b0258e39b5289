/*
 * Chooses the name shown for a value's type, trying the most specific name first: structure name,
 * object class, BOOLEAN, then the type table. Object handles are resolved through a replaceable
 * lookup function.
 */
#include "core/value_text.h"

#include "core/data_cell.h"
#include "core/struct_desc.h"
#include "core/type_table.h"

#include <cstring>

namespace tl {

namespace {
// With this lookup in place an object reference falls through to the table and shows as OBJREF.
c_struct_desc* no_object_class(s_heap_handle) { return nullptr; }
}  // namespace

object_class_lookup object_class_of = no_object_class;

void restore_object_class_lookup() { object_class_of = no_object_class; }

void value_type_name(const c_data& value, c_string<512>& out) {
    const int32_t type = value.type();
    if (type == STRUCT && value.is_scalar() && value.desc()) {
        const c_string<32>& name = value.desc()->name_text();
        if (name.length() > 0 && name.text()[0] == '#')
            out.assign_cstr("ANONYMOUS");
        else
            out.assign(name.text(), name.length());
        return;
    }
    if (type == OBJREF && value.is_defined() && value.n_elements() <= 1) {
        const void* at = value.is_array() ? value.value.block.data : static_cast<const void*>(&value.value);
        s_heap_handle h;
        // The handle's bytes are copied out, whether they lie in the cell or in an array's data
        // block.
        std::memcpy(&h, at, sizeof h);
        if (h.id != 0) {
            if (c_struct_desc* cls = object_class_of(h)) {
                const c_string<32>& name = cls->name_text();
                out.assign(name.text(), name.length());
                return;
            }
        }
    }
    if (value.is_boolean() && value.is_defined()) {
        out.assign_cstr("BOOLEAN");
        return;
    }
    out.assign_cstr(type_table[type < type_table_size ? type : UNDEFINED].name);
}

}  // namespace tl
