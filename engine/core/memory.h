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

// Header in front of every counted block: offset from the start of its area to the data (16; 64 for
// a mapped large block), data size.
struct s_mem_block_header {
    uint64_t offset;
    uint64_t size;
};
inline constexpr size_t mem_header_size = sizeof(s_mem_block_header);
static_assert(mem_header_size == 16);

void mem_account_alloc(int64_t bytes);
void mem_account_free(int64_t bytes);

// Physical memory and swap together: no request beyond them can be met, so none is tried.
uint64_t machine_memory_bytes();

// A counted block of `bytes` bytes, uninitialised. Raises E_OOM (number = bytes) on failure,
// leaving the counters unchanged.
void* mem_alloc_bytes(size_t bytes);
// The same, its bytes zero: a large block's pages stay untouched until first written.
void* mem_alloc_zeroed(size_t bytes);
void mem_free(void* data);
// Data size recorded in a counted block's header.
size_t mem_block_size(const void* data);

// Large blocks (from mem_large_block_bytes on, header included) are mapped 2 MiB-aligned with huge
// pages advised. A few freed ones are kept for the next allocation of a close size (n to n + n/8),
// so a temporary of the same size as the one just freed takes pages already faulted in. A kept
// block counts as freed. Off under AddressSanitizer, so leaks and use after free still show.
inline constexpr size_t mem_large_block_bytes = size_t(4) << 20;

struct s_mem_cache_stats {
    int64_t blocks;  // kept now
    int64_t bytes;   // mapped length of the kept blocks
    int64_t hits;    // allocations served from the cache so far
};

bool mem_large_cache_enabled();
s_mem_cache_stats mem_large_cache_stats();
// Lets every kept block go: when the command loop goes idle, before an out-of-memory report, at exit.
void mem_large_cache_flush();
// The cache's bounds (at most 4 blocks and an eighth of physical memory unless set).
void mem_large_cache_set_limits(int64_t max_blocks, int64_t max_bytes);
// For tests: the next `count` large mappings fail as if the system had no memory left.
void mem_fail_next_mappings(int count);

// A counted block of count elements; a byte count that does not fit raises E_OOM with the
// largest count, never a wrapped, smaller block.
void* mem_alloc_elements(size_t count, size_t element_size);

template <typename T>
T* mem_alloc(size_t count, size_t element_size = sizeof(T)) {
    return static_cast<T*>(mem_alloc_elements(count, element_size));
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
