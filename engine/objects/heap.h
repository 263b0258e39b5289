// c_heap: the session's heap variables, the targets of POINTER values and the objects behind
// OBJREF values. A value names a heap variable by an 8-byte handle {slot, id}; ids are handed out
// once, so a handle to a freed variable is recognisably stale. Heap variables are reference
// counted: the last release frees a pointer target at once and queues an object whose class has
// a CLEANUP method until the next flush point. Main thread only.
#pragma once

#include "core/cell_hooks.h"
#include "core/data_cell.h"
#include "core/seg_vector.h"
#include "core/vector.h"

#include <cstdint>
#include <new>

namespace tl {

class c_struct_desc;

// Slot flags.
enum e_heap_slot_flag : uint32_t {
    HEAP_NEW_OBJECT = 0x1,   // made, INIT still to come
    HEAP_CLEANED = 0x2,      // CLEANUP has been called
    HEAP_FREEING = 0x4,      // the cell is being cleared
    HEAP_COUNTED = 0x10,     // the last release frees
};

// Selection of heap_free_core.
enum e_heap_free_kind : int32_t {
    HEAP_FREE_POINTERS = 14,
    HEAP_FREE_OBJECTS = 15,
    HEAP_FREE_BOTH = 16,
};

struct s_heap_slot {
    uint32_t id;      // 0: free
    int32_t count;    // counted references held by values
    uint32_t mark;    // visits in the last marking pass
    uint32_t flags;   // e_heap_slot_flag
};
static_assert(sizeof(s_heap_slot) == 16);

struct s_heap_release {
    uint32_t slot;
    uint32_t id;       // the entry is dropped unless the slot still carries it
    uint32_t cleanup;  // CLEANUP procedure, 0: look it up when processed
};

// The display name of a heap variable: "<PtrHeapVar7>", "<NullObj>", or empty.
struct s_heap_name {
    char text[24];
    uint32_t length;
};

// Heap cells live in a segmented vector and never move; the heap itself decides what they hold.
struct heap_cell_traits {
    static void construct(c_data* p) { new (p) c_data(); }
    static void assign(c_data&, const c_data&) {}
    static void release(c_data&) {}
};

class c_heap {
public:
    c_vector<s_heap_slot> slots;
    c_vector<void*> containers;     // native container storages (nothing adds to it)
    c_vector<void*> lists;          // live native LIST storages
    c_vector<void*> hashes;         // live native hash tables
    c_vector<c_data*> roots;        // values native code keeps alive while user code runs
    c_vector<s_heap_release> queue; // pending releases
    c_seg_vector<c_data, heap_cell_traits> cells;  // cell i belongs to slot i
    uint32_t free_head = 0;         // first free cell, 0: none (cell 0 is never chained)
    uint32_t next_id = 1;           // 0 once every id has been handed out
    uint8_t auto_release = 1;       // 0: a last release only counts down
    uint8_t cleanup_lookup = 1;     // 0 while the compiler runs

    c_heap();
    ~c_heap();
    c_heap(const c_heap&) = delete;
    c_heap& operator=(const c_heap&) = delete;

    uint32_t slot_count() const { return uint32_t(slots.size); }
    c_data& cell(uint32_t slot) { return cells.at(slot); }
    s_heap_slot& slot(uint32_t index) { return slots[index]; }

    // ---- validity and access ----
    bool is_valid(uint32_t slot, uint32_t id) const {
        return id != 0 && slot < slots.size && slots[slot].id == id;
    }
    bool is_valid_object(s_heap_handle h) const { return is_valid(h.slot, h.id); }
    bool is_valid_pointer(s_heap_handle h) const { return is_valid(h.slot, h.id); }
    bool is_valid_id(uint32_t slot, uint32_t id) const { return is_valid(slot, id); }
    // Valid and holding a pointer (8) or object (9) heap variable.
    bool holds_pointer(s_heap_handle h) { return is_valid(h.slot, h.id) && cells.at(h.slot).storage_kind() == STORAGE_PTR_HEAP; }
    bool holds_object(s_heap_handle h) { return is_valid(h.slot, h.id) && cells.at(h.slot).storage_kind() == STORAGE_OBJ_HEAP; }
    // The cell of a valid handle: id 0 raises E_NULLOBJ, a stale handle E_INVOBJ (at the position).
    c_data& get_slot(uint32_t slot, uint32_t id, int32_t position);
    // The heap cell of a self value, which must be a scalar OBJREF.
    c_data& object_of_value(c_data& value);
    // The class of a live object, null for null, stale or unfilled ones.
    c_struct_desc* object_class(s_heap_handle h) {
        if (!is_valid(h.slot, h.id)) return nullptr;
        c_data& c = cells.at(h.slot);
        if (c.storage_kind() != STORAGE_OBJ_HEAP || !c.is_scalar() || c.type() != STRUCT) return nullptr;
        return c.desc();
    }

    // ---- allocation ----
    // request 0: the null handle; otherwise one new object heap variable holding !NULL.
    void new_object(s_heap_handle& out, int32_t request);
    void new_pointers(uint64_t n, s_heap_handle* out);
    // One new pointer heap variable holding !NULL, as new_pointers makes it; a cell waiting on
    // the free chain is taken inline.
    uint32_t new_pointer_slot() {
        if (!free_head || next_id == 0) return make_variable(STORAGE_PTR_HEAP);
        const uint32_t index = free_head;
        c_data& c = cells.at(index);
        free_head = uint32_t(c.value.words[0]);
        c.init();
        c.flags = (STORAGE_PTR_HEAP << c_data::SEGM_SHIFT) | c_data::FLAGS_NULL;
        s_heap_slot& s = slots[index];
        s.id = next_id++;
        s.count = 0;
        s.flags = HEAP_COUNTED;
        return index;
    }
    void mark_new_object(uint32_t slot) { slots[slot].flags |= HEAP_NEW_OBJECT; }
    void clear_new_object(uint32_t slot) { slots[slot].flags &= ~uint32_t(HEAP_NEW_OBJECT); }

    // ---- references (null and stale handles are ignored) ----
    void add_ref_object(s_heap_handle h) {
        if (is_valid(h.slot, h.id)) ++slots[h.slot].count;
    }
    void add_ref_pointer(s_heap_handle h) { add_ref_object(h); }
    void add_ref_slot(uint32_t slot) { ++slots[slot].count; }
    void release_object(s_heap_handle h) {
        if (is_valid(h.slot, h.id)) release_slot(h.slot);
    }
    void release_pointer(s_heap_handle h) { release_object(h); }
    void release_handle(s_heap_handle h) { release_object(h); }
    // release_handle of each, in order; the last reference to a pointer variable that owns
    // nothing frees it without the general free.
    void release_handles(const s_heap_handle* h, uint64_t n);
    void assign_object(s_heap_handle source, s_heap_handle& target);
    void assign_pointer(s_heap_handle source, s_heap_handle& target) { assign_object(source, target); }
    void assign_objects(uint64_t n, const s_heap_handle* source, s_heap_handle* target);
    void assign_pointers(uint64_t n, const s_heap_handle* source, s_heap_handle* target) {
        assign_objects(n, source, target);
    }
    void enable_refcount_slot(uint32_t slot) { slots[slot].flags |= HEAP_COUNTED; }
    void disable_refcount_slot(uint32_t slot) { slots[slot].flags &= ~uint32_t(HEAP_COUNTED); }

    // ---- release machinery ----
    void release_slot(uint32_t slot);
    void queue_release(uint32_t slot, uint32_t id, uint32_t cleanup);
    // A CLEANUP error propagates, unless no statement is left to stop (between commands).
    void flush_pending_releases() {
        if (queue.size) flush_queue();
    }
    void process_pending_releases(const s_heap_release* entry);
    void call_cleanup(uint32_t slot, uint32_t id, uint32_t cleanup);
    void free_object_slot(uint32_t slot) { free_slot(slot); }
    void free_pointer_slot(uint32_t slot) { free_slot(slot); }

    // ---- counting and lookup ----
    uint32_t count_objects() const { return count_kind(STORAGE_OBJ_HEAP); }
    uint32_t count_pointers() const { return count_kind(STORAGE_PTR_HEAP); }
    uint32_t find_object_by_id(uint32_t id) const { return find_kind(id, STORAGE_OBJ_HEAP); }
    uint32_t find_pointer_by_id(uint32_t id) const { return find_kind(id, STORAGE_PTR_HEAP); }
    // out[0 .. slot_count()-1]: slot indices by ascending heap id (free slots first).
    void object_ids(uint32_t* out) const;
    s_heap_name variable_name(const c_data* cell) const;

    // ---- registries and roots ----
    void register_list(void* list) { lists.push_back(list); }
    void register_hash(void* table) { hashes.push_back(table); }
    void unregister_list(void* list) { remove_entry(lists, list); }
    void unregister_hash(void* table) { remove_entry(hashes, table); }
    void push_root(c_data* cell) { roots.push_back(cell); }
    void pop_root() {
        if (roots.size) --roots.size;
    }

    // ---- marking and freeing ----
    void mark_roots();
    void mark_value(c_data& cell, uint32_t flags, uint32_t inner);
    // Frees unreachable heap variables (no value) or those reachable from the value.
    void free_core(c_data* value, int32_t kind, bool verbose);

    // ---- session reset ----
    void zero_ids();
    // Destroys every heap variable and native storage; mode 1 makes the heap ready again.
    void reset(int32_t mode);

private:
    c_vector<s_heap_release> spare_queue;  // the buffer of the previous batch
    c_vector<uint32_t> deferred_frees;     // slots whose clearing waits for the outer free
    uint32_t free_depth = 0;

    void flush_queue();
    void init_tables();
    uint32_t make_variable(uint32_t storage_kind);
    void free_slot(uint32_t slot);
    void finish_free(uint32_t slot);
    void chain_free_cell(uint32_t slot);
    void process_entry(const s_heap_release& entry);
    int32_t cleanup_of(uint32_t slot);
    uint32_t count_kind(uint32_t storage_kind) const;
    uint32_t find_kind(uint32_t id, uint32_t storage_kind) const;
    static void remove_entry(c_vector<void*>& v, void* entry);
    void destroy_native_parts();
};

// Keeps a value registered on the heap's root stack for the guard's lifetime.
class c_heap_root {
public:
    c_heap_root(c_heap& heap, c_data* cell) : heap_(heap) { heap_.push_root(cell); }
    ~c_heap_root() { heap_.pop_root(); }
    c_heap_root(const c_heap_root&) = delete;
    c_heap_root& operator=(const c_heap_root&) = delete;

private:
    c_heap& heap_;
};

// Keeps any number of values registered on the heap's root stack for the guard's lifetime (none
// when there is no heap); the values added stay where they are until then.
class c_heap_roots {
public:
    explicit c_heap_roots(c_heap* heap) : heap_(heap) {}
    ~c_heap_roots() {
        for (; n_ > 0; --n_) heap_->pop_root();
    }
    c_heap_roots(const c_heap_roots&) = delete;
    c_heap_roots& operator=(const c_heap_roots&) = delete;
    void add(c_data* cell) {
        if (!heap_) return;
        heap_->push_root(cell);
        ++n_;
    }

private:
    c_heap* heap_;
    uint64_t n_ = 0;
};

// The process-wide heap (null when none is installed).
extern c_heap* global_heap;
// Makes the heap the process-wide one and points the data cell's, the executor's and the
// operator drivers' heap services at it; null uninstalls (the services then count nothing).
void install_heap(c_heap* heap);

// The cell of a valid handle of the heap (E_NULLOBJ, E_INVOBJ naming the position).
c_data& heap_get_slot(c_heap& heap, uint32_t slot, uint32_t id, int32_t position);
// HEAP_GC (no value) and HEAP_FREE on the heap.
void heap_free_core(c_heap& heap, c_data* value, int32_t kind, bool verbose);

}  // namespace tl
