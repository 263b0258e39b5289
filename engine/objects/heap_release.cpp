// The release rule, the pending-release queue, CLEANUP calls and freeing.
#include "objects/heap.h"

#include "core/error.h"
#include "core/struct_desc.h"
#include "objects/heap_services.h"

namespace tl {

int32_t c_heap::cleanup_of(uint32_t index) {
    c_data& c = cells.at(index);
    // Between its creation and the creation instruction an object holds !NULL: no class yet.
    if (!c.is_scalar() || c.type() != STRUCT || !c.desc()) return 0;
    return heap_services.find_cleanup(c.desc());
}

void c_heap::release_slot(uint32_t index) {
    s_heap_slot& s = slots[index];
    if (s.count == 1 && auto_release && (s.flags & HEAP_COUNTED)) {
        if (s.flags & HEAP_FREEING) return;
        const uint32_t kind = cells.at(index).storage_kind();
        if (kind == STORAGE_PTR_HEAP) {
            free_pointer_slot(index);
            return;
        }
        if (kind != STORAGE_OBJ_HEAP) return;
        // The count stays 1 while the entry waits; freeing sets it to 0.
        if (!cleanup_lookup) {
            queue_release(index, s.id, 0);
            return;
        }
        const uint32_t id = s.id;
        const int32_t routine = cleanup_of(index);
        if (routine <= 0) free_object_slot(index);
        else queue_release(index, id, uint32_t(routine));
        return;
    }
    if (s.count > 0) --s.count;
}

void c_heap::release_handles(const s_heap_handle* h, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) {
        const s_heap_handle e = h[i];
        if (!is_valid(e.slot, e.id)) continue;
        const s_heap_slot& s = slots[e.slot];
        if (s.count == 1 && auto_release && free_depth == 0 && (s.flags & (HEAP_COUNTED | HEAP_FREEING)) == HEAP_COUNTED) {
            const c_data& c = cells.at(e.slot);
            // Clearing such a cell releases nothing, so it goes straight to the free chain.
            if (c.storage_kind() == STORAGE_PTR_HEAP && !(c.flags & (c_data::DTOR | c_data::REF))) {
                chain_free_cell(e.slot);
                continue;
            }
        }
        release_slot(e.slot);
    }
}

void c_heap::queue_release(uint32_t index, uint32_t id, uint32_t cleanup) { queue.push_back({index, id, cleanup}); }

void c_heap::process_entry(const s_heap_release& e) {
    if (!holds_object({e.slot, e.id}) || (slots[e.slot].flags & HEAP_CLEANED)) return;
    // A failing CLEANUP leaves the object allocated with its flag; the error ends the batch.
    call_cleanup(e.slot, e.id, e.cleanup);
    // The method may itself have freed the object (and a new one may hold the slot).
    if (is_valid(e.slot, e.id)) free_object_slot(e.slot);
}

void c_heap::process_pending_releases(const s_heap_release* entry) {
    if (entry) process_entry(*entry);
    // The batches being worked through, innermost last: an explicit stack rather than nested
    // calls, so a long chain of objects whose CLEANUP releases the next cannot exhaust the stack.
    struct s_open_batch {
        c_vector<s_heap_release> entries;
        uint64_t next;
    };
    struct s_open_guard {
        c_vector<s_open_batch>& open;
        ~s_open_guard() {
            for (s_open_batch& b : open) b.entries.release();
            open.release();
        }
    };
    c_vector<s_open_batch> open{};
    s_open_guard guard{open};
    for (;;) {
        // A finished batch closes before the next opens, so a chain stays one batch deep; its
        // buffer is kept for the queue to go on in.
        while (open.size && open.back().next == open.back().entries.size) {
            c_vector<s_heap_release> done = open.pop_back().entries;
            if (spare_queue.data) {
                done.release();
            } else {
                spare_queue = done;
                spare_queue.clear();
            }
        }
        if (queue.size) {
            // Releases queued by a CLEANUP method come before the rest of the batch that ran it.
            open.push_back({queue, 0});
            queue = spare_queue;
            queue.clear();
            spare_queue = {};
            continue;
        }
        if (!open.size) break;
        s_open_batch& top = open.back();
        const s_heap_release e = top.entries[top.next++];
        process_entry(e);
    }
    spare_queue.release();
}

void c_heap::flush_queue() {
    try {
        process_pending_releases(nullptr);
    } catch (const c_error& e) {
        if (heap_services.error_stops_statement(e)) throw;
    }
}

void c_heap::call_cleanup(uint32_t index, uint32_t id, uint32_t cleanup) {
    if (!holds_object({index, id})) return;
    int32_t routine = int32_t(cleanup);
    if (routine == 0) routine = cleanup_of(index);
    if (routine <= 0) return;
    // Set first: the method is never called twice, whatever it releases or destroys.
    slots[index].flags |= HEAP_CLEANED;
    c_data self;
    self.set_storage_kind(STORAGE_TEMP);
    self.set_objref(index, id);
    // The temporary's reference only lifts the count for the call: dropping it goes straight back
    // to the count before, never through the release rule (which would queue the object again).
    struct s_self_guard {
        c_heap& heap;
        c_data& self;
        ~s_self_guard() {
            heap.pop_root();
            const s_heap_handle h = self.value.handle;
            self.forget();
            if (heap.is_valid(h.slot, h.id) && heap.slots[h.slot].count > 0) --heap.slots[h.slot].count;
        }
    };
    push_root(&self);
    s_self_guard guard{*this, self};
    heap_services.call_procedure_1(routine, self);
}

void c_heap::free_slot(uint32_t index) {
    if (slots[index].flags & HEAP_FREEING) return;
    slots[index].flags |= HEAP_FREEING;
    // Clearing a cell may free what it refers to; those wait for the outermost free, so a long
    // chain of pointers is freed in a loop rather than by nested calls.
    if (free_depth) {
        deferred_frees.push_back(index);
        return;
    }
    struct s_depth_guard {
        uint32_t& depth;
        ~s_depth_guard() { --depth; }
    };
    ++free_depth;
    s_depth_guard guard{free_depth};
    finish_free(index);
    while (deferred_frees.size) finish_free(deferred_frees.pop_back());
}

void c_heap::finish_free(uint32_t index) {
    c_data& c = cells.at(index);
    c.undef();
    chain_free_cell(index);
}

}  // namespace tl
