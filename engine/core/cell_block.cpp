#include "core/cell_block.h"

#include "core/container_alloc.h"

#include <cstring>

namespace tl {

namespace {

constexpr uint64_t cell_bytes = sizeof(c_data);
// Larger needs are refused as any allocation this large would be.
constexpr uint64_t largest_range_cells = (uint64_t(1) << 40) / cell_bytes;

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

void c_cell_block::release_storage() {
    if (grows_in_place())
        range.release();
    else
        mem_free(data);
}

bool c_cell_block::take_range(uint64_t n, uint64_t bytes) {
    if (n > largest_range_cells) return false;
    if (bytes < 2 * n * cell_bytes) bytes = 2 * n * cell_bytes;
    c_cell_block fresh;
    if (!fresh.range.reserve(bytes) || !fresh.reserve_in_range(n > size ? n : size)) {
        fresh.range.release();
        return false;
    }
    c_data* block = reinterpret_cast<c_data*>(fresh.range.base);
    if (size) std::memcpy(static_cast<void*>(block), static_cast<const void*>(data), size * cell_bytes);
    release_storage();
    data = block;
    capacity = fresh.capacity;
    range = fresh.range;
    return true;
}

void c_cell_block::reserve(uint64_t n, uint64_t range_bytes) {
    if (n <= capacity) {
        if (range_bytes == 0 || grows_in_place()) return;
    } else if (grows_in_place() && reserve_in_range(n)) {
        return;
    }
    // A block that keeps growing moves at most into a range (twice as large as a used-up one),
    // else into a counted block half as large again as needed, so that growth stays linear.
    if (range_bytes > 0 || grows_in_place()) {
        const uint64_t bytes = grows_in_place() ? 2 * range.reserved : range_bytes;
        if (take_range(n, bytes)) return;
        if (n <= capacity) return;
        const uint64_t cap = n + n / 2;
        c_data* block = container_alloc<c_data>(cap);
        if (size) std::memcpy(static_cast<void*>(block), static_cast<const void*>(data), size * cell_bytes);
        release_storage();
        data = block;
        capacity = cap;
        return;
    }
    c_data* block = container_alloc<c_data>(n);
    if (size) std::memcpy(static_cast<void*>(block), static_cast<const void*>(data), size * cell_bytes);
    mem_free(data);
    data = block;
    capacity = n;
}

c_address_reservation c_cell_block::leave_range() {
    if (!grows_in_place()) return {};
    const uint64_t cap = size ? size : 1;
    c_data* block = container_alloc<c_data>(cap);
    if (size) std::memcpy(static_cast<void*>(block), static_cast<const void*>(data), size * cell_bytes);
    const c_address_reservation left = range;
    range = {};
    data = block;
    capacity = cap;
    return left;
}

void c_cell_block::release() {
    release_storage();
    data = nullptr;
    size = capacity = 0;
}

}  // namespace tl
