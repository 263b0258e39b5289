// c_cell_block: the cells of a compiled unit, one run that code addresses directly. A block given
// an address range grows inside it without moving, so cells that running code holds stay where
// they are when variables are added; a block without one (or whose range is used up or refused)
// grows as a c_vector does, by moving, and its owner reports the move.
#pragma once

#include "core/address_reservation.h"
#include "core/data_cell.h"

#include <cstdint>

namespace tl {

// All zero is the empty block. Cells are moved by copying their bytes and never released here;
// a plain record, like c_vector: its owner releases it.
struct c_cell_block {
    c_data* data = nullptr;
    uint64_t size = 0;
    uint64_t capacity = 0;
    c_address_reservation range;  // empty: data is a counted block

    c_data& operator[](uint64_t i) { return data[i]; }
    const c_data& operator[](uint64_t i) const { return data[i]; }
    c_data* begin() { return data; }
    c_data* end() { return data + size; }
    const c_data* begin() const { return data; }
    const c_data* end() const { return data + size; }
    bool empty() const { return size == 0; }
    bool grows_in_place() const { return !range.empty(); }

    // Room for n cells. With range_bytes > 0 (a block that keeps growing) a block without a range
    // first takes one of that many bytes (more when n cells need more), so that it grows in place
    // from then on. A block whose range is used up moves once into one twice as large. A block
    // that can have no range moves to a counted block half as large again as needed, so that
    // growing one cell at a time stays linear.
    void reserve(uint64_t n, uint64_t range_bytes = 0);
    // Whether reserve(n, range_bytes) keeps the cells where they are.
    bool reserve_keeps_place(uint64_t n, uint64_t range_bytes = 0) const {
        if (n <= capacity) return range_bytes == 0 || grows_in_place();
        return grows_in_place() && n <= range.reserved / sizeof(c_data);
    }
    // The new last cell, uninitialised.
    c_data& emplace_back() {
        if (size == capacity) reserve(size + size / 2 + 32);
        return data[size++];
    }
    void clear() { size = 0; }
    void release();
    // Moves the cells out of the block's range into a counted block just large enough and returns
    // the range, for the caller to release; a block without one is left as it is (the empty
    // range is returned).
    c_address_reservation leave_range();

private:
    bool reserve_in_range(uint64_t n);
    // Moves the cells into a new range of at least bytes (and twice n cells); false, nothing
    // changed, when it cannot be had.
    bool take_range(uint64_t n, uint64_t bytes);
    void release_storage();
};

}  // namespace tl
