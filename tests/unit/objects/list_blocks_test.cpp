// The LIST storage's chunked form: conversion, splits, merges, borrowing, the cursor, and a
// randomised run against a deque. The handles are markers (slot = value, id 0): no heap needed.
#include "core/error.h"
#include "objects/heap_test_util.h"
#include "objects/container_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <utility>
#include <vector>

namespace tl::test {
namespace {

s_heap_handle marker(uint32_t v) { return s_heap_handle{v, 0}; }

// Owns one list for the length of a scope. The destructor frees it, so an ASSERT that leaves the
// test early still destroys the list.
struct s_list {
    c_list* l = c_list::create_unregistered();
    ~s_list() { c_list::destroy(l); }
    c_list* operator->() { return l; }
};

// Flattens the list through for_each_run, which hands over contiguous runs of handles. The result
// shows the order of the elements only; where blocks begin and end is left to blocks_of.
std::vector<uint32_t> order_of(c_list& l) {
    std::vector<uint32_t> out;
    l.for_each_run([&](const s_heap_handle* run, int64_t n) {
        for (int64_t i = 0; i < n; ++i) out.push_back(run[i].slot);
    });
    return out;
}

// (first slot, count) per block, head to tail.
std::vector<std::pair<int64_t, int64_t>> blocks_of(c_list& l) {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (s_list_block* b = l.head; b; b = b->next) out.emplace_back(b->first, b->n);
    return out;
}

// Links both ways, slots in range, counts adding up, no small block beside another, the cursor's
// first index right.
::testing::AssertionResult invariants_hold(c_list& l) {
    // The flat form has no blocks and passes unexamined, so success here does not prove that the
    // list is chunked.
    if (!l.chunked) return ::testing::AssertionSuccess();
    int64_t total = 0, blocks = 0;
    // A null cursor is valid and counts as found; any other has to turn up among the blocks walked
    // below.
    bool cursor_seen = l.cursor == nullptr;
    s_list_block* prev = nullptr;
    for (s_list_block* b = l.head; b; prev = b, b = b->next, ++blocks) {
        if (b->prev != prev) return ::testing::AssertionFailure() << "broken link at block " << blocks;
        if (b->n < 1 || b->first < 0 || b->first + b->n > list_block_slots)
            return ::testing::AssertionFailure() << "block " << blocks << " holds " << b->n << " from " << b->first;
        if (b == l.cursor) {
            cursor_seen = true;
            // total is still the sum of the blocks before b, which is the list index of b's first
            // element. With blocks of 744 the third one starts at 1488.
            if (l.cursor_first != total)
                return ::testing::AssertionFailure() << "cursor_first " << l.cursor_first << ", block starts at " << total;
        }
        total += b->n;
    }
    // After the walk prev is the last block, or null for an empty list, which must then have a
    // null tail too.
    if (l.tail != prev) return ::testing::AssertionFailure() << "tail is not the last block";
    if (total != l.count) return ::testing::AssertionFailure() << "blocks hold " << total << ", count " << l.count;
    if (!cursor_seen) return ::testing::AssertionFailure() << "cursor on no block of the list";
    // A lone block may hold less than half, as it has no neighbour to merge with or borrow from.
    if (blocks > 1)
        for (s_list_block* b = l.head; b; b = b->next)
            if (b->n < list_block_half) return ::testing::AssertionFailure() << "a block of " << b->n << " beside others";
    return ::testing::AssertionSuccess();
}

std::vector<uint32_t> iota(uint32_t n, uint32_t from = 0) {
    std::vector<uint32_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = from + i;
    return v;
}

// The list is flat at 4959 elements and the next one converts it, appended or inserted. 4960 is 6
// * 744 + 496: six blocks filled to three quarters of their 992 slots and a last one with the
// rest. They start at slot 124, which leaves a block of 744 with (992 - 744) / 2 = 124 free slots
// at either end.
TEST(ListBlocks, TheElementThatReaches4960ConvertsIntoSevenBlocks) {
    for (const bool middle : {false, true}) {
        s_list l;
        for (uint32_t i = 0; i < 4959; ++i) l->push_back(marker(i));
        EXPECT_EQ(l->chunked, 0u);
        std::vector<uint32_t> expect = iota(4959);
        if (middle) {
            // Index 2000 falls inside the third block (1488 to 2231), so the element that triggers
            // the conversion must also land in the middle of its output.
            l->insert_handle(2000, marker(99999));
            expect.insert(expect.begin() + 2000, 99999);
        } else {
            l->push_back(marker(4959));
            expect.push_back(4959);
        }
        ASSERT_EQ(l->chunked, 1u);
        EXPECT_EQ(l->array, nullptr);
        EXPECT_EQ(l->capacity, 0u);
        const std::vector<std::pair<int64_t, int64_t>> seven = {{124, 744}, {124, 744}, {124, 744}, {124, 744},
                                                                {124, 744}, {124, 744}, {124, 496}};
        EXPECT_EQ(blocks_of(*l.l), seven);
        EXPECT_EQ(order_of(*l.l), expect);
        EXPECT_TRUE(invariants_hold(*l.l));
        // Removals never make it flat again; clearing keeps the chunked form too.
        for (int i = 0; i < 4000; ++i) l->remove_at(0);
        // 960 elements remain here, far below the number that caused the conversion.
        EXPECT_EQ(l->chunked, 1u);
        EXPECT_TRUE(invariants_hold(*l.l));
        l->clear();
        EXPECT_EQ(l->head, nullptr);
        // A new block starts at slot 496; position 0 of an empty list pushes to its front.
        l->push_back(marker(1));
        EXPECT_EQ(blocks_of(*l.l), (std::vector<std::pair<int64_t, int64_t>>{{list_block_half - 1, 1}}));
    }
}

// A chunked list of one full block: converted, cleared, filled with 992 markers.
void one_full_block(c_list& l) {
    // 992 appends to a new list would leave it flat. Going up to 4960 and clearing gives an empty
    // chunked list, which the second loop fills to one block with slots 0 to 991 in use.
    for (uint32_t i = 0; i < 4960; ++i) l.push_back(marker(i));
    l.clear();
    for (uint32_t i = 0; i < 992; ++i) l.push_back(marker(i));
}

// A full block has no free slot, so an insertion cuts it into halves of 496. One half keeps its
// old slots and the other sits centred in its block, from (992 - 496) / 2 = 248. The new element
// joins the half that covers its position.
TEST(ListBlocks, AFullBlockSplitsIntoHalves) {
    using blocks = std::vector<std::pair<int64_t, int64_t>>;
    struct s_case {
        const char* what;
        int64_t position;
        blocks expect;
    };
    const s_case cases[] = {
        {"front", 0, {{247, 497}, {496, 496}}},
        {"back", 992, {{0, 496}, {248, 497}}},
        {"middle, first half", 100, {{0, 497}, {248, 496}}},
        {"middle, second half", 600, {{0, 496}, {247, 497}}},
    };
    for (const s_case& c : cases) {
        s_list l;
        one_full_block(*l.l);
        ASSERT_EQ(blocks_of(*l.l), (blocks{{0, 992}})) << c.what;
        // For position 100 the first half has no free slot in front, so the elements behind it
        // move up: {0, 497}. Position 600 is index 104 of the second half, where the elements
        // before it move down and 248 becomes 247.
        l->insert_handle(c.position, marker(7777));
        EXPECT_EQ(blocks_of(*l.l), c.expect) << c.what;
        std::vector<uint32_t> expect = iota(992);
        expect.insert(expect.begin() + c.position, 7777);
        EXPECT_EQ(order_of(*l.l), expect) << c.what;
        EXPECT_TRUE(invariants_hold(*l.l)) << c.what;
    }
}

// A block that falls below 496 turns to its neighbour. Together they merge if they hold at most
// 991 elements, which leaves a free slot in the merged block; from 992 on, one element moves over
// instead and brings the block back to 496.
TEST(ListBlocks, RemovalsMergeOrBorrowFromTheNeighbour) {
    using blocks = std::vector<std::pair<int64_t, int64_t>>;
    s_list l;
    one_full_block(*l.l);
    l->push_back(marker(992));
    ASSERT_EQ(blocks_of(*l.l), (blocks{{0, 496}, {248, 497}}));
    // The head drops to 495 beside 497: it takes the next block's first element.
    l->remove_at(0);
    EXPECT_EQ(blocks_of(*l.l), (blocks{{1, 496}, {249, 496}}));
    // 495 beside 496 fit in 991 slots: the next block merges into the head.
    l->remove_at(0);
    EXPECT_EQ(blocks_of(*l.l), (blocks{{0, 991}}));
    EXPECT_EQ(order_of(*l.l), iota(991, 2));

    // The tail drops below half beside a larger head: the head's last element moves over.
    s_list m;
    one_full_block(*m.l);
    m->push_back(marker(992));
    // The head starts at slot 0 with no room in front, so its 496 elements are centred at 248
    // first; ten insertions then bring its start down to 238.
    for (uint32_t i = 0; i < 10; ++i) m->insert_handle(0, marker(2000 + i));
    ASSERT_EQ(blocks_of(*m.l), (blocks{{238, 506}, {248, 497}}));
    // The first removal leaves the tail with 496, which is enough. The second leaves 495 beside
    // 506, too many to merge, so the borrowed element goes in front of the tail's first slot: 248
    // becomes 247.
    m->remove_at(-1);
    m->remove_at(-1);
    EXPECT_EQ(blocks_of(*m.l), (blocks{{238, 505}, {247, 496}}));
    EXPECT_TRUE(invariants_hold(*m.l));
    std::vector<uint32_t> expect;
    // These markers went in at the front one by one, so they read back from 2009 down to 2000. The
    // tail lost 992 and 991, which leaves 0 to 990 behind them.
    for (uint32_t i = 10; i-- > 0;) expect.push_back(2000 + i);
    for (uint32_t v : iota(991)) expect.push_back(v);
    EXPECT_EQ(order_of(*m.l), expect);
}

TEST(ListBlocks, TheCursorFollowsWalksAndEdits) {
    s_list l;
    for (uint32_t i = 0; i < 20000; ++i) l->push_back(marker(i));
    // Walking up and then down takes the cursor across the block borders in both directions.
    for (int64_t i = 0; i < l->count; ++i) ASSERT_EQ(l->slot_at(i).slot, uint32_t(i));
    ASSERT_TRUE(invariants_hold(*l.l));
    for (int64_t i = l->count; i-- > 0;) ASSERT_EQ(l->slot_at(i).slot, uint32_t(i));
    ASSERT_TRUE(invariants_hold(*l.l));
    // An insertion or removal at the front, before the cursor block, moves its first index.
    l->slot_at(10000);
    ASSERT_NE(l->cursor, nullptr);
    // Index 10000 lies well past the head block, which holds at most 992, so an edit at the front
    // changes only the index at which the cursor's block begins.
    const int64_t at = l->cursor_first;
    l->insert_handle(0, marker(1));
    EXPECT_EQ(l->cursor_first, at + 1);
    EXPECT_TRUE(invariants_hold(*l.l));
    l->remove_at(0);
    EXPECT_EQ(l->cursor_first, at);
    EXPECT_TRUE(invariants_hold(*l.l));
    // Negative indices count from the end, -1 to -count. The first index outside on either side
    // raises E_RANGE.
    EXPECT_EQ(l->slot_at(-1).slot, 19999u);
    EXPECT_EQ(l->slot_at(-l->count).slot, 0u);
    EXPECT_EQ(raised_code([&] { l->slot_at(l->count); }), E_RANGE);
    EXPECT_EQ(raised_code([&] { l->slot_at(-l->count - 1); }), E_RANGE);
}

TEST(ListBlocks, RandomEditsMatchADeque) {
    // With a fixed seed the same library repeats the same edits, so the step number in a failure
    // leads back to the edit.
    std::mt19937 random(2026);
    s_list l;
    std::deque<uint32_t> oracle;
    uint32_t next = 0;
    // 6000 appends pass the conversion point, so the edits start on the chunked form.
    for (; next < 6000; ++next) {
        l->push_back(marker(next));
        oracle.push_back(next);
    }
    auto pick = [&](int64_t n) { return int64_t(std::uniform_int_distribution<int64_t>(0, n - 1)(random)); };
    for (int step = 0; step < 100000; ++step) {
        const int64_t n = int64_t(oracle.size());
        const int kind = int(pick(100));
        // Below 3000 elements each step inserts, and from 9000 on the insertion kinds fall through
        // to removal, so the count stays between 2999 and 9000. pick(n + 1) can return n, which
        // appends.
        if ((kind < 45 && n < 9000) || n < 3000) {
            const int64_t p = pick(n + 1);
            l->insert_handle(p, marker(next));
            oracle.insert(oracle.begin() + p, next++);
        } else if (kind < 90) {
            const int64_t p = pick(n);
            l->remove_at(p);
            oracle.erase(oracle.begin() + p);
        } else if (kind < 95) {
            const int64_t a = pick(n), b = pick(n);
            l->move(a, b);
            // The target of move is an index into the list without the moved element: with b equal
            // to n - 1 it goes last.
            const uint32_t v = oracle[size_t(a)];
            oracle.erase(oracle.begin() + a);
            oracle.insert(oracle.begin() + b, v);
        } else if (kind < 99) {
            const int64_t a = pick(n), b = pick(n);
            l->swap(a, b);
            std::swap(oracle[size_t(a)], oracle[size_t(b)]);
        } else {
            l->reverse();
            std::reverse(oracle.begin(), oracle.end());
        }
        ASSERT_EQ(l->count, int64_t(oracle.size())) << "step " << step;
        ASSERT_TRUE(invariants_hold(*l.l)) << "step " << step;
        ASSERT_EQ(order_of(*l.l), std::vector<uint32_t>(oracle.begin(), oracle.end())) << "step " << step;
    }
}

}  // namespace
}  // namespace tl::test
