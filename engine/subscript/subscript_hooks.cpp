/*
 * Holds the hook record that subscripting calls through, preset to defaults that raise an error
 * for every object handle and decline every container access, and lets the defaults be put back.
 */
#include "subscript/subscript_hooks.h"

#include "core/error.h"

namespace tl {

namespace {

c_data* no_object_instance(s_heap_handle handle, int32_t arg_index) {
    raise_error_arg(handle.id == 0 ? E_NULLOBJ : E_INVOBJ, arg_index);
}

bool no_container_read(c_subscript&, c_data&) { return false; }
bool no_container_write(c_subscript&, c_data&) { return false; }

constexpr s_subscript_hooks default_hooks = {no_object_instance, no_container_read, no_container_write};

}  // namespace

s_subscript_hooks subscript_hooks = default_hooks;

void restore_subscript_hooks() { subscript_hooks = default_hooks; }

}  // namespace tl
