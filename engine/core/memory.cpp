#include "memory.h"

#include "error.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace tl {

namespace {

// Kernels that build strings allocate on worker threads, hence atomics.
std::atomic<int64_t> current_bytes{0};
std::atomic<int64_t> peak_bytes{0};
std::atomic<int64_t> allocation_count{0};
std::atomic<int64_t> free_count{0};

void raise_peak(int64_t now) {
    int64_t peak = peak_bytes.load(std::memory_order_relaxed);
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

}  // namespace

void mem_account_alloc(int64_t bytes) {
    allocation_count.fetch_add(1, std::memory_order_relaxed);
    int64_t now = current_bytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    raise_peak(now);
}

void mem_account_free(int64_t bytes) {
    free_count.fetch_add(1, std::memory_order_relaxed);
    current_bytes.fetch_sub(bytes, std::memory_order_relaxed);
}

namespace {

// A block from the C library, with room for the header, as a counted block.
void* counted_block(void* area, size_t bytes) {
    if (!area) raise_error_number(E_OOM, int64_t(bytes > uint64_t(INT64_MAX) ? INT64_MAX : bytes));
    auto* header = static_cast<s_mem_block_header*>(area);
    header->offset = mem_header_size;
    header->size = bytes;
    mem_account_alloc(int64_t(bytes + mem_header_size));
    return static_cast<char*>(area) + mem_header_size;
}

}  // namespace

void* mem_alloc_bytes(size_t bytes) {
    return counted_block(bytes <= SIZE_MAX - mem_header_size ? std::malloc(bytes + mem_header_size) : nullptr, bytes);
}

void* mem_alloc_zeroed(size_t bytes) {
    return counted_block(bytes <= SIZE_MAX - mem_header_size ? std::calloc(1, bytes + mem_header_size) : nullptr,
                         bytes);
}

void mem_free(void* data) {
    if (!data) return;
    auto* header = reinterpret_cast<s_mem_block_header*>(static_cast<char*>(data) - mem_header_size);
    char* area = static_cast<char*>(data) - header->offset;
    mem_account_free(int64_t(header->size + mem_header_size));
    std::free(area);
}

size_t mem_block_size(const void* data) {
    return reinterpret_cast<const s_mem_block_header*>(static_cast<const char*>(data) - mem_header_size)
        ->size;
}

void mem_stats_read(int64_t& current, int64_t& peak, int64_t& allocations, int64_t& frees) {
    current = current_bytes.load(std::memory_order_relaxed);
    peak = peak_bytes.load(std::memory_order_relaxed);
    if (peak < current) peak = current;
    allocations = allocation_count.load(std::memory_order_relaxed);
    frees = free_count.load(std::memory_order_relaxed);
    peak_bytes.store(current, std::memory_order_relaxed);
}

s_mem_stats mem_stats_read() {
    s_mem_stats s{};
    mem_stats_read(s.current_bytes, s.peak_bytes, s.allocations, s.frees);
    return s;
}

void copy_bytes_tuned(void* dst, const void* src, size_t bytes) {
    if (bytes > 250) {
        std::memcpy(dst, src, bytes);
        return;
    }
    auto* d = static_cast<unsigned char*>(dst);
    auto* s = static_cast<const unsigned char*>(src);
    for (size_t i = 0; i < bytes; ++i) d[i] = s[i];
}

void copy_words4(void* dst, const void* src, size_t bytes) {
    if (bytes > 1000) {
        std::memcpy(dst, src, bytes / 4 * 4);
        return;
    }
    copy_words4_plain(dst, src, bytes);
}

void copy_words4_plain(void* dst, const void* src, size_t bytes) {
    size_t words = bytes / 4;
    auto* d = static_cast<unsigned char*>(dst);
    auto* s = static_cast<const unsigned char*>(src);
    for (size_t i = 0; i < words; ++i) std::memcpy(d + 4 * i, s + 4 * i, 4);
}

size_t copy_words8(void* dst, const void* src, size_t bytes) {
    size_t words = bytes / 8;
    auto* d = static_cast<unsigned char*>(dst);
    auto* s = static_cast<const unsigned char*>(src);
    for (size_t i = 0; i < words; ++i) std::memcpy(d + 8 * i, s + 8 * i, 8);
    return words;
}

void copy_bytes_by2(void* dst, const void* src, size_t bytes) {
    auto* d = static_cast<unsigned char*>(dst);
    auto* s = static_cast<const unsigned char*>(src);
    size_t i = 0;
    for (; i + 1 < bytes; i += 2) {
        d[i] = s[i];
        d[i + 1] = s[i + 1];
    }
    if (i < bytes) d[i] = s[i];
}

}  // namespace tl
