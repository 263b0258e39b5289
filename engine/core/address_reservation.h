// Address ranges for storage that grows without moving. A range is mapped without access up front
// and its pages become usable from the start on as the storage grows, so the addresses of what is
// already there never change: code that holds them while other code grows the storage keeps valid
// pointers. All ranges share one budget of address space, smaller under an address-space limit
// (ulimit -v). When the budget or the system refuses a range, the reclaim hook is asked to give
// back ranges their owners can do without, and the range is tried once more; a range still
// refused is not had, and its owner grows by moving as ordinary memory does. Usable bytes count
// as allocated memory.
#pragma once

#include <cstdint>

namespace tl {

// All zero is the empty range. A plain record, like the containers: its owner releases it.
struct c_address_reservation {
    char* base = nullptr;
    uint64_t reserved = 0;   // bytes of address space, whole pages
    uint64_t committed = 0;  // usable bytes from base on, whole pages

    bool empty() const { return base == nullptr; }
    // Reserves at least `bytes` of address space, none usable yet; false when refused. The range
    // must be empty.
    bool reserve(uint64_t bytes);
    // Makes the first `bytes` usable (whole pages; their bytes are zero when first used); false
    // when that is more than the range or the system refuses, leaving the range as it was.
    bool commit(uint64_t bytes);
    // Gives the range back; it is empty afterwards.
    void release();
};

// Address space all ranges together may take: this, or a quarter of an address-space limit.
inline constexpr uint64_t address_reservation_budget_bytes = uint64_t(8) << 30;

// Gives back ranges whose owners can do without them now; true when it gave any. Null: none.
// After it gave nothing it is passed over for a while, unless a range is released meanwhile.
extern bool (*address_reservation_reclaim)();

// Bytes of address space the ranges hold now.
uint64_t address_reservation_total();
// For tests: the next `count` reservations are refused, as under a tight address-space limit.
void refuse_next_reservations(int count);

}  // namespace tl
