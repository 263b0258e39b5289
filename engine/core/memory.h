// Counted memory: every data block of the engine is allocated or reported here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tl {

struct s_mem_stats {
    int64_t current_bytes;
    int64_t peak_bytes;  // since the previous read
    int64_t allocations;
    int64_t frees;
};

// Header in front of every counted block: offset to the data (always 16), data size.
struct s_mem_block_header {
    uint64_t offset;
    uint64_t size;
};
inline constexpr size_t mem_header_size = sizeof(s_mem_block_header);
static_assert(mem_header_size == 16);

void mem_account_alloc(int64_t bytes);
void mem_account_free(int64_t bytes);

// A counted block of `bytes` bytes, uninitialised. Raises E_OOM (number = bytes) on failure,
// leaving the counters unchanged.
void* mem_alloc_bytes(size_t bytes);
// The same, its bytes zero: a large block's pages stay untouched until first written.
void* mem_alloc_zeroed(size_t bytes);
void mem_free(void* data);
// Data size recorded in a counted block's header.
size_t mem_block_size(const void* data);

template <typename T>
T* mem_alloc(size_t count, size_t element_size = sizeof(T)) {
    return static_cast<T*>(mem_alloc_bytes(count * element_size));
}

// Reports the four counters, then resets the peak to the current bytes.
void mem_stats_read(int64_t& current, int64_t& peak, int64_t& allocations, int64_t& frees);
s_mem_stats mem_stats_read();

// Copy helpers for counted blocks; areas never overlap.
void copy_bytes_tuned(void* dst, const void* src, size_t bytes);
void copy_words4(void* dst, const void* src, size_t bytes);
void copy_words4_plain(void* dst, const void* src, size_t bytes);
size_t copy_words8(void* dst, const void* src, size_t bytes);
void copy_bytes_by2(void* dst, const void* src, size_t bytes);

}  // namespace tl
