#include "objects/container_foreach.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "objects/class_def.h"
#include "objects/container_copies.h"
#include "objects/container_hash.h"
#include "objects/container_list.h"
#include "objects/heap_services.h"
#include "objects/native_lookup.h"

namespace tl {

namespace {

// The entry after the one whose key the iterator holds; its own key first, then, when the table
// folds case, a key equal up to case.
s_hash_node* node_after(c_hash& h, c_data& iterator) {
    s_scoped_cell key;
    get_element(iterator, 0, key.cell);
    s_hash_node* at = h.find_node(key.cell);
    if (!at && h.fold_case)
        for (s_hash_node* n = h.first_node(); n && !at; n = n->order_next)
            if (values_equal_by_type(n->key, key.cell, true)) at = n;
    if (!at) h.raise_missing(key.cell);
    return at->order_next;
}

void copy_or_null(c_data& to, const c_data& from) {
    if (from.is_defined()) to.assign(from);
    else to.set_null();
}

}  // namespace

namespace {

// A LIST position as the key variable holds it: LONG while it fits in 31 bits.
void set_list_key(c_data& key, int64_t i) {
    if (i <= INT32_MAX)
        key.set_long(int32_t(i));
    else
        key.set_long64(i);
}

}  // namespace

int32_t container_foreach_step(c_data& collection, c_data& value, c_data& iterator, c_data* key) {
    int32_t kind = NATIVE_NONE;
    void* native = native_part_of(collection, kind);
    if (kind == NATIVE_LIST) {
        c_list& l = *static_cast<c_list*>(native);
        const int64_t i = iterator.value.i8 + 1;
        if (i >= l.count) {
            if (key && key != &value) set_list_key(*key, i);
            return FOREACH_END;
        }
        const c_data& element = l.element_value(i);
        if (key && key != &value) set_list_key(*key, i);
        copy_out_of_container(element, value);
        iterator.value.i8 = i;
        return FOREACH_MORE;
    }
    if (kind == NATIVE_HASH) {
        c_hash& h = *static_cast<c_hash*>(native);
        s_hash_node* node = iterator.is_array() ? node_after(h, iterator) : h.first_node();
        if (!node) return FOREACH_END;
        c_data element, key_copy;
        copy_or_null(element, node->value);
        key_copy.assign(node->key);
        set_array_from_scalar(iterator, node->key);
        if (key && key != &value) key->move(key_copy);
        else key_copy.undef();
        value.move(element);
        return FOREACH_MORE;
    }
    return FOREACH_NOT_CONTAINER;
}

}  // namespace tl
