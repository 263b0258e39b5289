// Segmented arrays: chunk k holds 2^k elements, so elements never move once created.
//   c_seg_vector<T>: the counted form (variable stacks, cell lists). Its first chunks may lie one
//     after the other in one reserved address range (reserve_run), so that runs of elements there
//     are adjacent in memory across chunk ends.
//   c_entry_array<T>: the form behind the name tables, with one spare element after the last chunk.
#pragma once

#include "core/address_reservation.h"
#include "core/container_alloc.h"
#include "core/object_traits.h"

#include <bit>
#include <type_traits>
#include <cstdint>

namespace tl {

inline constexpr uint32_t seg_max_chunks = 32;

// Chunk of element i is floor(log2(i + 1)); its offset there is i + 1 - 2^k.
inline uint32_t seg_chunk_of(uint32_t i) { return 63u - uint32_t(std::countl_zero(uint64_t(i) + 1)); }
inline uint32_t seg_offset_in_chunk(uint32_t i, uint32_t k) { return uint32_t(uint64_t(i) + 1 - (uint64_t(1) << k)); }

template <typename T, typename Traits = object_traits<T>>
struct c_seg_vector {
    T* chunks[seg_max_chunks] = {};
    uint32_t size = 0;
    uint32_t capacity = 0;            // 2^chunk_count - 1
    uint32_t chunk_count = 0;
    uint32_t first_block_chunks = 0;  // chunks below this lie in chunk 0's block
    uint32_t run_chunks = 0;          // chunks below this lie in order in `run`
    c_address_reservation run;

    T& at(uint32_t i) {
        const uint32_t k = seg_chunk_of(i);
        return chunks[k][seg_offset_in_chunk(i, k)];
    }
    const T& at(uint32_t i) const { return const_cast<c_seg_vector*>(this)->at(i); }
    T& back() { return at(size - 1); }

    // Chunk k and the number of elements in use in it.
    T* chunk_at(uint32_t k, uint32_t& used) const {
        used = 0;
        if (k >= chunk_count) return nullptr;
        if (size != 0) {
            const uint32_t last = 31u - uint32_t(std::countl_zero(size));
            if (k < last) used = uint32_t(1) << k;
            else if (k == last) used = size + 1 - (uint32_t(1) << last);
        }
        return chunks[k];
    }

    // Lays chunks 0 .. chunks-1 out in order in one reserved range, their pages made usable as
    // the chunks are added; false, and nothing changed, when the range cannot be had. Only on a
    // vector that has no chunk yet.
    bool reserve_run(uint32_t chunks) {
        if (chunk_count != 0 || chunks == 0 || chunks >= seg_max_chunks) return false;
        if (!run.reserve(((uint64_t(1) << chunks) - 1) * sizeof(T))) return false;
        run_chunks = chunks;
        return true;
    }
    // Elements below this index lie one after the other in memory.
    uint32_t run_capacity() const { return uint32_t((uint64_t(1) << run_chunks) - 1); }

    void add_chunk() {
        const uint32_t k = chunk_count;
        const uint64_t n = uint64_t(1) << k;
        T* block;
        if (k < run_chunks) {
            const uint64_t end = (uint64_t(2) << k) - 1;
            if (!run.commit(end * sizeof(T))) raise_error_number(E_OOM, int64_t(n * sizeof(T)));
            block = reinterpret_cast<T*>(run.base) + (n - 1);
        } else {
            block = container_alloc<T>(n);
        }
        for (uint64_t j = 0; j < n; ++j) Traits::construct(block + j);
        chunks[k] = block;
        capacity = uint32_t(capacity + n);
        ++chunk_count;
    }

    // The new last element (a reused one is in its released, empty state).
    T& push() {
        if (size == capacity) add_chunk();
        return at(size++);
    }

    // The last n elements are released and stay constructed.
    void pop(uint32_t n) {
        for (uint32_t j = 0; j < n; ++j) Traits::release(at(size - 1 - j));
        size -= n;
    }

    void clear() {
        for (uint32_t k = 0; k < chunk_count; ++k) {
            const uint64_t n = uint64_t(1) << k;
            for (uint64_t j = 0; j < n; ++j) Traits::release(chunks[k][j]);
        }
        free_blocks();
        for (auto& c : chunks) c = nullptr;
        size = capacity = chunk_count = 0;
    }

    // Index of an element from its address.
    bool index_of(const T* p, int64_t& index) const {
        const auto at = reinterpret_cast<uintptr_t>(p);
        for (uint32_t k = 0; k < chunk_count; ++k) {
            const auto base = reinterpret_cast<uintptr_t>(chunks[k]);
            const uint64_t n = uint64_t(1) << k;
            if (at >= base && at < base + n * sizeof(T)) {
                index = int64_t(n - 1 + (at - base) / sizeof(T));
                return true;
            }
        }
        index = -1;
        return false;
    }

private:
    void free_blocks() {
        if (run_chunks) {
            for (uint32_t k = run_chunks; k < chunk_count; ++k) mem_free(chunks[k]);
            run.release();
            run_chunks = 0;
            return;
        }
        if (chunk_count == 0) return;
        mem_free(chunks[0]);
        for (uint32_t k = first_block_chunks > 1 ? first_block_chunks : 1; k < chunk_count; ++k) mem_free(chunks[k]);
    }
};

template <typename T>
bool is_zero_bytes(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    for (size_t i = 0; i < sizeof(T); ++i)
        if (bytes[i] != 0) return false;
    return true;
}

// Entry array of the name tables. The owner keeps the count of entries in use. The pointer slot
// chunks[chunk_count] points at a spare element, so element 2^chunk_count - 1 is always addressable.
template <typename T>
struct c_entry_array {
    T* chunks[seg_max_chunks + 1] = {};
    uint32_t chunk_count = 0;
    uint32_t first_block_chunks = 0;

    T& at(uint32_t i) const {
        const uint32_t k = seg_chunk_of(i);
        return chunks[k][seg_offset_in_chunk(i, k)];
    }

    // One block of 2^levels blank entries forms chunks 0 .. levels-1; its last entry is the spare.
    void init_block(uint32_t levels, const T& blank) {
        if (levels == 0) levels = 1;  // the spare must lie in a block that free_chunks owns
        const uint64_t n = uint64_t(1) << levels;
        T* block;
        if (is_zero_bytes(blank)) {
            // Left to the allocator: a large table's pages are not touched before they are used.
            block = container_alloc_zeroed<T>(n);
        } else {
            block = container_alloc<T>(n);
            for (uint64_t j = 0; j < n; ++j) block[j] = blank;
        }
        for (uint32_t k = 0; k <= levels; ++k) chunks[k] = block + ((uint64_t(1) << k) - 1);
        chunk_count = levels;
        first_block_chunks = levels;
    }

    // Chunk k = chunk_count as 2^k + 1 blank entries, the last being the new spare.
    void add_chunk(const T& blank) {
        const uint32_t k = chunk_count;
        const uint64_t n = (uint64_t(1) << k) + 1;
        T* block = container_alloc<T>(n);
        for (uint64_t j = 0; j < n; ++j) block[j] = blank;
        if (chunks[k]) block[n - 1] = *chunks[k];
        chunks[k] = block;
        chunks[k + 1] = block + (n - 1);
        ++chunk_count;
    }

    void free_chunks() {
        if (chunk_count == 0) return;
        mem_free(chunks[0]);
        for (uint32_t k = first_block_chunks > 1 ? first_block_chunks : 1; k < chunk_count; ++k) mem_free(chunks[k]);
    }

    // free_chunks, then all fields zero.
    void release() {
        free_chunks();
        for (auto& c : chunks) c = nullptr;
        chunk_count = first_block_chunks = 0;
    }
};

}  // namespace tl
