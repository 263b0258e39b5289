/*
 * Calls the array-making routines directly on hand-built argument frames and checks the array or
 * the error that comes back. A test adds positional arguments and keywords to an s_test_frame,
 * passes the record from frame() to the routine and reads the outcome from result. Failing calls
 * run inside raised, which hands back the error, so the result cell can be examined afterwards.
 * The pointer tests also set the heap in that record before the call and then follow the reference
 * counts in it.
 */
#include "arrays/array_maker_routines.h"

#include "arrays/routine_frame.h"
#include "arrays/routine_frame_util.h"
#include "core/cell_hooks.h"
#include "objects/heap_test_util.h"

#include <set>

namespace tl::test {
namespace {

struct ArrayMakerTest : ArrayRoutineTest {
    void TearDown() override { restore_cell_hooks(); }
};

// The language tells a boolean only as a whole; the sub-kind is exactly 3.
TEST_F(ArrayMakerTest, BoolarrIsABooleanByteArray) {
    s_test_frame f;
    f.add_long(2);
    sf_boolarr(f.frame());
    EXPECT_EQ(f.result.type(), BYTE);
    EXPECT_EQ(f.result.subkind(), c_data::SUBKIND_BOOLEAN);
    EXPECT_TRUE(f.result.is_array());
    EXPECT_EQ(elements_of<uint8_t>(f.result), (std::vector<uint8_t>{0, 0}));
}

TEST_F(ArrayMakerTest, ErrorsNamePositionsAndLeaveTheResult) {
    {
        // An array of extents with two dimensions names argument 1.
        s_test_frame f(1);
        c_data& m = f.cell();
        m.make_matrix(INT, 2, 2, false);
        f.add(m);
        // The 9 is a marker: finding it again after the error shows that the failed call did not
        // touch the result.
        f.result.set_long(9);
        const c_error e = raised([&] { sf_bytarr(f.frame()); });
        EXPECT_EQ(e.code, E_DIMMANY);
        EXPECT_TRUE(e.has(ERROR_ARG_INDEX));
        EXPECT_EQ(e.arg_index, 1);
        EXPECT_TRUE(f.result.is_scalar());
        EXPECT_EQ(f.result.value.i4, 9);
    }
    {
        // The undefined second argument is found before any extent is read.
        s_test_frame f(1);
        // A negative extent is an error too, so this argument would be reported first if extents
        // were read before the check for undefined ones.
        f.add_long(-3);
        f.add(f.cell());
        const c_error e = raised([&] { sf_bytarr(f.frame()); });
        EXPECT_EQ(e.code, E_UNDEF);
        EXPECT_EQ(e.arg_index, 2);
    }
    struct s_case {
        std::vector<int32_t> extents;
        int32_t code;
        int64_t number;
    };
    // The code depends on how many extents were given: a single bad one is E_INVSIZE, a bad one
    // among several E_INVDIM. The error carries the offending value, -1 for {2, -1, 3}.
    const s_case cases[] = {
        {{0}, E_INVSIZE, 0},
        {{-5}, E_INVSIZE, -5},
        {{2, 0}, E_INVDIM, 0},
        {{2, -1, 3}, E_INVDIM, -1},
    };
    for (const s_case& c : cases) {
        s_test_frame f(1);
        for (int32_t x : c.extents) f.add_long(x);
        const c_error e = raised([&] { sf_fltarr(f.frame()); });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.number, c.number);
        EXPECT_TRUE(f.result.is_undef());
        EXPECT_EQ(scratch_dims(f.arg).n_dims, 0u);  // the scratch record is left cleared
    }
}

struct PtrarrTest : HeapTest {
    void SetUp() override {
        HeapTest::SetUp();
        install_cell_access_hooks();
    }
};

TEST_F(PtrarrTest, AllocateHeapGivesDistinctPointersHeldOnce) {
    s_test_frame f(2);
    f.add_long(3);
    f.keyword_long(0, 1);  // ALLOCATE_HEAP
    c_arg& a = f.frame();
    a.heap = heap.get();
    sf_ptrarr(a);
    // These are plain copies that hold no reference, so the counts below stay at 1 and the handles
    // can still be tested after the array is released.
    const auto handles = elements_of<s_heap_handle>(f.result);
    ASSERT_EQ(handles.size(), 3u);
    std::set<uint32_t> slots;
    for (size_t i = 0; i < handles.size(); ++i) {
        EXPECT_TRUE(valid(handles[i]));
        EXPECT_EQ(count(handles[i]), 1);
        // The heap variable exists but has no value yet.
        EXPECT_FALSE(heap->cell(handles[i].slot).is_defined());
        if (i > 0) {
            EXPECT_GT(handles[i].id, handles[i - 1].id);
        }
        slots.insert(handles[i].slot);
    }
    EXPECT_EQ(slots.size(), 3u);
    // The array holds the only references: releasing it frees the heap variables.
    f.result.undef();
    for (const s_heap_handle& h : handles) EXPECT_FALSE(valid(h));
}

TEST_F(PtrarrTest, NullPointersWithoutAllocateHeap) {
    for (int32_t slot : {-1, 0, 1}) {  // none, ALLOCATE_HEAP=0, NOZERO
        s_test_frame f(2);
        f.add_long(2);
        if (slot >= 0) f.keyword_long(slot, slot == 0 ? 0 : 1);
        c_arg& a = f.frame();
        a.heap = heap.get();
        sf_ptrarr(a);
        for (const s_heap_handle& h : elements_of<s_heap_handle>(f.result)) EXPECT_EQ(h.id, 0u);
    }
    // The three rounds share one heap, so this total shows that none of them allocated a pointer.
    EXPECT_EQ(heap->count_pointers(), 0u);
}

}  // namespace
}  // namespace tl::test
