#include "core/address_reservation.h"
#include "core/cell_block.h"
#include "core/memory.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace tl {
namespace {

int64_t current_bytes() { return mem_stats_read().current_bytes; }

constexpr uint64_t range_bytes = uint64_t(1) << 20;  // 32768 cells

// Appends n cells holding 0, 1, ... after the ones there.
void append_numbered(c_cell_block& b, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) {
        c_data& c = b.emplace_back();
        new (&c) c_data();
        c.put_long(int32_t(b.size - 1));
    }
}

void expect_numbered(const c_cell_block& b) {
    for (uint64_t i = 0; i < b.size; ++i) ASSERT_EQ(b[i].value.i4, int32_t(i)) << i;
}

TEST(CCellBlock, GrowsInPlaceWithinItsRange) {
    const int64_t before = current_bytes();
    c_cell_block b;
    append_numbered(b, 3);
    EXPECT_FALSE(b.grows_in_place());  // an ordinary block until a range is asked for
    b.reserve(b.size + 1, range_bytes);
    ASSERT_TRUE(b.grows_in_place());
    c_data* const first = b.data;
    // One cell at a time, as entered variables come, and then in larger steps.
    for (int i = 0; i < 5000; ++i) {
        b.reserve(b.size + 1, range_bytes);
        append_numbered(b, 1);
        ASSERT_EQ(b.data, first) << i;
    }
    b.reserve(30000, range_bytes);
    append_numbered(b, 30000 - b.size);
    EXPECT_EQ(b.data, first);
    expect_numbered(b);
    // Usable pages count as allocated memory, and only they.
    EXPECT_GE(current_bytes() - before, int64_t(30000 * sizeof(c_data)));
    EXPECT_LT(current_bytes() - before, int64_t(range_bytes) + 4096);
    b.release();
    EXPECT_FALSE(b.grows_in_place());
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(current_bytes(), before);
}

TEST(CCellBlock, UsedUpRangeMovesOnceIntoOneTwiceAsLarge) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "larger range refused" : "larger range");
        c_cell_block b;
        b.reserve(1, range_bytes);
        ASSERT_TRUE(b.grows_in_place());
        const uint64_t cells = range_bytes / sizeof(c_data);
        b.reserve(cells);
        append_numbered(b, cells);
        c_data* const first = b.data;
        if (refused) refuse_next_reservations(1);
        b.reserve(cells + 1);
        EXPECT_NE(b.data, first);
        EXPECT_EQ(b.grows_in_place(), !refused);
        if (!refused) {
            EXPECT_GE(b.range.reserved, 2 * range_bytes);
        }
        EXPECT_GE(b.capacity, cells + 1);
        c_data* const second = b.data;
        append_numbered(b, cells / 4);
        if (!refused) {
            EXPECT_EQ(b.data, second);
        }
        expect_numbered(b);
        b.release();
    }
}

TEST(CCellBlock, RefusedRangeGrowsByMoving) {
    const uint64_t held = address_reservation_total();
    c_cell_block b;
    append_numbered(b, 10);
    refuse_next_reservations(1);
    b.reserve(20, range_bytes);
    EXPECT_FALSE(b.grows_in_place());
    EXPECT_GE(b.capacity, 20u);
    append_numbered(b, 10);
    expect_numbered(b);
    EXPECT_EQ(address_reservation_total(), held);
    // Asked again, the block takes a range, its cells kept.
    b.reserve(b.size + 1, range_bytes);
    EXPECT_TRUE(b.grows_in_place());
    EXPECT_EQ(address_reservation_total(), held + range_bytes);
    expect_numbered(b);
    b.release();
    EXPECT_EQ(address_reservation_total(), held);
}

TEST(CCellBlock, LargeFirstNeedGetsARangeAboveIt) {
    c_cell_block b;
    const uint64_t cells = 2 * range_bytes / sizeof(c_data);
    b.reserve(cells, range_bytes);
    ASSERT_TRUE(b.grows_in_place());
    EXPECT_GE(b.range.reserved, 2 * cells * sizeof(c_data));
    append_numbered(b, cells);
    c_data* const first = b.data;
    b.reserve(cells + 1000);
    EXPECT_EQ(b.data, first);
    b.release();
}

TEST(CCellBlock, LeavingItsRangeKeepsTheCells) {
    const uint64_t held = address_reservation_total();
    c_cell_block b;
    b.reserve(1, range_bytes);
    ASSERT_TRUE(b.grows_in_place());
    append_numbered(b, 700);
    c_data* const first = b.data;
    c_address_reservation left = b.leave_range();
    EXPECT_FALSE(b.grows_in_place());
    EXPECT_NE(b.data, first);
    EXPECT_EQ(b.size, 700u);
    EXPECT_GE(b.capacity, 700u);
    expect_numbered(b);
    // The range is the caller's to give back, still whole until then.
    EXPECT_EQ(left.base, reinterpret_cast<char*>(first));
    EXPECT_EQ(address_reservation_total(), held + range_bytes);
    left.release();
    EXPECT_EQ(address_reservation_total(), held);
    // A block without a range stays as it is; it grows on as a counted block.
    c_data* const counted = b.data;
    EXPECT_TRUE(b.leave_range().empty());
    EXPECT_EQ(b.data, counted);
    append_numbered(b, 10);
    expect_numbered(b);
    b.release();
}

// Ranges of 256 MiB until the budget is used up, released on destruction.
struct s_budget_filler {
    std::vector<c_address_reservation> ranges;
    s_budget_filler() {
        for (;;) {
            c_address_reservation r;
            if (!r.reserve(uint64_t(256) << 20)) break;
            ranges.push_back(r);
        }
    }
    ~s_budget_filler() {
        for (auto& r : ranges) r.release();
    }
};

TEST(CAddressReservation, RefusedRangeAsksTheReclaimHook) {
    static s_budget_filler* filler = nullptr;
    static int calls = 0;
    static bool gives = true;
    s_budget_filler full;
    ASSERT_FALSE(full.ranges.empty());
    filler = &full;
    calls = 0;
    address_reservation_reclaim = [] {
        ++calls;
        if (!gives || filler->ranges.empty()) return false;
        filler->ranges.back().release();
        filler->ranges.pop_back();
        return true;
    };
    // The hook gives a range back and the reservation is had.
    c_address_reservation r;
    EXPECT_TRUE(r.reserve(4096));
    EXPECT_EQ(calls, 1);
    // Filled again: a hook that gives nothing is passed over for the requests that follow...
    c_address_reservation refill;
    EXPECT_TRUE(refill.reserve((uint64_t(256) << 20) - 4096));
    gives = false;
    c_address_reservation refused;
    EXPECT_FALSE(refused.reserve(4096));
    EXPECT_EQ(calls, 2);
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(refused.reserve(4096));
    EXPECT_EQ(calls, 2);
    // ...until a range is released.
    refill.release();
    EXPECT_TRUE(refill.reserve((uint64_t(256) << 20) - 4096));
    EXPECT_FALSE(refused.reserve(4096));
    EXPECT_EQ(calls, 3);
    address_reservation_reclaim = nullptr;
    gives = true;
    refill.release();
    r.release();
}

TEST(CAddressReservation, CommitsWholePagesWithinTheRange) {
    c_address_reservation r;
    ASSERT_TRUE(r.reserve(10000));
    EXPECT_EQ(r.reserved, 12288u);
    EXPECT_FALSE(r.reserve(4096));  // already holds a range
    EXPECT_TRUE(r.commit(1));
    EXPECT_EQ(r.committed, 4096u);
    r.base[4095] = 7;
    EXPECT_TRUE(r.commit(100));  // already usable
    EXPECT_EQ(r.committed, 4096u);
    EXPECT_FALSE(r.commit(12289));
    EXPECT_EQ(r.committed, 4096u);
    EXPECT_TRUE(r.commit(12288));
    EXPECT_EQ(r.base[4095], 7);
    EXPECT_EQ(r.base[12287], 0);
    r.release();
    EXPECT_TRUE(r.empty());
    EXPECT_FALSE(r.commit(1));
}

}  // namespace
}  // namespace tl
