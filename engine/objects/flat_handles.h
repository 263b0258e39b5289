// The flat handle array of a small LIST and of every VUV_CONTAINER: a counted block whose used
// slots run from first to end-1 and that grows at either end, so pushes at the front and the
// back are amortised O(1) and an insertion or removal moves the shorter side.
#pragma once

#include "core/cell_hooks.h"
#include "core/memory.h"

#include <cstdint>
#include <cstring>

namespace tl::flat {

// S has the words array (s_heap_handle*), first, end and capacity (uint64_t).
template <typename S>
void grow_to(S& s, uint64_t c) {
    auto* block = static_cast<s_heap_handle*>(mem_alloc_bytes(size_t(c) * sizeof(s_heap_handle)));
    const uint64_t n = s.end - s.first;
    const uint64_t new_first = (c - n) / 2;
    if (n) std::memcpy(static_cast<void*>(block + new_first), s.array + s.first, size_t(n) * sizeof(s_heap_handle));
    mem_free(s.array);
    s.array = block;
    s.first = new_first;
    s.end = new_first + n;
    s.capacity = c;
}

template <typename S>
void grow(S& s) {
    grow_to(s, s.capacity + s.capacity / 2 + 32);
}

// Before position p (0 <= p <= the count).
template <typename S>
void insert(S& s, uint64_t p, s_heap_handle h) {
    const uint64_t n = s.end - s.first;
    if (p == n) {
        if (s.end == s.capacity) grow(s);
        s.array[s.end++] = h;
    } else if (p == 0) {
        if (s.first == 0) grow(s);
        s.array[--s.first] = h;
    } else if (n - p < p) {
        if (s.end == s.capacity) grow(s);
        s_heap_handle* at = s.array + s.first + p;
        std::memmove(static_cast<void*>(at + 1), at, size_t(n - p) * sizeof(s_heap_handle));
        *at = h;
        ++s.end;
    } else {
        if (s.first == 0) grow(s);
        s_heap_handle* base = s.array + s.first;
        std::memmove(static_cast<void*>(base - 1), base, size_t(p) * sizeof(s_heap_handle));
        base[p - 1] = h;
        --s.first;
    }
}

// The handle at position p taken out (p below the count); the shorter side moves.
template <typename S>
s_heap_handle take(S& s, uint64_t p) {
    const uint64_t n = s.end - s.first;
    s_heap_handle* base = s.array + s.first;
    const s_heap_handle h = base[p];
    if (n - p < p) {
        std::memmove(static_cast<void*>(base + p), base + p + 1, size_t(n - p - 1) * sizeof(s_heap_handle));
        --s.end;
    } else {
        std::memmove(static_cast<void*>(base + 1), base, size_t(p) * sizeof(s_heap_handle));
        ++s.first;
    }
    return h;
}

}  // namespace tl::flat
