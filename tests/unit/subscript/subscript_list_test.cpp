/*
 * Fills c_subscript lists in several ways and inspects their public fields: from item codes
 * through s_built::build, from bare cells through build_from_values, and through the setters for
 * star and value pairs. No source cell is attached, so the numbers stay as written and nothing is
 * resolved against an array. Mode 2 is the idle state and mode 0 a list with subscripts. Two tests
 * compare allocation totals, so list and cells live in an inner block that ends before the last
 * reading.
 */
#include "core/memory.h"
#include "subscript/subscript_list.h"
#include "subscript_test_util.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

using namespace subscript_test;

TEST(SubscriptList, NewListIsIdleWithRoomForNineSubscripts) {
    c_subscript list;
    // Both tables have one entry more than the subscripts they serve, here ten for nine;
    // prepare(20) gives 21 by the same rule.
    EXPECT_EQ(list.dims.size, 10u);
    EXPECT_EQ(list.extents.size, 10u);
    EXPECT_EQ(list.mode, 2);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.run1, -1);
    EXPECT_EQ(list.run2, -1);
    for (uint64_t i = 0; i < list.dims.size; ++i) {
        EXPECT_EQ(list.dims[i].kind, SUB_ALL);
        EXPECT_EQ(list.dims[i].indices, nullptr);
    }
}

TEST(SubscriptList, BuildTakesTheValuesOfEachItemInOrder) {
    c_subscript list;
    s_built b;
    // The star adds no cell, so the numbers of the later items move up: from(2) takes cell 0,
    // range(1, 5) cells 1 and 2, and so on.
    b.build(list, {all(), from(2), range(1, 5), from_stride(0, 2), range_stride(9, 1, -2), at(7)});
    EXPECT_EQ(list.mode, 0);
    EXPECT_EQ(list.count, 6u);
    EXPECT_EQ(list.scalars, 1);
    EXPECT_EQ(list.index_arrays, 0);
    const struct { int32_t kind; int64_t start, end, stride; } expected[] = {
        {SUB_ALL, 0, 0, 0}, {SUB_FROM, 2, 0, 0}, {SUB_FROM_TO, 1, 5, 0},
        {SUB_FROM_STRIDE, 0, 0, 2}, {SUB_FROM_TO_STRIDE, 9, 1, -2}, {SUB_SCALAR, 0, 0, 0},
    };
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.dims[i].kind, expected[i].kind);
        EXPECT_EQ(list.dims[i].start, expected[i].start);
        // A zero end or stride in the table means that the item form supplies no such number, so
        // the field is left unchecked.
        if (expected[i].end) {
            EXPECT_EQ(list.dims[i].end, expected[i].end);
        }
        if (expected[i].stride) {
            EXPECT_EQ(list.dims[i].stride, expected[i].stride);
        }
    }
    // 0 + 1 + 2 + 2 + 3 values, then the scalar: the eighth cell.
    EXPECT_EQ(list.dims[5].value, b.cells[8]);
    EXPECT_EQ(to_i8(*list.dims[5].value), 7);
}

TEST(SubscriptList, ResetLeavesNoIndexBlocks) {
    const int64_t before = mem_stats_read().current_bytes;
    {
        c_subscript list;
        s_built b;
        // The two index arrays have equal length because the build raises E_SIZE for unequal ones.
        b.build(list, {idx({1, 2, 3}), idx({0, 0, 0})});
        // Index blocks are allocated by the build itself, before a source is known.
        EXPECT_NE(list.dims[0].indices, nullptr);
        EXPECT_EQ(list.index_arrays, 2);
        list.reset();
        EXPECT_EQ(list.mode, 2);
        EXPECT_EQ(list.run1, -1);
        EXPECT_EQ(list.run2, -1);
        EXPECT_EQ(list.count, 0u);
        for (uint64_t i = 0; i < list.dims.size; ++i) EXPECT_EQ(list.dims[i].indices, nullptr);
    }
    EXPECT_EQ(mem_stats_read().current_bytes, before);
}

// single_position gives a position for one scalar subscript. A one-element index array such as [3]
// still gives -1, as do a range and a pair of scalars.
TEST(SubscriptList, SinglePosition) {
    const struct { std::vector<s_sub> subs; int64_t expected; } cases[] = {
        {{at(4)}, 4},
        {{at(1), at(2)}, -1},
        {{idx({3})}, -1},
        {{range(1, 2)}, -1},
    };
    for (const auto& c : cases) {
        c_subscript list;
        // Sized before the loop because values keeps pointers to the elements; growing the vector
        // later would move them.
        std::vector<c_data> cells(c.subs.size());
        std::vector<c_data*> values;
        for (size_t i = 0; i < c.subs.size(); ++i) {
            if (!c.subs[i].list.empty()) make_longs(cells[i], {1}, {int32_t(c.subs[i].list[0])});
            else cells[i].set_long(int32_t(c.subs[i].numbers[0]));
            values.push_back(&cells[i]);
        }
        // Bare cells cannot express a range, so this case goes through item codes.
        if (c.subs[0].code == ITEM_FROM_TO) {
            s_built b;
            b.build(list, c.subs);
            EXPECT_EQ(list.single_position(), c.expected);
        } else {
            list.build_from_values(uint32_t(values.size()), values.data());
            EXPECT_EQ(list.single_position(), c.expected);
        }
        list.reset();
        for (c_data& cell : cells) cell.undef();
    }
}

TEST(SubscriptList, BuildErrors) {
    c_data a2, a3, a4, undefined;
    make_longs(a2, {2});
    make_longs(a3, {3});
    make_longs(a4, {4});
    c_subscript list;
    {
        c_data* v[] = {&a2, &a3};
        EXPECT_EQ(error_code_of([&] { list.build_from_values(2, v); }), E_SIZE);
    }
    {
        // The first cell is valid, so E_UNDEF can come only from the second.
        c_data* v[] = {&a3, &undefined};
        EXPECT_EQ(error_code_of([&] { list.build_from_values(2, v); }), E_UNDEF);
    }
    {
        s_built b;
        EXPECT_EQ(error_code_of([&] { b.build(list, {idx({0, 1}), idx({0, 1, 2})}); }), E_SIZE);
    }
    // The setters work on a list in mode 0; the state is put there by hand because the builds
    // above ended in exceptions.
    list.mode = 0;
    list.count = 0;
    EXPECT_EQ(error_code_of([&] { list.set_two_values(&a3, &a4); }), E_SIZE);
    // A range number must be one value.
    c_data one;
    one.set_long(1);
    EXPECT_EQ(error_code_of([&] { list.set_range(&a2, &one); }), E_SCALAR);
    list.reset();
    for (c_data* c : {&a2, &a3, &a4, &one}) c->undef();
}

TEST(SubscriptList, ExecutorFormsKeepTheCounters) {
    c_data v;
    make_longs(v, {3});
    c_subscript list;
    list.mode = 0;
    list.count = 0;
    // The three-element cell becomes an index list in slot 1, yet index_arrays stays 0, unlike
    // after a build.
    list.set_star_value(&v);
    EXPECT_EQ(list.count, 2u);
    EXPECT_EQ(list.dims[0].kind, SUB_ALL);
    EXPECT_EQ(list.dims[1].kind, SUB_INDEX_LIST);
    EXPECT_EQ(list.scalars + list.index_arrays, 0);
    // Called without a reset in between: slot 1 turns from index list to star and must not keep
    // its old indices pointer.
    list.set_value_star(&v);
    EXPECT_EQ(list.dims[0].kind, SUB_INDEX_LIST);
    EXPECT_EQ(list.dims[1].kind, SUB_ALL);
    EXPECT_EQ(list.dims[1].indices, nullptr);
    EXPECT_EQ(list.scalars + list.index_arrays, 0);
    list.reset();
    v.undef();
}

TEST(SubscriptList, DropFirstFreesTheIndexBlock) {
    const int64_t before = mem_stats_read().current_bytes;
    {
        c_subscript list;
        s_built b;
        b.build(list, {idx({1}), at(2), range(0, 1)});
        // Measured after the build, so the cells are in both readings and a lower total can come
        // only from the list.
        const int64_t with_block = mem_stats_read().current_bytes;
        // The remaining subscripts move down one slot, scalar to 0 and range to 1, and the vacated
        // slot 2 reads as a star again.
        list.drop_first(SUB_INDEX_LIST);
        EXPECT_LT(mem_stats_read().current_bytes, with_block);
        EXPECT_EQ(list.count, 2u);
        EXPECT_EQ(list.index_arrays, 0);
        EXPECT_EQ(list.dims[0].kind, SUB_SCALAR);
        EXPECT_EQ(list.dims[1].kind, SUB_FROM_TO);
        EXPECT_EQ(list.dims[2].kind, SUB_ALL);
        list.reset();
    }
    EXPECT_EQ(mem_stats_read().current_bytes, before);
}

TEST(SubscriptList, PrepareGrowsForManySubscripts) {
    c_subscript list;
    list.prepare(20);
    EXPECT_EQ(list.dims.size, 21u);
    EXPECT_EQ(list.extents.size, 21u);
    for (uint64_t i = 0; i < 21; ++i) EXPECT_EQ(list.extents[i], 0);
}

}  // namespace
}  // namespace tl
