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

}  // namespace

bool c_address_reservation::reserve(uint64_t bytes) {
    if (!empty() || bytes == 0 || bytes > (uint64_t(1) << 46)) return false;
    if (refusals.load(std::memory_order_relaxed) > 0 && refusals.fetch_sub(1, std::memory_order_relaxed) > 0)
        return false;
    const uint64_t length = round_up_page(bytes);
    if (!take_budget(length)) return false;
    void* area = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED) {
        reserved_total.fetch_sub(length, std::memory_order_relaxed);
        return false;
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
    base = nullptr;
    reserved = committed = 0;
}

uint64_t address_reservation_total() { return reserved_total.load(std::memory_order_relaxed); }

void refuse_next_reservations(int count) { refusals.store(count, std::memory_order_relaxed); }

}  // namespace tl
