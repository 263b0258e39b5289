// Data cell release: what a cell owns is chosen by its type and shape and freed here only.
#include "core/data_cell.h"

#include "core/memory.h"

#include <algorithm>

namespace tl {

void c_data::release_owned() {
    if (flags & REF)
        forget();
    else if (flags & SCALAR)
        release_scalar_entry();
    else
        release_array_entry();  // arrays, and shaped buffers whose type is not yet set
}

void c_data::release_scalar_entry() {
    switch (type()) {
    case STRING:
        if (!(flags & TEMPLATE)) {
            if (c_string<32>* s = string_object()) {
                s->release();
                delete s;
            }
        }
        forget();
        break;
    case STRUCT: release_struct(); break;
    case POINTER:
        if (!(flags & TEMPLATE) && value.handle.id) cell_hooks.heap_release_pointer(value.handle);
        forget();
        break;
    case OBJREF:
        if (!(flags & TEMPLATE) && value.handle.id) cell_hooks.heap_release_object(value.handle);
        forget();
        break;
    case UNDEFINED: forget(); break;
    default: break;  // numbers own nothing
    }
}

void c_data::release_struct() {
    c_struct_desc* d = value.block.desc;
    void* instance = value.block.data;
    if (!(flags & TEMPLATE) && instance) {
        if (d && !cell_hooks.desc_owns_nothing(d)) cell_hooks.instance_release(d, instance);
        mem_free(instance);
    }
    forget();
    drop_desc(d);
}

void c_data::drop_desc(c_struct_desc* desc) {
    if (desc) cell_hooks.desc_drop_ref(desc);
}

// Frees the element block of an owning array, first releasing what each element owns (texts,
// instance contents, heap references); blocks of views, templates and shared segments stay, and
// associated variables have none.
void c_data::free_elements() {
    void* block = value.block.data;
    if (flags & ASSOC) {
        // An associated variable's payload is a file offset, not a block.
    } else if (flags & SHMEM) {
        cell_hooks.shm_release(aux);
    } else if (block && !(flags & (TEMPLATE | VIEW))) {
        const int32_t t = type();
        int64_t element_size = type_size(t);
        if (t == STRUCT) element_size = value.block.desc ? cell_hooks.desc_length(value.block.desc) : 0;
        int64_t n = dims ? dims->count : 0;
        // Never walk past the block, whatever the record says.
        if (element_size > 0) n = std::min<int64_t>(n, int64_t(mem_block_size(block) / uint64_t(element_size)));
        else n = 0;
        switch (t) {
        case STRING: {
            auto* s = static_cast<c_string<32>*>(block);
            for (int64_t i = 0; i < n; ++i) s[i].release();
            break;
        }
        case STRUCT: {
            c_struct_desc* d = value.block.desc;
            if (d && !cell_hooks.desc_owns_nothing(d)) {
                auto* p = static_cast<char*>(block);
                for (int64_t i = 0; i < n; ++i) cell_hooks.instance_release(d, p + i * element_size);
            }
            break;
        }
        case POINTER:
        case OBJREF: {
            auto* h = static_cast<s_heap_handle*>(block);
            auto release_one = t == POINTER ? cell_hooks.heap_release_pointer : cell_hooks.heap_release_object;
            for (int64_t i = 0; i < n; ++i)
                if (h[i].id) release_one(h[i]);
            break;
        }
        default: break;
        }
        mem_free(block);
    }
    value.block.data = nullptr;
}

void c_data::release_array_entry() {
    free_elements();
    c_struct_desc* d = type() == STRUCT ? value.block.desc : nullptr;
    c_dims::destroy(dims);
    dims = nullptr;
    forget();
    drop_desc(d);
}

}  // namespace tl
