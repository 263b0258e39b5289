// Reachability: the marking pass over the session's roots or one value, and the freeing of
// HEAP_GC and HEAP_FREE.
#include "objects/heap.h"

#include "core/struct_desc.h"
#include "core/type_table.h"
#include "objects/class_def.h"
#include "objects/heap_services.h"

#include <cstring>

namespace tl {

namespace {

enum : uint32_t {
    FOLLOW_POINTERS = 1,
    FOLLOW_OBJECTS = 2,
};

struct s_mark_item {
    c_data* cell;
    uint32_t flags;
    uint32_t inner;
};

// Marks with a work list instead of recursion, so long chains of heap variables cannot exhaust
// the stack. A heap variable's contents are entered on its first visit only.
struct s_marker {
    c_heap& heap;
    c_vector<s_mark_item> work{};

    ~s_marker() { work.release(); }

    void push(c_data* cell, uint32_t flags, uint32_t inner) { work.push_back({cell, flags, inner}); }

    // One handle met in a value (or a native storage): count the visit, enter on the first.
    void handle(s_heap_handle h, uint32_t inner) {
        if (!heap.is_valid(h.slot, h.id)) return;
        if (heap.slots[h.slot].mark++ != 0) return;
        c_data& target = heap.cells.at(h.slot);
        push(&target, inner, inner);
        if (target.storage_kind() == STORAGE_OBJ_HEAP) native_part(target, inner);
    }

    static void visit_handle(void* context, s_heap_handle h) {
        auto* m = static_cast<s_marker*>(context);
        m->handle(h, m->native_inner);
    }
    static void visit_cell(void* context, c_data* cell) {
        auto* m = static_cast<s_marker*>(context);
        if (cell) m->push(cell, m->native_inner, m->native_inner);
    }
    uint32_t native_inner = 3;

    // The elements of a built-in container count whatever the flags.
    void native_part(c_data& object, uint32_t inner) {
        int32_t kind = NATIVE_NONE;
        const uint8_t* field = native_field_of_instance(object, kind);
        void* native = field ? load_native_field(field) : nullptr;
        if (native) storage(kind, native, inner);
    }

    void storage(int32_t kind, void* native, uint32_t inner) {
        const uint32_t saved = native_inner;
        native_inner = inner;
        if (kind == NATIVE_HASH) heap_services.hash_values(native, this, visit_cell);
        else heap_services.storage_handles(kind, native, this, visit_handle);
        native_inner = saved;
    }

    void handles(const uint8_t* at, int64_t n, uint32_t inner) {
        for (int64_t k = 0; k < n; ++k) {
            s_heap_handle h;
            std::memcpy(&h, at + 8 * k, sizeof h);
            handle(h, inner);
        }
    }

    void instances(const c_struct_desc* desc, const uint8_t* base, int64_t n, uint32_t flags, uint32_t inner) {
        if (!desc || !base || !(desc->flags & STRUCT_HANDLES)) return;
        const int64_t length = desc->instance_length;
        for (int64_t e = 0; e < n; ++e) {
            const uint8_t* instance = base + e * length;
            for (uint32_t t = 0; t < desc->n_tags; ++t) {
                const s_tag_view v = desc->tag_view(t);
                const uint8_t* at = instance + v.offset;
                if (v.type == POINTER) {
                    if (flags & FOLLOW_POINTERS) handles(at, v.count, inner);
                } else if (v.type == OBJREF) {
                    if (flags & FOLLOW_OBJECTS) handles(at, v.count, inner);
                } else if (v.type == STRUCT) {
                    instances(v.desc, at, v.count, flags, inner);
                }
            }
        }
    }

    void visit(c_data& c, uint32_t flags, uint32_t inner) {
        if (c.is_ref() || !c.is_defined()) return;
        const auto* at = static_cast<const uint8_t*>(c.address());
        if (!at) return;
        switch (c.type()) {
        case POINTER:
            if (flags & FOLLOW_POINTERS) handles(at, c.n_elements(), inner);
            break;
        case OBJREF:
            if (flags & FOLLOW_OBJECTS) handles(at, c.n_elements(), inner);
            break;
        case STRUCT: instances(c.desc(), at, c.n_elements(), flags, inner); break;
        default: break;
        }
    }

    void run() {
        while (work.size) {
            const s_mark_item item = work.pop_back();
            visit(*item.cell, item.flags, item.inner);
        }
    }

    static void visit_root_run(void* context, c_data* cells, uint64_t count) {
        auto* m = static_cast<s_marker*>(context);
        for (uint64_t i = 0; i < count; ++i) m->push(cells + i, 3, 3);
        m->run();
    }
};

}  // namespace

void c_heap::mark_value(c_data& cell, uint32_t flags, uint32_t inner) {
    s_marker m{*this};
    m.push(&cell, flags, inner);
    m.run();
}

void c_heap::mark_roots() {
    for (uint64_t i = 1; i < slots.size; ++i) slots[i].mark = 0;
    s_marker m{*this};
    heap_services.walk_roots(&m, s_marker::visit_root_run);
    for (uint64_t i = 0; i < roots.size; ++i)
        if (roots[i]) m.push(roots[i], 3, 3);
    m.run();
    // Live native storages keep their elements, whether or not their objects are reachable.
    for (uint64_t i = 0; i < lists.size; ++i) m.storage(NATIVE_LIST, lists[i], 3);
    for (uint64_t i = 0; i < hashes.size; ++i) m.storage(NATIVE_HASH, hashes[i], 3);
    for (uint64_t i = 0; i < containers.size; ++i) m.storage(NATIVE_CONTAINER, containers[i], 3);
    m.run();
}

void c_heap::free_core(c_data* value, int32_t kind, bool verbose) {
    const uint32_t n = uint32_t(slots.size);
    // The id each selected slot had when it was selected, 0 for the others: a CLEANUP run on the
    // way may free a selected variable and a new one may take its slot, which is then no longer
    // the variable selected.
    c_vector<uint32_t> selected{};
    struct s_guard {
        c_vector<uint32_t>& v;
        ~s_guard() { v.release(); }
    } guard{selected};
    selected.resize_fill(n, 0);
    if (value) {
        for (uint32_t i = 1; i < n; ++i) slots[i].mark = 0;
        // Pointers and objects of the value itself; below them only pointers.
        mark_value(*value, 3, 1);
        for (uint32_t i = 1; i < n; ++i)
            if (slots[i].mark != 0 && !(slots[i].flags & HEAP_CLEANED)) selected[i] = slots[i].id;
    } else {
        mark_roots();
        for (uint32_t i = 1; i < n; ++i)
            if (slots[i].mark == 0 && !(slots[i].flags & HEAP_CLEANED)) selected[i] = slots[i].id;
    }
    for (uint32_t i = 1; i < n; ++i) {
        const uint32_t id = selected[i];
        // Freed meanwhile by a cascade or a CLEANUP, and maybe reused since.
        if (id == 0 || slots[i].id != id) continue;
        c_data& c = cells.at(i);
        const uint32_t cell_kind = c.storage_kind();
        if (verbose) {
            const s_heap_name name = variable_name(&c);
            heap_services.describe_variable(name.text, c, i);
        }
        if (cell_kind == STORAGE_PTR_HEAP) {
            if (kind != HEAP_FREE_OBJECTS && is_valid(i, id)) free_pointer_slot(i);
        } else if (cell_kind == STORAGE_OBJ_HEAP) {
            if (kind != HEAP_FREE_POINTERS && is_valid(i, id) && !(slots[i].flags & HEAP_CLEANED)) {
                // An error of the CLEANUP ends the loop here: this object keeps its flag and stays.
                call_cleanup(i, id, 0);
                if (is_valid(i, id)) free_object_slot(i);
            }
        }
    }
}

void heap_free_core(c_heap& heap, c_data* value, int32_t kind, bool verbose) { heap.free_core(value, kind, verbose); }

}  // namespace tl
