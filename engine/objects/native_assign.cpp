/*
 * Lets one object's data be copied over another's without the two ending up sharing native
 * handles. The keep functions run before the copy and record the target's fields; the restore
 * functions run after it and write them back. For containers, restore_native_storage can then
 * refill the target's own storage from the source's. The tag pair does the same by name, for a
 * target whose tags merely share the names of the source's hidden fields.
 */
#include "objects/native_assign.h"

#include "convert/struct_tags.h"
#include "core/data_cell.h"
#include "core/struct_desc.h"
#include "core/type_table.h"
#include "objects/class_def.h"
#include "objects/container_hash.h"
#include "objects/container_list.h"
#include "objects/handle_container.h"
#include "objects/heap.h"
#include "objects/heap_services.h"

#include <cstring>

namespace tl {

namespace {

// The two must be different storages, since clearing the target would empty the source too;
// restore_native_storage makes sure of that. A null source leaves the target empty.
void copy_list(c_list& target, c_list* source) {
    target.clear();
    if (!source) return;
    for (int64_t i = 0; i < source->count; ++i) target.append(source->element_value(i), 0);
}

void copy_hash(c_hash& target, c_hash* source) {
    target.clear();
    if (source) target.copy_entries(*source);
}

void copy_container(c_container& target, c_container* source) {
    // Emptied first: a release may run a CLEANUP that looks at the container again.
    while (target.count() > 0) {
        // The handle leaves the container before it is released, so code run by the release no
        // longer finds it there. The count is read afresh on each pass for the same reason.
        const s_heap_handle h = target.take(uint64_t(target.count() - 1));
        if (global_heap) global_heap->release_handle(h);
    }
    if (!source) return;
    target.element_type = source->element_type;
    for (int64_t i = 0; i < source->count(); ++i) target.push_handle(source->at(i));
}

bool holds_handles(const c_struct_desc& d) { return (d.flags & STRUCT_HIDDEN_HANDLES) != 0; }

// A hidden field: a ULONG64 tag named as the built-in classes name theirs.
bool is_hidden_field(const char* name, int32_t type) {
    // The length test asks for at least one character between the underscores: "__X__" matches,
    // "____" does not. Case matters in each comparison.
    if (type != ULONG64) return false;
    const size_t n = std::strlen(name);
    if (n > 4 && std::strncmp(name, "__", 2) == 0 && std::strcmp(name + n - 2, "__") == 0) return true;
    return std::strcmp(name, "CURLPTR") == 0 || std::strcmp(name, "SAXPTR") == 0 || std::strcmp(name, "REP") == 0;
}

}  // namespace

bool is_hidden_handle_tag(const c_struct_desc& desc, int32_t tag) {
    // A negative tag, as a failed name lookup gives, is answered with false.
    if (tag < 0 || uint32_t(tag) >= desc.n_tags || !holds_handles(desc)) return false;
    const s_tag_view v = desc.tag_view(uint32_t(tag));
    return !v.is_array && is_hidden_field(desc.tag_name(uint32_t(tag)), v.type);
}

// What is kept includes raw addresses inside the instance, so its data must stay where it is until
// restore_native_storage has run. For anything but a scalar structure of a marked class the result
// is empty, and restoring it does nothing.
s_native_keep keep_native_storage(c_data& target_instance) {
    s_native_keep keep;
    if (!target_instance.is_scalar() || target_instance.type() != STRUCT || !target_instance.desc()) return keep;
    c_struct_desc& d = *target_instance.desc();
    if (!holds_handles(d)) return keep;
    keep.instance = static_cast<uint8_t*>(target_instance.address());
    for (uint32_t k = 0; k < d.n_tags; ++k) {
        const s_tag_view v = d.tag_view(k);
        if (v.is_array || !is_hidden_field(d.tag_name(k), v.type)) continue;
        uint64_t value = 0;
        std::memcpy(&value, keep.instance + v.offset, sizeof value);
        keep.handles.emplace_back(v.offset, value);
    }
    int32_t kind = NATIVE_NONE;
    if (uint8_t* field = native_field_of_instance(target_instance, kind)) {
        keep.field = field;
        keep.native = load_native_field(field);
        keep.kind = kind;
    }
    return keep;
}

void restore_native_storage(const s_native_keep& keep, c_data& source_instance, bool copy) {
    // All hidden values go back before any contents are copied, so code run while the old elements
    // are released meets the target with its own handles.
    for (const auto& [offset, value] : keep.handles) std::memcpy(keep.instance + offset, &value, sizeof value);
    if (!keep.field) return;
    store_native_field(keep.field, keep.native);
    if (!copy || !keep.native) return;
    int32_t kind = NATIVE_NONE;
    const uint8_t* field = native_field_of_instance(source_instance, kind);
    // A LIST is never filled from a HASH: with differing kinds the target keeps its contents.
    if (!field || kind != keep.kind) return;
    void* source = load_native_field(field);
    // An object assigned to itself would otherwise be cleared before being read.
    if (source == keep.native) return;
    switch (keep.kind) {
    case NATIVE_LIST: copy_list(*static_cast<c_list*>(keep.native), static_cast<c_list*>(source)); break;
    case NATIVE_HASH: copy_hash(*static_cast<c_hash*>(keep.native), static_cast<c_hash*>(source)); break;
    case NATIVE_CONTAINER:
        copy_container(*static_cast<c_container*>(keep.native), static_cast<c_container*>(source));
        break;
    default: break;
    }
}

s_hidden_tags_keep keep_tags_named_hidden(c_data& source_instance, c_data& target) {
    s_hidden_tags_keep keep;
    c_struct_desc* sd = source_instance.type() == STRUCT ? source_instance.desc() : nullptr;
    c_struct_desc* td = target.type() == STRUCT ? target.desc() : nullptr;
    if (!sd || !td || !holds_handles(*sd)) return keep;
    for (uint32_t k = 0; k < sd->n_tags; ++k) {
        const s_tag_view v = sd->tag_view(k);
        if (v.is_array || !is_hidden_field(sd->tag_name(k), v.type)) continue;
        // Matched by name alone: the target's tag may sit at another index or have another type,
        // so its value is kept as a cell, not as raw bytes.
        const int32_t j = td->tag_index(sd->tag_name(k));
        if (j < 0) continue;
        keep.tags.push_back(uint32_t(j));
        // tags[i] and values[i] belong together. A deque leaves the cells already in it in place
        // as it grows.
        get_tag(target, uint32_t(j), keep.values.emplace_back().cell);
    }
    return keep;
}

void restore_tags_named_hidden(s_hidden_tags_keep& keep, c_data& target) {
    for (size_t i = 0; i < keep.tags.size(); ++i) {
        // An array target holds one value of the tag for each of its elements, and all of them
        // have to be put back.
        if (target.is_array())
            store_tag_all(target, keep.tags[i], keep.values[i].cell);
        else
            store_tag(target, keep.tags[i], keep.values[i].cell);
    }
}

}  // namespace tl
