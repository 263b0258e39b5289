// c_vector: a growable array of plain elements on counted memory.
#pragma once

#include "core/container_alloc.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tl {

// All zero is the empty vector. Elements are moved by copying their bytes and are never released.
// Grows only when full, to size + size/2 + 32; explicit reserve/resize take exactly what is asked.
template <typename T>
struct c_vector {
    static_assert(std::is_trivially_copyable_v<T>, "c_vector holds plain elements");

    T* data = nullptr;
    uint64_t size = 0;
    uint64_t capacity = 0;

    T& operator[](uint64_t i) { return data[i]; }
    const T& operator[](uint64_t i) const { return data[i]; }
    T& at(uint64_t i) { return data[i]; }
    const T& at(uint64_t i) const { return data[i]; }
    T* begin() { return data; }
    T* end() { return data + size; }
    const T* begin() const { return data; }
    const T* end() const { return data + size; }
    bool empty() const { return size == 0; }

    // A block of exactly cap elements holding the current ones; the old block is freed.
    void reallocate(uint64_t cap) {
        T* block = container_alloc<T>(cap);
        if (size) std::memcpy(static_cast<void*>(block), static_cast<const void*>(data), size * sizeof(T));
        mem_free(data);
        data = block;
        capacity = cap;
    }

    void reserve(uint64_t n) {
        if (capacity < n) reallocate(n);
    }

    // New elements are not initialised.
    void resize(uint64_t n) {
        reserve(n);
        size = n;
    }

    // A smaller n only shortens.
    void resize_fill(uint64_t n, const T& value) {
        T copy = value;  // value may live in the block that is about to move
        if (capacity < n) reallocate(n);
        for (uint64_t i = size; i < n; ++i) data[i] = copy;
        size = n;
    }

    void push_back(const T& value) {
        if (size == capacity) {
            T copy = value;
            reallocate(size + size / 2 + 32);
            data[size++] = copy;
            return;
        }
        data[size++] = value;
    }

    // The new last element, uninitialised.
    T& emplace_back() {
        if (size == capacity) reallocate(size + size / 2 + 32);
        return data[size++];
    }

    T& back() { return data[size - 1]; }
    const T& back() const { return data[size - 1]; }
    T pop_back() { return data[--size]; }
    void clear() { size = 0; }

    void release() {
        mem_free(data);
        data = nullptr;
        size = 0;
        capacity = 0;
    }
};

static_assert(sizeof(c_vector<int>) == 24);

}  // namespace tl
