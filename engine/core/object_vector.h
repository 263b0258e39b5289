// c_object_vector: a growable array of elements that need construction and release.
#pragma once

#include "core/container_alloc.h"
#include "core/object_traits.h"

#include <cstdint>
#include <cstring>

namespace tl {

// Elements past the size stay constructed, so a cleared and refilled vector reuses their storage
// (strings keep their blocks). Elements are relocated by copying their bytes; they hold no
// pointers into themselves. Only destroy releases them.
template <typename T, typename Traits = object_traits<T>>
struct c_object_vector {
    T* data = nullptr;
    uint64_t size = 0;
    uint64_t constructed = 0;  // never less than size
    uint64_t capacity = 0;

    T& operator[](uint64_t i) { return data[i]; }
    const T& operator[](uint64_t i) const { return data[i]; }
    T& at(uint64_t i) { return data[i]; }
    const T& at(uint64_t i) const { return data[i]; }
    T& back() { return data[size - 1]; }
    T* begin() { return data; }
    T* end() { return data + size; }
    bool empty() const { return size == 0; }

    void reallocate(uint64_t cap) {
        T* block = container_alloc<T>(cap);
        if (constructed)
            std::memcpy(static_cast<void*>(block), static_cast<const void*>(data), constructed * sizeof(T));
        mem_free(data);
        data = block;
        capacity = cap;
    }

    void push_back(const T& value) {
        // value may be one of our own elements: find it again after a move.
        const T* source = &value;
        const uint64_t own = owned_index(source);
        make_next();
        if (own != no_index) source = data + own;
        if (source != data + size) Traits::assign(data[size], *source);
        ++size;
    }

    // Element size after size + 1: a reused element keeps its last content, a new one is empty.
    T& emplace_back() {
        make_next();
        return data[size++];
    }

    void resize_fill(uint64_t n, const T& value) {
        const T* source = &value;
        const uint64_t own = owned_index(source);
        if (capacity < n) reallocate(n);
        if (own != no_index) source = data + own;
        for (; constructed < n; ++constructed) Traits::construct(data + constructed);
        for (uint64_t i = size; i < n; ++i)
            if (source != data + i) Traits::assign(data[i], *source);
        size = n;
    }

    // Forget the elements in use; their storage stays for reuse.
    void clear() { size = 0; }

    void destroy() {
        for (uint64_t i = 0; i < constructed; ++i) Traits::release(data[i]);
        mem_free(data);
        data = nullptr;
        size = constructed = capacity = 0;
    }

private:
    static constexpr uint64_t no_index = ~uint64_t(0);

    uint64_t owned_index(const T* p) const {
        const auto at = reinterpret_cast<uintptr_t>(p), base = reinterpret_cast<uintptr_t>(data);
        if (data && at >= base && at < base + constructed * sizeof(T)) return (at - base) / sizeof(T);
        return no_index;
    }

    // Make element `size` constructed, growing when every slot is in use.
    void make_next() {
        if (constructed != size) return;
        if (constructed == capacity) reallocate(constructed + constructed / 2 + 32);
        Traits::construct(data + constructed);
        ++constructed;
    }
};

static_assert(sizeof(c_object_vector<int>) == 32);

}  // namespace tl
