#include "core/cell_block.h"

#include "core/container_alloc.h"

#include <cstring>

namespace tl {

namespace {

constexpr uint64_t cell_bytes = sizeof(c_data);

}  // namespace

bool c_cell_block::reserve_in_range(uint64_t n) {
    if (n > range.reserved / cell_bytes) return false;
    // A little ahead of the need, so that one cell at a time does not ask the system each time.
    uint64_t want = n * cell_bytes;
    const uint64_t ahead = range.committed + range.committed / 2;
    if (want < ahead) want = ahead < range.reserved ? ahead : range.reserved;
    if (!range.commit(want) && !range.commit(n * cell_bytes)) return false;
    capacity = range.committed / cell_bytes;
    return true;
}

void c_cell_block::move_to(c_data* block, uint64_t cap) {
    if (size) std::memcpy(static_cast<void*>(block), static_cast<const void*>(data), size * cell_bytes);
    if (grows_in_place())
        range.release();
    else
        mem_free(data);
    data = block;
    capacity = cap;
}

void c_cell_block::reserve(uint64_t n, uint64_t range_bytes) {
    if (grows_in_place()) {
        if (n <= capacity || reserve_in_range(n)) return;
        // The range is used up (or its pages refused): from here on the block moves as it grows.
        const uint64_t cap = n + n / 2;
        move_to(container_alloc<c_data>(cap), cap);
        return;
    }
    if (range_bytes > 0 && n < (uint64_t(1) << 40) / cell_bytes) {
        c_cell_block fresh;
        const uint64_t bytes = n * cell_bytes * 2 > range_bytes ? n * cell_bytes * 2 : range_bytes;
        if (fresh.range.reserve(bytes) && fresh.reserve_in_range(n > size ? n : size)) {
            c_data* block = reinterpret_cast<c_data*>(fresh.range.base);
            if (size) std::memcpy(static_cast<void*>(block), static_cast<const void*>(data), size * cell_bytes);
            mem_free(data);
            data = block;
            capacity = fresh.capacity;
            range = fresh.range;
            return;
        }
        fresh.range.release();
    }
    if (capacity >= n) return;
    const uint64_t cap = range_bytes > 0 ? n + n / 2 : n;
    move_to(container_alloc<c_data>(cap), cap);
}

void c_cell_block::release() {
    if (grows_in_place())
        range.release();
    else
        mem_free(data);
    data = nullptr;
    size = capacity = 0;
}

}  // namespace tl
