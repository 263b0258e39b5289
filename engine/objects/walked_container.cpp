/*
 * Both walkers copy the container's reference into held_ and root it, then find the container
 * through looked_up. Later lookups start from held_, not from the caller's variable, and the list
 * also compares its changes counter with stamp_.
 */
#include "objects/walked_container.h"

#include "core/data_cell.h"
#include "core/error.h"
#include "core/type_table.h"
#include "objects/class_def.h"
#include "objects/container_hash.h"
#include "objects/container_list.h"

namespace tl {

namespace {

c_data& followed(c_data& v) { return v.is_ref() && v.target ? *v.target : v; }

// Without an argument to name, a container destroyed under the walk is a changed one.
template <class F>
void* looked_up(c_data& held, int32_t position, F f) {
    if (position > 0) return naming_argument(position, f);
    if (held.type() == OBJREF && held.is_scalar() && global_heap && !global_heap->is_valid_object(held.value.handle))
        raise_error(E_CHANGED);
    return f();
}

}  // namespace

bool may_run_language_code(const c_data& value) {
    return (value.type() == OBJREF || value.type() == STRUCT) && value.is_defined();
}

c_walked_list::c_walked_list(c_data& self, int32_t position) : root_(global_heap), position_(position) {
    // Follows a reference first, so held_ gets the object itself and not a link to the variable.
    held_.cell.assign(followed(self));
    root_.add(&held_.cell);
    list_ = static_cast<c_list*>(looked_up(held_.cell, position_, [&] { return list_self(held_.cell, false); }));
    stamp_ = list_->changes;
}

c_list& c_walked_list::recheck() {
    list_ = static_cast<c_list*>(looked_up(held_.cell, position_, [&] { return list_self(held_.cell, false); }));
    // stamp_ is set only in the constructor, so a change at any step since then is caught.
    if (list_->changes != stamp_) raise_error(E_CHANGED);
    return *list_;
}

c_walked_hash::c_walked_hash(c_data& self, int32_t position) : root_(global_heap), position_(position) {
    held_.cell.assign(followed(self));
    root_.add(&held_.cell);
    // Called for its check alone: an unsuitable argument fails at construction.
    hash();
}

c_hash& c_walked_hash::hash() {
    return *static_cast<c_hash*>(looked_up(held_.cell, position_, [&] { return hash_self(held_.cell, false); }));
}

s_table_keys::s_table_keys(c_hash& h) : keys(new s_scoped_cell[h.entry_count]), n(h.entry_count) {
    uint32_t k = 0;
    for (s_hash_node* node = h.first_node(); node && k < n; node = node->order_next) keys[k++].cell.assign(node->key);
    // Set to the number of keys actually copied.
    n = k;
}

}  // namespace tl
