#include "objects/native_assign.h"

#include "core/data_cell.h"
#include "objects/class_def.h"
#include "objects/container_hash.h"
#include "objects/container_list.h"
#include "objects/handle_container.h"
#include "objects/heap.h"
#include "objects/heap_services.h"

namespace tl {

namespace {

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
        const s_heap_handle h = target.take(uint64_t(target.count() - 1));
        if (global_heap) global_heap->release_handle(h);
    }
    if (!source) return;
    target.element_type = source->element_type;
    for (int64_t i = 0; i < source->count(); ++i) target.push_handle(source->at(i));
}

}  // namespace

s_native_keep keep_native_storage(c_data& target_instance) {
    s_native_keep keep;
    int32_t kind = NATIVE_NONE;
    uint8_t* field = native_field_of_instance(target_instance, kind);
    if (!field) return keep;
    keep.field = field;
    keep.native = load_native_field(field);
    keep.kind = kind;
    return keep;
}

void restore_native_storage(const s_native_keep& keep, c_data& source_instance, bool copy) {
    if (!keep.field) return;
    store_native_field(keep.field, keep.native);
    if (!copy || !keep.native) return;
    int32_t kind = NATIVE_NONE;
    const uint8_t* field = native_field_of_instance(source_instance, kind);
    if (!field || kind != keep.kind) return;
    void* source = load_native_field(field);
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

}  // namespace tl
