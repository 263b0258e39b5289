#include "core/address_reservation.h"

#include "core/memory.h"
#include "core/sanitizers.h"

#include <algorithm>
#include <atomic>

#include <sys/mman.h>
#include <sys/resource.h>

#if TL_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace tl {

namespace {

constexpr uint64_t page_bytes = 4096;

uint64_t round_up_page(uint64_t bytes) { return (bytes + page_bytes - 1) & ~(page_bytes - 1); }

std::atomic<uint64_t> reserved_total{0};
std::atomic<int> refusals{0};
// After the reclaim hook gave nothing back, this many requests pass it over unless a range is
// released meanwhile: a walk that finds every range in use is not repeated for each request.
constexpr int32_t reclaim_pause_requests = 256;
std::atomic<int32_t> reclaim_paused{0};
std::atomic<bool> reclaiming{false};

uint64_t budget() {
    static const uint64_t bytes = [] {
        rlimit limit{};
        if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            return std::min(address_reservation_budget_bytes, uint64_t(limit.rlim_cur) / 4);
        return address_reservation_budget_bytes;
    }();
    return bytes;
}

// Takes bytes from the budget; false when they do not fit.
bool take_budget(uint64_t bytes) {
    uint64_t now = reserved_total.load(std::memory_order_relaxed);
    do {
        if (bytes > budget() || now > budget() - bytes) return false;
    } while (!reserved_total.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
    return true;
}

// Asks the reclaim hook once (never from within it); true when it gave ranges back.
bool reclaim_ranges() {
    if (!address_reservation_reclaim) return false;
    if (reclaim_paused.load(std::memory_order_relaxed) > 0) {
        reclaim_paused.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    if (reclaiming.exchange(true, std::memory_order_relaxed)) return false;
    bool gave = false;
    try {
        gave = address_reservation_reclaim();
    } catch (...) {
        gave = false;
    }
    reclaiming.store(false, std::memory_order_relaxed);
    if (!gave) reclaim_paused.store(reclaim_pause_requests, std::memory_order_relaxed);
    return gave;
}

void* map_range(uint64_t length) {
    void* area = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return area == MAP_FAILED ? nullptr : area;
}

}  // namespace

bool (*address_reservation_reclaim)() = nullptr;

bool c_address_reservation::reserve(uint64_t bytes) {
    if (!empty() || bytes == 0 || bytes > (uint64_t(1) << 46)) return false;
    if (refusals.load(std::memory_order_relaxed) > 0 && refusals.fetch_sub(1, std::memory_order_relaxed) > 0)
        return false;
    const uint64_t length = round_up_page(bytes);
    if (!take_budget(length) && !(reclaim_ranges() && take_budget(length))) return false;
    void* area = map_range(length);
    if (!area) {
        // The system's limits (an address-space limit, the count of mappings) may give way too.
        reserved_total.fetch_sub(length, std::memory_order_relaxed);
        if (!reclaim_ranges() || !take_budget(length)) return false;
        area = map_range(length);
        if (!area) {
            reserved_total.fetch_sub(length, std::memory_order_relaxed);
            return false;
        }
    }
    base = static_cast<char*>(area);
    reserved = length;
    committed = 0;
#if TL_ADDRESS_SANITIZER
    // The cells kept here hold the only pointers to their values: the leak check reads them as
    // it reads the heap (its scan passes over the pages that are not usable yet).
    __lsan_register_root_region(base, length);
#endif
    return true;
}

bool c_address_reservation::commit(uint64_t bytes) {
    if (empty() || bytes > reserved) return false;
    const uint64_t length = round_up_page(bytes);
    if (length <= committed) return true;
    if (mprotect(base + committed, length - committed, PROT_READ | PROT_WRITE) != 0) return false;
    mem_account_alloc(int64_t(length - committed));
    committed = length;
    return true;
}

void c_address_reservation::release() {
    if (empty()) return;
#if TL_ADDRESS_SANITIZER
    __lsan_unregister_root_region(base, reserved);
#endif
    munmap(base, reserved);
    if (committed) mem_account_free(int64_t(committed));
    reserved_total.fetch_sub(reserved, std::memory_order_relaxed);
    reclaim_paused.store(0, std::memory_order_relaxed);
    base = nullptr;
    reserved = committed = 0;
}

uint64_t address_reservation_total() { return reserved_total.load(std::memory_order_relaxed); }

void refuse_next_reservations(int count) { refusals.store(count, std::memory_order_relaxed); }

}  // namespace tl
