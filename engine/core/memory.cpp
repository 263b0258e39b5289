#include "memory.h"

#include "error.h"
#include "sanitizers.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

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

#if TL_ADDRESS_SANITIZER
constexpr bool large_blocks_mapped = false;
#else
constexpr bool large_blocks_mapped = true;
#endif

constexpr size_t huge_page_bytes = size_t(2) << 20;
// A mapped block: its length at the start of the mapping, the header at 48, the data at 64. Its
// start is 2 MiB-aligned so that whole huge pages cover it.
constexpr size_t mapped_data_offset = 64;

struct s_mapping_record {
    uint64_t length;
};

constexpr size_t small_page_bytes = 4096;
size_t round_up_page(size_t bytes) { return (bytes + small_page_bytes - 1) & ~(small_page_bytes - 1); }

std::atomic<int> failing_mappings{0};

// A fresh mapping of `length` bytes (whole pages), 2 MiB-aligned, its pages zero.
char* map_aligned(size_t length) {
    if (failing_mappings.load(std::memory_order_relaxed) > 0 &&
        failing_mappings.fetch_sub(1, std::memory_order_relaxed) > 0)
        return nullptr;
    if (length > SIZE_MAX - huge_page_bytes) return nullptr;
    void* raw = mmap(nullptr, length + huge_page_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    char* start = static_cast<char*>(raw);
    char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + huge_page_bytes - 1) &
                                            ~uintptr_t(huge_page_bytes - 1));
    if (aligned != start) munmap(start, size_t(aligned - start));
    char* tail = aligned + length;
    char* end = start + length + huge_page_bytes;
    if (tail != end) munmap(tail, size_t(end - tail));
    // Without huge pages every 4 KiB page of a new temporary is faulted and zeroed on its own.
    madvise(aligned, length, MADV_HUGEPAGE);
    reinterpret_cast<s_mapping_record*>(aligned)->length = length;
    return aligned;
}

void unmap(char* area) { munmap(area, reinterpret_cast<s_mapping_record*>(area)->length); }

// Freed large blocks kept for reuse, oldest first.
struct s_large_cache {
    static constexpr int capacity = 8;
    std::mutex lock;
    char* areas[capacity] = {};
    int count = 0;
    int64_t bytes = 0;
    int64_t hits = 0;
    int64_t max_blocks = 4;
    int64_t max_bytes = -1;  // an eighth of physical memory, read on first use
    bool closed = false;     // at exit: blocks freed from then on are unmapped at once

    int64_t byte_limit() {
        if (max_bytes < 0) {
            const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
            max_bytes = pages > 0 && page > 0 ? int64_t(pages) * page / 8 : 0;
        }
        return max_bytes;
    }
    static int64_t length_of(const char* area) { return int64_t(reinterpret_cast<const s_mapping_record*>(area)->length); }
    void remove_at(int i) {
        bytes -= length_of(areas[i]);
        for (int j = i + 1; j < count; ++j) areas[j - 1] = areas[j];
        --count;
    }
    // The kept block closest in size to `length` that is at most an eighth larger (the latest
    // freed of equals), or null.
    char* take(size_t length) {
        std::lock_guard<std::mutex> guard(lock);
        int best = -1;
        for (int i = 0; i < count; ++i) {
            const size_t have = size_t(length_of(areas[i]));
            if (have >= length && have - length <= length / 8 && (best < 0 || have <= size_t(length_of(areas[best]))))
                best = i;
        }
        if (best < 0) return nullptr;
        char* area = areas[best];
        remove_at(best);
        ++hits;
        return area;
    }
    // Keeps `area`, letting the oldest blocks go while the bounds are passed; false when it is too
    // large to keep at all.
    bool keep(char* area) {
        char* gone[capacity];
        int ngone = 0;
        {
            std::lock_guard<std::mutex> guard(lock);
            const int64_t length = length_of(area);
            const int64_t limit = byte_limit();
            if (closed || max_blocks <= 0 || length > limit) return false;
            while (count > 0 && (count >= max_blocks || count >= capacity || bytes + length > limit)) {
                gone[ngone++] = areas[0];
                remove_at(0);
            }
            areas[count++] = area;
            bytes += length;
        }
        for (int i = 0; i < ngone; ++i) unmap(gone[i]);
        return true;
    }
    void flush() {
        char* gone[capacity];
        int ngone = 0;
        {
            std::lock_guard<std::mutex> guard(lock);
            for (int i = 0; i < count; ++i) gone[ngone++] = areas[i];
            count = 0;
            bytes = 0;
        }
        for (int i = 0; i < ngone; ++i) unmap(gone[i]);
    }
};

// Never destroyed: blocks may be freed by other objects' destructors at exit, after the flush.
s_large_cache& large_cache() {
    static s_large_cache* const cache = new s_large_cache;
    return *cache;
}

void close_large_cache() {
    {
        std::lock_guard<std::mutex> guard(large_cache().lock);
        large_cache().closed = true;
    }
    large_cache().flush();
}

[[maybe_unused]] const bool flushed_at_exit = [] {
    if (large_blocks_mapped) std::atexit(close_large_cache);
    return true;
}();

// The area of a large block whose header and data together take `total` bytes.
char* large_area(size_t total, bool zeroed) {
    const size_t length = round_up_page(total - mem_header_size + mapped_data_offset);
    // A kept block's pages hold old data: a zero-filled one is mapped anew, its pages untouched.
    if (!zeroed)
        if (char* area = large_cache().take(length)) return area;
    return map_aligned(length);
}

bool is_large(size_t bytes) { return large_blocks_mapped && bytes >= mem_large_block_bytes - mem_header_size; }

void* c_library_block(size_t bytes, bool zeroed) {
    return zeroed ? std::calloc(1, bytes + mem_header_size) : std::malloc(bytes + mem_header_size);
}

// A counted block of `bytes` bytes: a mapped area for a large one, else from the C library.
void* counted_block(size_t bytes, bool zeroed) {
    if (bytes > SIZE_MAX - mapped_data_offset - huge_page_bytes || bytes > machine_memory_bytes())
        raise_error_number(E_OOM, int64_t(bytes > uint64_t(INT64_MAX) ? INT64_MAX : bytes));
    const bool large = is_large(bytes);
    char* area = nullptr;
    size_t offset = mem_header_size;
    // Kept blocks are let go and the allocation is tried once more before memory is reported short.
    for (int attempt = 0; attempt < 2 && !area; ++attempt) {
        if (attempt > 0) mem_large_cache_flush();
        area = large ? large_area(bytes + mem_header_size, zeroed) : static_cast<char*>(c_library_block(bytes, zeroed));
    }
    if (!area) raise_error_number(E_OOM, int64_t(bytes > uint64_t(INT64_MAX) ? INT64_MAX : bytes));
    if (large) offset = mapped_data_offset;
    auto* header = reinterpret_cast<s_mem_block_header*>(area + offset - mem_header_size);
    header->offset = offset;
    header->size = bytes;
    mem_account_alloc(int64_t(bytes + mem_header_size));
    return area + offset;
}

}  // namespace

uint64_t machine_memory_bytes() {
    static const uint64_t total = [] {
        struct sysinfo info {};
        if (sysinfo(&info) != 0 || info.totalram == 0) return uint64_t(SIZE_MAX);
        return (uint64_t(info.totalram) + uint64_t(info.totalswap)) * uint64_t(info.mem_unit ? info.mem_unit : 1);
    }();
    return total;
}

void* mem_alloc_bytes(size_t bytes) { return counted_block(bytes, false); }

void* mem_alloc_zeroed(size_t bytes) { return counted_block(bytes, true); }

void* mem_alloc_elements(size_t count, size_t element_size) {
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, element_size, &bytes)) raise_error_number(E_OOM, INT64_MAX);
    return counted_block(bytes, false);
}

void mem_free(void* data) {
    if (!data) return;
    auto* header = reinterpret_cast<s_mem_block_header*>(static_cast<char*>(data) - mem_header_size);
    char* area = static_cast<char*>(data) - header->offset;
    mem_account_free(int64_t(header->size + mem_header_size));
    if (header->offset != mapped_data_offset) {
        std::free(area);
        return;
    }
    if (!large_cache().keep(area)) unmap(area);
}

bool mem_large_cache_enabled() { return large_blocks_mapped; }

s_mem_cache_stats mem_large_cache_stats() {
    std::lock_guard<std::mutex> guard(large_cache().lock);
    return {large_cache().count, large_cache().bytes, large_cache().hits};
}

void mem_large_cache_flush() {
    if (large_blocks_mapped) large_cache().flush();
}

void mem_large_cache_set_limits(int64_t max_blocks, int64_t max_bytes) {
    {
        std::lock_guard<std::mutex> guard(large_cache().lock);
        large_cache().max_blocks = max_blocks < s_large_cache::capacity ? max_blocks : s_large_cache::capacity;
        large_cache().max_bytes = max_bytes;
    }
    mem_large_cache_flush();
}

void mem_fail_next_mappings(int count) { failing_mappings.store(count, std::memory_order_relaxed); }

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
