/*
 * Keeps a list as a sequence of heap handles, each naming a heap variable that holds one element's
 * value. The handles sit in one flat array until the count reaches list_chunk_count, and then in a
 * chain of blocks. A value goes in through new_element, which makes its heap variable, and
 * insert_handle, which places the handle; reads come back through slot_at and a validity check.
 * Reordering moves handles only, so elements keep their heap variables. The functions at the end
 * register lists with the heap and wrap them into LIST objects.
 */
#include "objects/container_list.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/scoped_cell.h"
#include "core/struct_desc.h"
#include "objects/class_def.h"
#include "objects/container_copies.h"
#include "objects/flat_handles.h"
#include "objects/heap.h"
#include "objects/native_lookup.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace tl {

namespace {

// Raises when there is no heap. Removal and clearing test global_heap themselves instead, so a
// list can still be emptied without one.
c_heap& heap() {
    if (!global_heap) raise_error_text(E_INTERN, "no heap");
    return *global_heap;
}

// A new element heap variable holding the value, with the storage's one counted reference.
s_heap_handle new_element(c_data& value, bool take) {
    c_heap& h = heap();
    const uint32_t slot = h.new_pointer_slot();
    // The id goes along with the slot number because later reads check the pair with is_valid
    // before they touch the cell.
    const s_heap_handle handle{slot, h.slot(slot).id};
    c_data& cell = h.cell(slot);
    // An undefined value is stored as !NULL, so an element never starts out undefined. A taken or
    // temporary value is moved and its source gives up its content.
    if (!value.is_defined()) cell.set_null();
    else if (take || value.is_temp()) cell.move(value);
    else copy_into_empty(cell, value);
    // This reference belongs to the list; remove_at and clear give it back.
    h.add_ref_slot(slot);
    return handle;
}

// A value's copy into a cell: !NULL stays !NULL.
void copy_value(c_data& to, const c_data& from) {
    if (!from.is_defined()) to.set_null();
    else to.assign(from);
}

}  // namespace

// All bytes zero is a valid empty list: flat form, no array, no blocks, count 0. The heap does not
// know it until list_holder_create or its object registers it.
c_list* c_list::create_unregistered() {
    auto* list = new c_list;
    std::memset(static_cast<void*>(list), 0, sizeof *list);
    return list;
}

void c_list::destroy(c_list* list) {
    if (!list) return;
    list->clear();
    list->free_blocks();
    mem_free(list->array);
    delete list;
}

// ---- handles ---------------------------------------------------------------------------------------

int64_t c_list::normalise(int64_t i) const {
    // Negative indices count from the end: with 5 elements, -1 gives 4 and -5 gives 0, while -6
    // and 5 raise E_RANGE. An empty list refuses every index.
    if (i >= 0 && i < count) return i;
    if (i < 0 && i + count >= 0) return i + count;
    raise_error(E_RANGE);
}

// Position p may equal count, which appends. The change counter is left to the callers, so
// inserting many elements counts as one change.
void c_list::insert_handle(int64_t p, s_heap_handle h) {
    if (p < 0 || p > count) raise_error(E_RANGE);
    if (chunked) {
        chunk_insert(p, h);
        return;
    }
    flat::insert(*this, uint64_t(p), h);
    // Handles arrive one at a time, so the equality test catches the exact moment the flat form is
    // full enough to convert. The chunked path returned earlier and leaves the count to
    // chunk_insert.
    if (++count == list_chunk_count) convert_to_chunks();
}

// Takes the handle out without releasing its reference, which passes to the caller. The position
// must already be normalised.
s_heap_handle c_list::take_at(int64_t p) {
    if (chunked) return chunk_take(p);
    const s_heap_handle h = flat::take(*this, uint64_t(p));
    --count;
    return h;
}

void c_list::remove_at(int64_t index) {
    const s_heap_handle h = take_at(normalise(index));
    // The list is consistent again before the release, since that may run a CLEANUP which looks at
    // it.
    ++changes;
    if (global_heap) global_heap->release_handle(h);
}

void c_list::clear() {
    // Emptied first: a CLEANUP run by a release may look at the list again. The blocks of the
    // chunked form are taken out whole and released from where they lie.
    if (chunked) {
        s_list_block* b = head;
        head = tail = cursor = nullptr;
        cursor_first = 0;
        count = 0;
        ++changes;
        // If a release throws, the blocks not yet freed, the current one included, are freed here;
        // b always points at the first of them.
        struct s_blocks_guard {
            s_list_block*& b;
            ~s_blocks_guard() {
                while (b) {
                    s_list_block* next = b->next;
                    list_block_free(b);
                    b = next;
                }
            }
        } guard{b};
        while (b) {
            s_list_block* next = b->next;
            if (global_heap) global_heap->release_handles(b->slots + b->first, uint64_t(b->n));
            list_block_free(b);
            b = next;
        }
        return;
    }
    // Allocated before the list is touched, so running out of memory here leaves it unchanged.
    std::vector<s_heap_handle> handles(static_cast<size_t>(count));
    if (count > 0) gather_handles(handles.data());
    // The array is kept, and the empty window sits in its middle with free slots on both sides.
    first = end = capacity / 2;
    count = 0;
    ++changes;
    if (global_heap) global_heap->release_handles(handles.data(), handles.size());
}

void c_list::reverse() {
    if (!chunked) {
        s_heap_handle* base = array + first;
        for (int64_t i = 0, j = count - 1; i < j; ++i, --j) std::swap(base[i], base[j]);
    } else {
        std::vector<s_heap_handle> handles(static_cast<size_t>(count));
        gather_handles(handles.data());
        std::reverse(handles.begin(), handles.end());
        scatter_handles(handles.data(), count);
    }
    ++changes;
}

void c_list::swap(int64_t i, int64_t j) {
    // Both indices are resolved before anything is exchanged, so a bad one leaves the list as it
    // was.
    const int64_t a = normalise(i), b = normalise(j);
    if (a != b) std::swap(slot_at(a), slot_at(b));
    ++changes;
}

void c_list::move(int64_t from, int64_t to) {
    const int64_t a = normalise(from), b = normalise(to);
    if (a != b) {
        if (!chunked) {
            s_heap_handle* base = array + first;
            const s_heap_handle h = base[a];
            // Moving 1 to 3 in A B C D shifts C and D one place left and puts B at 3, giving A C D
            // B. The other direction shifts right.
            if (a < b) std::memmove(static_cast<void*>(base + a), base + a + 1, size_t(b - a) * sizeof(s_heap_handle));
            else std::memmove(static_cast<void*>(base + b + 1), base + b, size_t(a - b) * sizeof(s_heap_handle));
            base[b] = h;
        } else {
            // The handle itself moves, across blocks too: the element keeps its heap variable.
            const s_heap_handle h = chunk_take(a);
            chunk_insert(b, h);
        }
    }
    ++changes;
}

// Position i receives the handle that was at order[i]: {2, 0, 1} turns A B C into C A B. Only the
// first k positions are rewritten, so order must name each of those once, or a handle would be
// lost or held twice.
void c_list::permute(int64_t k, const int64_t* order) {
    // An order found for other elements than the list holds now is refused, not followed.
    if (k < 0 || k > count) raise_error(E_CHANGED);
    for (int64_t i = 0; i < k; ++i)
        if (order[i] < 0 || order[i] >= count) raise_error(E_CHANGED);
    std::vector<s_heap_handle> old(static_cast<size_t>(count));
    gather_handles(old.data());
    std::vector<s_heap_handle> sorted(static_cast<size_t>(k));
    for (int64_t i = 0; i < k; ++i) sorted[size_t(i)] = old[size_t(order[i])];
    scatter_handles(sorted.data(), k);
    ++changes;
}

// Gives 0 when the element's heap variable is gone or there is no heap, instead of raising as
// element_value does.
uint32_t c_list::live_handle(int64_t i) {
    const s_heap_handle h = slot_at(i);
    return global_heap && global_heap->is_valid(h.slot, h.id) ? h.slot : 0;
}

void c_list::gather_handles(s_heap_handle* out) {
    for_each_run([&](const s_heap_handle* run, int64_t n) {
        std::memcpy(static_cast<void*>(out), run, size_t(n) * sizeof(s_heap_handle));
        out += n;
    });
}

void c_list::scatter_handles(const s_heap_handle* in, int64_t n) {
    for_each_run([&](s_heap_handle* run, int64_t length) {
        // Once n has run down to 0 the remaining runs are left untouched.
        const int64_t k = std::min(n, length);
        if (k > 0) std::memcpy(static_cast<void*>(run), in, size_t(k) * sizeof(s_heap_handle));
        in += k;
        n -= k;
    });
}

// ---- values ----------------------------------------------------------------------------------------

void c_list::insert(c_data& value_in, int64_t position, uint32_t flags) {
    c_data& value = value_in.is_ref() && value_in.target ? *value_in.target : value_in;
    int64_t p = position == list_end_marker ? count : position;
    // Checked before new_element runs, so a bad position creates no heap variable.
    if (p < 0 || p > count) raise_error(E_RANGE);
    const bool take = (flags & LIST_NO_COPY) != 0;
    if (flags & LIST_EXTRACT) {
        if (c_list* other = list_of_value(value)) {
            // Copied out first: other may be this list, which the insertions shift.
            const int64_t n = other->count;
            std::vector<s_scoped_cell> copies(static_cast<size_t>(n));
            for (int64_t i = 0; i < n; ++i) copy_value(copies[size_t(i)].cell, other->element_value(i));
            // The copies are moved, not copied again, and p advances so the elements keep their
            // order.
            for (int64_t i = 0; i < n; ++i) insert_handle(p++, new_element(copies[size_t(i)].cell, true));
            ++changes;
            if (take) value.undef();
            return;
        }
        if (value.is_array()) {
            const int64_t n = value.n_elements();
            for (int64_t i = 0; i < n; ++i) {
                c_data element;
                tl::get_element(value, i, element);
                insert_handle(p++, new_element(element, true));
            }
            ++changes;
            if (take || value.is_temp()) value.undef();
            return;
        }
    }
    const s_heap_handle h = new_element(value, take);
    // Appending to a chunked list whose tail block has room at its end: the handle goes there.
    if (p == count && chunked && tail && tail->first + tail->n < list_block_slots) {
        tail->slots[tail->first + tail->n] = h;
        ++tail->n;
        ++count;
    } else {
        insert_handle(p, h);
    }
    ++changes;
}

c_data& c_list::element_value(int64_t i) {
    const s_heap_handle h = slot_at(i);
    c_heap& hp = heap();
    if (!hp.is_valid(h.slot, h.id)) raise_error(E_INVPTR);
    return hp.cell(h.slot);
}

void c_list::get_element(int64_t i, c_data& out) { copy_value(out, element_value(i)); }

c_data& c_list::element_for_write(int64_t i) {
    s_heap_handle& h = slot_at(i);
    c_heap& hp = heap();
    // Writing to an element whose heap variable is gone gives it a fresh one holding !NULL, where
    // reading raises E_INVPTR.
    if (!hp.is_valid(h.slot, h.id)) {
        c_data none;
        h = new_element(none, true);
    }
    return hp.cell(h.slot);
}

void c_list::set_element(int64_t i, c_data& value) {
    c_data& cell = element_for_write(i);
    if (&cell == &value) return;
    copy_value(cell, value);
}

// ---- selections ------------------------------------------------------------------------------------

void c_list::get_range(int64_t start, int64_t stride, int64_t n, c_data& out) {
    // One position yields the element itself, not a list of one; zero positions yield an empty
    // list.
    if (n == 1) {
        copy_out_of_container(element_value(start), out);
        return;
    }
    c_list* made = create_unregistered();
    try {
        for (int64_t k = 0; k < n; ++k) made->append(element_value(start + k * stride), 0);
    } catch (...) {
        // No object owns the new list yet, so a failed copy has to free it here.
        destroy(made);
        throw;
    }
    new_list_object(made, out);
}

void c_list::get_indices(const int64_t* indices, int64_t n, c_data& out) {
    if (n == 1) {
        copy_out_of_container(element_value(indices[0]), out);
        return;
    }
    c_list* made = create_unregistered();
    try {
        for (int64_t k = 0; k < n; ++k) made->append(element_value(indices[k]), 0);
    } catch (...) {
        destroy(made);
        throw;
    }
    new_list_object(made, out);
}

// Writes to the n positions that position(k) names. A list or array must have exactly n elements,
// given out in turn; another value is copied to each position.
template <typename Position>
void c_list::assign_positions(int64_t n, c_data& value_in, Position position) {
    c_data& value = value_in.is_ref() && value_in.target ? *value_in.target : value_in;
    // !NULL also counts as not defined but may be assigned; only a truly undefined value is
    // refused.
    if (!value.is_defined() && !value.is_null()) raise_error_arg(E_UNDEF, 0);
    if (c_list* source = list_of_value(value)) {
        if (source->count != n) raise_error(E_INVSIZE);
        // Copied out first: the source may be this list.
        c_data* copies = new c_data[size_t(n)];
        try {
            for (int64_t k = 0; k < n; ++k) source->get_element(k, copies[k]);
            for (int64_t k = 0; k < n; ++k) element_for_write(position(k)).move(copies[k]);
        } catch (...) {
            // Copies not yet moved into the list still hold values, which are dropped before the
            // array goes.
            for (int64_t k = 0; k < n; ++k) copies[k].undef();
            delete[] copies;
            throw;
        }
        delete[] copies;
    } else if (value.is_array()) {
        if (value.n_elements() != n) raise_error(E_INVSIZE);
        for (int64_t k = 0; k < n; ++k) {
            c_data element;
            tl::get_element(value, k, element);
            element_for_write(position(k)).move(element);
        }
    } else {
        for (int64_t k = 0; k < n; ++k) set_element(position(k), value);
    }
    ++changes;
}

void c_list::assign_subscript(int64_t start, int64_t stride, int64_t n, c_data& value) {
    // Start 1, stride 2 and n 3 write to positions 1, 3 and 5.
    assign_positions(n, value, [&](int64_t k) { return start + k * stride; });
}

void c_list::assign_indices(const int64_t* indices, int64_t n, c_data& value) {
    assign_positions(n, value, [&](int64_t k) { return indices[k]; });
}

// ---- holders and objects ---------------------------------------------------------------------------

void list_holder_create(c_list*& holder) {
    if (holder) raise_error(E_INTERN);
    holder = c_list::create_unregistered();
    heap().register_list(holder);
}

// Only forgets the list; unlike list_holder_destroy it does not free it.
void list_holder_release(c_list*& holder) {
    if (holder && global_heap) global_heap->unregister_list(holder);
    holder = nullptr;
}

void list_holder_destroy(c_list*& holder) {
    if (!holder) return;
    if (global_heap) global_heap->unregister_list(holder);
    c_list::destroy(holder);
    holder = nullptr;
}

void new_list_object(c_list* list, c_data& result) {
    c_heap& h = heap();
    const int64_t cls = class_index_by_name("LIST");
    c_struct_desc* desc = cls >= 0 ? struct_registry().at(uint64_t(cls)) : nullptr;
    if (!desc) {
        // The list is handed over with the call, so it is destroyed here when it cannot be
        // wrapped.
        c_list::destroy(list);
        raise_error_text(E_INTERN, "class LIST not defined");
    }
    s_heap_handle handle{};
    h.new_object(handle, 1);
    h.cell(handle.slot).set_struct(desc);
    // The result must refer to the new object before list_set, which reaches the object through
    // it.
    result.set_objref(handle.slot, handle.id);
    list_set(result, list);
    list->initialised = 1;
}

c_list* list_of_value(c_data& value_in) { return static_cast<c_list*>(native_storage_of(value_in, NATIVE_LIST)); }

}  // namespace tl
