/*
 * Keeps the heap variables in two tables that share an index: the cell holds the value, the slot
 * its id, reference count and flags. A handle pairs an index with an id and is valid only while
 * the slot carries that id, so zeroing the id makes its handles stale. Freed indices form a chain
 * through the cells themselves, which make_variable uses up before it grows the tables.
 * install_heap publishes the heap to the lower layers through hooks, and reset takes everything
 * down with the ids first.
 */
#include "objects/heap.h"

#include "core/error.h"
#include "core/struct_desc.h"
#include "core/value_text.h"
#include "exec/machine_hooks.h"
#include "objects/class_def.h"
#include "objects/heap_services.h"
#include "ops/op_context.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tl {

// Set by install_heap and null when no heap is installed, which is why the hooks test it.
c_heap* global_heap = nullptr;

namespace {

// The free kind keeps a chained cell out of walks that select by storage kind without looking at
// ids, such as destroy_native_parts.
constexpr uint32_t free_cell_flags = c_data::FLAGS_UNDEF | (STORAGE_FREE_HEAP << c_data::SEGM_SHIFT);

// A free cell: undefined, kind 10, the next free cell and its own slot in the payload.
void make_free_cell(c_data& c, uint32_t own, uint32_t next) {
    c.flags = free_cell_flags;
    c.aux = 0;
    c.pointer_word = nullptr;
    // make_variable reads this link back when it reuses the cell. 0 ends the chain, as index 0 is
    // never handed out.
    c.value.words[0] = next;
    c.value.words[1] = own;
}

// ---- the services installed into the layers below ----

void hook_add_ref(s_heap_handle h) {
    if (global_heap) global_heap->add_ref_object(h);
}
void hook_release(s_heap_handle h) {
    if (global_heap) global_heap->release_object(h);
}
void hook_flush(c_heap* heap) {
    if (heap) heap->flush_pending_releases();
}
c_struct_desc* hook_object_class(c_heap* heap, s_heap_handle h) { return heap ? heap->object_class(h) : nullptr; }
c_struct_desc* installed_object_class(s_heap_handle h) { return hook_object_class(global_heap, h); }
// With no heap to ask, any handle with a non-zero id passes as valid.
bool hook_handle_valid(int32_t, s_heap_handle h) { return global_heap ? global_heap->is_valid(h.slot, h.id) : h.id != 0; }

}  // namespace

void install_heap(c_heap* heap) {
    global_heap = heap;
    cell_hooks.heap_add_ref_pointer = hook_add_ref;
    cell_hooks.heap_add_ref_object = hook_add_ref;
    cell_hooks.heap_release_pointer = hook_release;
    cell_hooks.heap_release_object = hook_release;
    machine_hooks.flush_pending_releases = hook_flush;
    // This points into the heap itself, so it must be replaced before the heap goes away; the
    // destructor does so by installing null.
    machine_hooks.releases_waiting = heap ? &heap->queue.size : nullptr;
    machine_hooks.object_class = hook_object_class;
    op_hooks.handle_valid = hook_handle_valid;
    // Value texts (PRINT's object names, type names) ask the heap which objects are alive.
    if (heap)
        object_class_of = installed_object_class;
    else
        restore_object_class_lookup();
}

// ---- making --------------------------------------------------------------------------------------

c_heap::c_heap() { init_tables(); }

c_heap::~c_heap() {
    // Mode 0 clears the tables without setting them up again. The hooks are still installed
    // meanwhile, so releases set off by clearing cells find this heap, with its ids already
    // zeroed.
    reset(0);
    roots.release();
    queue.release();
    spare_queue.release();
    if (global_heap == this) install_heap(nullptr);
}

// Cell 0 and slot 0 exist from the start and never name a heap variable.
void c_heap::init_tables() {
    slots.reserve(32);
    make_free_cell(cells.push(), 0, 0);
    slots.push_back({0, 0, 0, HEAP_COUNTED});
    free_head = 0;
    // Ids start at 1 because 0 marks both a free slot and a null handle.
    next_id = 1;
    auto_release = 1;
    cleanup_lookup = 1;
}

uint32_t c_heap::make_variable(uint32_t storage_kind) {
    // Ids are never reused while the heap lives, so running out is an error, not a wrap.
    if (next_id == 0) raise_error_text(E_INTERN, "heap ids exhausted");
    uint32_t index;
    if (free_head) {
        index = free_head;
        // The link has to be read before c.init() below prepares the cell for its new value.
        free_head = uint32_t(cells.at(index).value.words[0]);
    } else {
        // Room in both tables first, so a failed step leaves the heap as it was.
        if (slots.size == slots.capacity) slots.reallocate(slots.size + slots.size / 2 + 32);
        cells.push();
        index = uint32_t(slots.size);
        slots.push_back({0, 0, 0, HEAP_COUNTED});
    }
    c_data& c = cells.at(index);
    c.init();
    c.set_storage_kind(storage_kind);
    c.set_null();
    s_heap_slot& s = slots[index];
    // After id 4294967295 is handed out, next_id wraps to 0, the state that the test at the top
    // refuses.
    s.id = next_id++;
    // The count starts at 0: the handle given out holds no reference until something that keeps it
    // adds one.
    s.count = 0;
    s.flags = HEAP_COUNTED;
    return index;
}

void c_heap::new_object(s_heap_handle& out, int32_t request) {
    out = {0, 0};
    if (request == 0) return;
    const uint32_t index = make_variable(STORAGE_OBJ_HEAP);
    out = {index, slots[index].id};
}

// With next_id at UINT32_MAX one id is left: n = 1 compares 0 > 0 and passes, n = 2 compares 1 > 0
// and raises. The test for n = 0 comes first, because n - 1 would wrap.
void c_heap::new_pointers(uint64_t n, s_heap_handle* out) {
    // Refused before anything is made when the ids left do not suffice.
    if (n && (next_id == 0 || n - 1 > uint64_t(UINT32_MAX - next_id))) raise_error_text(E_INTERN, "heap ids exhausted");
    for (uint64_t i = 0; i < n; ++i) {
        const uint32_t index = make_variable(STORAGE_PTR_HEAP);
        out[i] = {index, slots[index].id};
    }
}

// The cell goes to the head of the free chain; every handle to the slot is stale from now on.
void c_heap::chain_free_cell(uint32_t index) {
    // The payload is overwritten without being released, so the cell's old value must be gone
    // before this call.
    make_free_cell(cells.at(index), index, free_head);
    free_head = index;
    s_heap_slot& s = slots[index];
    s.id = 0;
    s.count = 0;
    s.flags = HEAP_COUNTED;
}

// ---- access --------------------------------------------------------------------------------------

c_data& c_heap::get_slot(uint32_t index, uint32_t id, int32_t position) {
    // A null handle and a stale one raise different errors, so the null test has to come before
    // the validity test.
    if (id == 0) raise_error_arg(E_NULLOBJ, position);
    if (!is_valid(index, id)) raise_error_arg(E_INVOBJ, position);
    return cells.at(index);
}

c_data& heap_get_slot(c_heap& heap, uint32_t slot, uint32_t id, int32_t position) {
    return heap.get_slot(slot, id, position);
}

c_data& c_heap::object_of_value(c_data& value_in) {
    c_data& value = value_in.is_ref() && value_in.target ? *value_in.target : value_in;
    if (!value.is_defined()) raise_error_arg(E_UNDEF, 0);
    if (!value.is_scalar() || value.type() != OBJREF) raise_error_arg_text(E_SCALAR_TYPE, 0, "OBJREF");
    return get_slot(value.value.handle.slot, value.value.handle.id, 0);
}

// ---- references ----------------------------------------------------------------------------------

void c_heap::assign_object(s_heap_handle source, s_heap_handle& target) {
    // The add comes first: assigning a handle over itself never frees the variable.
    add_ref_object(source);
    const s_heap_handle old = target;
    target = source;
    // Released only once the target holds its new handle, so whatever the release sets off no
    // longer finds the old one there.
    release_object(old);
}

void c_heap::assign_objects(uint64_t n, const s_heap_handle* source, s_heap_handle* target) {
    for (uint64_t i = 0; i < n; ++i) assign_object(source[i], target[i]);
}

// ---- counting and lookup -------------------------------------------------------------------------

uint32_t c_heap::count_kind(uint32_t storage_kind) const {
    uint32_t n = 0;
    for (uint32_t i = 1; i < slots.size; ++i)
        if (slots[i].id && cells.at(i).storage_kind() == storage_kind) ++n;
    return n;
}

uint32_t c_heap::find_kind(uint32_t id, uint32_t storage_kind) const {
    // Free slots carry id 0, so it is not searched for. Live ids are unique, so at most one slot
    // can match, and one of another kind gives 0.
    if (id == 0) return 0;
    for (uint32_t i = 1; i < slots.size; ++i)
        if (slots[i].id == id && cells.at(i).storage_kind() == storage_kind) return i;
    return 0;
}

// The caller provides room for slots.size entries, since slot 0 and free slots are listed too. Ids
// {0, 7, 0, 3} give slots 0 and 2 first, in either order, then 3 and 1, so live variables come out
// from oldest to newest.
void c_heap::object_ids(uint32_t* out) const {
    const uint32_t n = uint32_t(slots.size);
    for (uint32_t i = 0; i < n; ++i) out[i] = i;
    const s_heap_slot* s = slots.data;
    std::sort(out, out + n, [s](uint32_t a, uint32_t b) { return s[a].id < s[b].id; });
}

s_heap_name c_heap::variable_name(const c_data* cell) const {
    s_heap_name name{};
    int64_t index = -1;
    // A cell that is not in this heap's table gets an empty name of length 0.
    if (!cell || !cells.index_of(cell, index) || index < 0 || uint64_t(index) >= slots.size) return name;
    const uint32_t id = slots[uint64_t(index)].id;
    const uint32_t kind = cell->storage_kind();
    const char* null_text = kind == STORAGE_PTR_HEAP ? "<NullPtr>" : "<NullObj>";
    const char* prefix = kind == STORAGE_PTR_HEAP ? "<PtrHeapVar" : "<ObjHeapVar";
    if (kind != STORAGE_PTR_HEAP && kind != STORAGE_OBJ_HEAP) return name;
    // A pointer variable with id 12 is named <PtrHeapVar12>.
    const int n = id == 0 ? std::snprintf(name.text, sizeof name.text, "%s", null_text)
                          : std::snprintf(name.text, sizeof name.text, "%s%u>", prefix, id);
    name.length = n > 0 ? uint32_t(n) : 0;
    return name;
}

// Removes the first match and keeps the order of the rest; an absent entry changes nothing.
void c_heap::remove_entry(c_vector<void*>& v, void* entry) {
    for (uint64_t i = 0; i < v.size; ++i) {
        if (v[i] != entry) continue;
        std::memmove(static_cast<void*>(v.data + i), static_cast<const void*>(v.data + i + 1),
                     (v.size - i - 1) * sizeof(void*));
        --v.size;
        return;
    }
}

// ---- session reset -------------------------------------------------------------------------------

void c_heap::zero_ids() {
    for (uint64_t i = 1; i < slots.size; ++i) {
        slots[i].id = 0;
        slots[i].count = 0;
    }
}

void c_heap::destroy_native_parts() {
    for (uint32_t i = 0; i < cells.size; ++i) {
        c_data& c = cells.at(i);
        // Selected by storage kind, not by id, because reset has already zeroed the ids.
        if (c.storage_kind() != STORAGE_OBJ_HEAP) continue;
        int32_t kind = NATIVE_NONE;
        uint8_t* field = native_field_of_instance(c, kind);
        void* storage = field ? load_native_field(field) : nullptr;
        if (!storage) continue;
        // The field is cleared before the storage is destroyed, so the instance never points at
        // freed storage.
        store_native_field(field, nullptr);
        heap_services.destroy_storage(kind, storage);
    }
}

void c_heap::reset(int32_t mode) {
    zero_ids();
    // Every handle is stale now, so clearing the cells releases nothing of the heap.
    destroy_native_parts();
    // The cells are cleared while the slots still exist, because releasing a handle held in a cell
    // checks it against them.
    for (uint32_t i = 0; i < cells.size; ++i) cells.at(i).undef();
    slots.release();
    containers.release();
    lists.release();
    hashes.release();
    roots.clear();
    deferred_frees.release();
    free_depth = 0;
    cells.clear();
    free_head = 0;
    // Mode 1 makes the heap usable again, with cell 0 and slot 0 back in place and ids counting
    // from 1.
    if (mode == 1) init_tables();
}

}  // namespace tl
