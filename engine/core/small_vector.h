// A vector of trivially copyable elements that keeps up to N of them in place and takes a block
// of the engine's memory beyond that: for the short lists an instruction builds each time it runs.
#pragma once

#include "core/memory.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

namespace tl {

template <typename T, size_t N>
class c_small_vector {
    static_assert(std::is_trivially_copyable_v<T> && N > 0);

public:
    c_small_vector() = default;
    explicit c_small_vector(size_t n) { resize(n); }
    ~c_small_vector() {
        if (data_ != local_) mem_free(data_);
    }
    c_small_vector(const c_small_vector&) = delete;
    c_small_vector& operator=(const c_small_vector&) = delete;

    T* data() { return data_; }
    const T* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

    void push_back(const T& v) {
        if (size_ == capacity_) grow(size_ + 1);
        new (data_ + size_) T(v);
        ++size_;
    }
    // New elements are value-initialised.
    void resize(size_t n) {
        if (n > capacity_) grow(n);
        for (size_t i = size_; i < n; ++i) new (data_ + i) T{};
        size_ = n;
    }

private:
    // Storage without construction: only the elements in use are made.
    alignas(T) unsigned char place_[N * sizeof(T)];
    T* const local_ = reinterpret_cast<T*>(place_);
    T* data_ = local_;
    size_t size_ = 0;
    size_t capacity_ = N;

    void grow(size_t need) {
        size_t n = capacity_ * 2;
        if (n < need) n = need;
        T* block = mem_alloc<T>(n);
        if (size_) std::memcpy(static_cast<void*>(block), data_, size_ * sizeof(T));
        if (data_ != local_) mem_free(data_);
        data_ = block;
        capacity_ = n;
    }
};

}  // namespace tl
